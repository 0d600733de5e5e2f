/*
 * Builds and drives the modal dialog in which one custom action is edited. The constructor fills
 * the widgets from the dialog's own copy of the action, makes them read-only for an AppleScript
 * action, and connects the handlers last, so that filling the fields does not count as an edit.
 * Edits go straight into the copy; a change of name, command or kind also calls update(), which
 * redraws the header and sets the Save button from canSave(). save() tests canSave() once more,
 * hands the copy to the callback and closes the dialog as accepted.
 */
#include "views/menus/CustomActionsEditor.h"

#include "model/utilities/Localization.h"
#include "platform/ThemeIcons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The key is passed a second time as the text itself, so the English wording is written once at
// the call.
QString editorText(const char* key)
{
    return standaloneString(key, QString::fromUtf8(key));
}

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    // Relative to the font the label starts with: 10 points become 9.
    font.setPointSizeF(font.pointSizeF() - 1);
    label->setFont(font);
    return label;
}

} // namespace

ActionEditView::ActionEditView(
    const CustomAction& action, std::function<void(const CustomAction&)> onSave, QWidget* parent)
    : QDialog(parent)
    , m_action(action)
    , m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("actionEditor"));
    setWindowTitle(editorText("Add / Edit Action"));
    setModal(true);
    setFixedWidth(600);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    m_symbol = new QLabel(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("actionEditorTitle"));
    // The title shows the name as it is typed. Without this, a name holding tags such as <b> could
    // be rendered as markup.
    m_title->setTextFormat(Qt::PlainText);
    QFont headline = m_title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() + 1);
    m_title->setFont(headline);
    header->addWidget(m_symbol);
    header->addWidget(m_title, 1);
    column->addLayout(header);

    m_name = new QLineEdit(m_action.name, this);
    m_name->setObjectName(QStringLiteral("actionName"));
    m_name->setPlaceholderText(tr("Name"));
    column->addWidget(m_name);

    // Kinds that run here, in their order; an AppleScript action shows its kind, which cannot be chosen.
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(tr("Kind"), this));
    m_kinds = new QButtonGroup(this);
    for (const CustomAction::Kind kind : {CustomAction::Kind::shell, CustomAction::Kind::appleScript}) {
        if (kind == CustomAction::Kind::appleScript && m_action.kind != kind)
            continue;
        auto* segment = new QToolButton(this);
        segment->setText(CustomAction::label(kind));
        segment->setCheckable(true);
        segment->setChecked(m_action.kind == kind);
        segment->setEnabled(kind == CustomAction::Kind::shell);
        segment->setAutoRaise(false);
        // The button's id is the number of its kind; the idClicked handler below casts it back, so
        // the two conversions have to stay a pair.
        m_kinds->addButton(segment, int(kind));
        kindRow->addWidget(segment);
    }
    kindRow->addStretch(1);
    column->addLayout(kindRow);

    auto* commandColumn = new QVBoxLayout;
    commandColumn->setSpacing(4);
    commandColumn->addWidget(captionLabel(editorText("Command"), this));
    m_body = new QPlainTextEdit(this);
    m_body->setObjectName(QStringLiteral("actionBody"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    m_body->setFont(mono);
    m_body->setFixedHeight(110);
    m_body->setPlainText(m_action.body);
    m_body->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_body->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(128, 128, 128, 77); "
                                         "border-radius: 6px; padding: 4px; }"));
    // A right-to-left layout aligns the text to its trailing edge, as the rest of the window.
    QTextOption option = m_body->document()->defaultTextOption();
    option.setAlignment(layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    m_body->document()->setDefaultTextOption(option);
    commandColumn->addWidget(m_body);
    auto* help = captionLabel(QString(), this);
    help->setTextFormat(Qt::RichText);
    // The key here is a short name and not the English text, so editorText() would not do: it
    // would pass the key as the text.
    help->setText(standaloneString("Placeholder help",
        QStringLiteral("<code>{path}</code> – the selected item full path(s)<br>"
                       "<code>{name}</code> – the selected item(s) full file name (with extension)<br>"
                       "<code>{stem}</code> – the selected item(s) file name without extension<br>"
                       "<code>{dir}</code> – the current directory path")));
    commandColumn->addWidget(help);
    column->addLayout(commandColumn);

    m_perFile = new QCheckBox(editorText("Run per each selected file"), this);
    m_perFile->setObjectName(QStringLiteral("actionPerFile"));
    m_perFile->setChecked(m_action.runOncePerFile);
    column->addWidget(m_perFile);

    m_readOnlyNote = captionLabel(editorText("AppleScript actions cannot run on Linux. This one is kept as "
                                             "it was written; add a shell action to do its work here."),
        this);
    m_readOnlyNote->setWordWrap(true);
    m_readOnlyNote->setVisible(m_action.kind == CustomAction::Kind::appleScript);
    column->addWidget(m_readOnlyNote);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(tr("Cancel"));
    m_save = buttons->addButton(QDialogButtonBox::Save);
    m_save->setText(tr("Save"));
    m_save->setObjectName(QStringLiteral("actionSave"));
    // Enter in the name field then saves, provided the button is enabled. In the command field
    // Enter still starts a new line.
    m_save->setDefault(true);
    column->addWidget(buttons);

    // The text fields become read-only rather than disabled, so that the command can still be
    // selected and copied. A check box has no read-only state and is disabled instead.
    const bool readOnly = m_action.kind == CustomAction::Kind::appleScript;
    m_name->setReadOnly(readOnly);
    m_body->setReadOnly(readOnly);
    m_perFile->setEnabled(!readOnly);

    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_action.name = text;
        update();
    });
    // This signal carries no text, so the whole command is fetched from the field after each
    // change.
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        m_action.body = m_body->toPlainText();
        update();
    });
    // No update() here: the flag shows neither in the header nor in the conditions of canSave().
    connect(m_perFile, &QCheckBox::toggled, this, [this](bool on) { m_action.runOncePerFile = on; });
    connect(m_kinds, &QButtonGroup::idClicked, this, [this](int id) {
        m_action.kind = CustomAction::Kind(id);
        update();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &ActionEditView::save);
    // No signal has run yet, so this first call gives the header its symbol and title and the Save
    // button its state.
    update();
}

// Trimming serves the test alone. A name of three spaces fails, while " Zip " passes and is handed
// on with its spaces.
bool ActionEditView::canSave() const
{
    return m_action.kind == CustomAction::Kind::shell && !m_action.name.trimmed().isEmpty()
        && !m_action.body.trimmed().isEmpty();
}

// Hides QWidget::update(): within this class a plain update() refreshes the header and the Save
// button and does not ask for a repaint.
void ActionEditView::update()
{
    const QString symbol
        = m_action.kind == CustomAction::Kind::shell ? QStringLiteral("terminal") : QStringLiteral("scroll");
    m_symbol->setPixmap(ThemeIcons::icon(ThemeIcons::namesForSymbol(symbol)).pixmap(20, 20));
    m_title->setText(m_action.name.isEmpty() ? editorText("Add / Edit Action") : m_action.name);
    m_save->setEnabled(canSave());
}

void ActionEditView::save()
{
    if (!canSave())
        return;
    // An empty std::function would throw when called. The callback runs before accept(), so the
    // caller has the action before the dialog closes and, with delete-on-close set, goes away.
    if (m_onSave)
        m_onSave(m_action);
    accept();
}
