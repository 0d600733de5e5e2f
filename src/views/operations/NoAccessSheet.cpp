/*
 * Builds the error question from the operation's progress record and sends exactly one answer back
 * to the operation. Each button carries a number that answer() turns into an ErrorAnswer before
 * closing the dialog. Every way of closing ends in done(), which answers with cancel if no button
 * has done so; m_answered keeps the two paths from both answering.
 */
#include "views/operations/NoAccessSheet.h"

#include "model/operations/OperationRun.h"
#include "model/utilities/Formatters.h"
#include "model/utilities/Localization.h"
#include "platform/ThemeIcons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Looks the text up in the "NoAccessSheet" context; without a translation the English source
// itself comes back.
QString noAccessText(const char* source)
{
    return QCoreApplication::translate("NoAccessSheet", source);
}

} // namespace

NoAccessSheet::NoAccessSheet(std::shared_ptr<OperationRun> operation, QWidget* parent)
    : QDialog(parent)
    , m_operation(std::move(operation))
{
    OperationProgress& progress = m_operation->operationProgress();
    setWindowTitle(progress.errorTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    auto* header = new QHBoxLayout;
    auto* symbol = new QLabel(this);
    symbol->setPixmap(ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("exclamationmark.triangle"))
        << QStringLiteral("dialog-warning"))
                          .pixmap(24, 24));
    header->addWidget(symbol);
    auto* title = new QLabel(progress.errorTitle(), this);
    // Plain text keeps a name containing "<" or "&" from being read as markup; the message below
    // is treated the same way.
    title->setTextFormat(Qt::PlainText);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title, 1);
    layout->addLayout(header);
    // Long names in the message wrap anywhere rather than run past the sheet's edge.
    auto* message = new QLabel(breakableAnywhere(progress.error()), this);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setFixedWidth(350);
    message->setMinimumHeight(message->heightForWidth(350));
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(message);

    auto* row = new QHBoxLayout;
    const auto add = [&](const QString& label, int choice) {
        auto* button = new QPushButton(label, this);
        // QDialog makes its push buttons auto-default, so a focused one would take over Enter.
        // Only Cancel gets that back further down.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, choice] { answer(choice); });
        m_buttons.append(button);
        row->addWidget(button);
        return button;
    };
    // The numbers are positions in the table in answer(), so the two must change together: 0 is
    // skip, 1 skipAll, 2 retryAsAdministrator, 3 retry and 4 cancel. They stay fixed even when a
    // button is left out.
    add(noAccessText("Skip"), 0);
    if (progress.manyItems())
        add(noAccessText("Skip All"), 1);
    // One retry button is offered, never both: an error that can be escalated replaces the plain
    // retry.
    if (progress.escalatable())
        add(localizedString("Retry as Administrator", QStringLiteral("Retry as Administrator"), "Standalone"),
            2);
    else
        add(noAccessText("Retry"), 3);
    row->addStretch();
    QPushButton* cancel = add(noAccessText("Cancel"), 4);
    cancel->setDefault(true);
    cancel->setAutoDefault(true);
    layout->addLayout(row);
    // The hint appears only beside the administrator button, and only while the helper still has
    // to be set up.
    if (progress.escalatable() && progress.helperNeedsSetup()) {
        auto* hint
            = new QLabel(localizedString("noAccessHelperHint",
                             QStringLiteral("Arvenzo Pro uses a system service to perform privileged file "
                                            "operations. The first time you click “Retry as Administrator”, "
                                            "you’ll be asked for an administrator password to install it."),
                             "Standalone"),
                this);
        hint->setWordWrap(true);
        hint->setFixedWidth(350);
        // A fixed-size dialog does not ask wrapped labels for their height: it is given here.
        hint->setMinimumHeight(hint->heightForWidth(350));
        hint->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(hint);
    }
    // The window follows the layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    cancel->setFocus();
}

// Compares with the label as shown, so the text must be the translated one. Returns null for a
// button this question does not offer, such as Skip All for a single item.
QPushButton* NoAccessSheet::button(const QString& text) const
{
    for (QPushButton* candidate : m_buttons)
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

void NoAccessSheet::answer(int choice)
{
    static const OperationRun::ErrorAnswer answers[] = {OperationRun::ErrorAnswer::skip,
        OperationRun::ErrorAnswer::skipAll, OperationRun::ErrorAnswer::retryAsAdministrator,
        OperationRun::ErrorAnswer::retry, OperationRun::ErrorAnswer::cancel};
    // Set before accept() or reject(), since both run done(), which would otherwise send a cancel
    // after the chosen answer.
    m_answered = true;
    m_operation->answerError(answers[choice]);
    // Only Cancel gives the Rejected result; skipping and retrying both count as accepted.
    choice == 4 ? reject() : accept();
}

// Escape and the window's close button arrive here through reject(), with no button clicked. The
// answer goes out before the base class hides the dialog and emits its finished signals.
void NoAccessSheet::done(int result)
{
    // Closed without an answer: the operation stops rather than act on an earlier answer.
    if (!m_answered) {
        m_answered = true;
        m_operation->answerError(OperationRun::ErrorAnswer::cancel);
    }
    QDialog::done(result);
}
