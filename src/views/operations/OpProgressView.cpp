/*
 * Lays out one operation's progress row and redraws it from the operation's record. The
 * constructor builds the widgets, then hands refresh() and the Pause and Cancel buttons to
 * m_questions, which calls refresh() on its tick, on changes of the record and after a cancel; a
 * resize calls it too. refresh() keeps no progress of its own: it reads the operation afresh and
 * takes the status line from statusText(). makeOperationQuestion() stands apart from the view:
 * OperationQuestions calls it to turn the record's open question into a sheet.
 */
#include "views/operations/OpProgressView.h"

#include "model/operations/OperationRun.h"
#include "model/operations/ProgressCenter.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "platform/ThemeIcons.h"
#include "sheets/ConflictSheets.h"
#include "views/operations/NoAccessSheet.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The context has to match the one in the translation catalogue; otherwise the English source text
// is shown.
QString viewText(const char* source)
{
    return QCoreApplication::translate("OpProgressView", source);
}

QToolButton* iconButton(
    const QString& symbol, const QString& fallbackTheme, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(symbol) << fallbackTheme));
    button->setIconSize(QSize(16, 16));
    // Without an icon theme the button still says what it does.
    button->setText(tip);
    // Only the fallback name decides between icon and text. With it missing from the theme the
    // button shows its tip as text, even if one of the symbol's names was found.
    button->setToolButtonStyle(
        QIcon::hasThemeIcon(fallbackTheme) ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

OpProgressView::OpProgressView(
    std::shared_ptr<OperationRun> operation, std::optional<QString> iconSystemImage, QWidget* parent)
    : QWidget(parent)
    , m_operation(std::move(operation))
    , m_questions(m_operation, this)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    if (iconSystemImage) {
        m_icon = new QLabel(this);
        m_icon->setPixmap(ThemeIcons::icon(ThemeIcons::namesForSymbol(*iconSystemImage)).pixmap(24, 24));
        row->addWidget(m_icon);
    }
    auto* area = new QVBoxLayout;
    area->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_fileName = new QLabel(this);
    m_fileName->setTextFormat(Qt::PlainText);
    m_fileName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_fileName->setMaximumWidth(300);
    // Elided to the room it gets, never wider than its text.
    m_fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont small = font();
    // Both steps stop at 7 points: a 10 point font gives 8.5 here and 7.5 for the description, an
    // 8 point font gives 7 for both. A font set in pixels reports -1 and so also ends at 7.
    small.setPointSizeF(std::max(small.pointSizeF() - 1.5, 7.0));
    m_fileName->setFont(small);
    // The title keeps its width; the file name takes the rest of the row.
    titleRow->addWidget(m_title);
    titleRow->addWidget(m_fileName, 1);
    area->addLayout(titleRow);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(8);
    area->addWidget(m_bar);
    auto* statusRow = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setFont(small);
    m_description = new QLabel(this);
    m_description->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont smaller = small;
    smaller.setPointSizeF(std::max(small.pointSizeF() - 1.0, 7.0));
    m_description->setFont(smaller);
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_description);
    area->addLayout(statusRow);
    row->addLayout(area, 1);

    m_pause = iconButton(
        QStringLiteral("pause.circle.fill"), QStringLiteral("media-playback-pause"), viewText("Pause"), this);
    m_cancel = iconButton(
        QStringLiteral("xmark.circle.fill"), QStringLiteral("process-stop"), viewText("Cancel"), this);
    m_stripes = iconButton(QStringLiteral("rectangle.compress.vertical"), QStringLiteral("view-restore"),
        viewText("Show in Window"), this);
    row->addWidget(m_pause);
    row->addWidget(m_cancel);
    row->addWidget(m_stripes);

    // The mode belongs to the shared centre, so the switch is for every operation, not just the
    // one in this panel.
    connect(m_stripes, &QToolButton::clicked, this, [] { ProgressCenter::shared().setStripeMode(true); });
    // Comes last because start() calls refresh() at once, and that touches the labels, the bar and
    // the buttons made above.
    m_questions.start([this] { refresh(); }, m_pause, m_cancel);
}

// Tests the flags in a fixed order, so with several up the file question comes first, then the
// folder, then access. The sheet is returned unshown and deletes itself on closing, so a caller
// should hold it in a QPointer.
QDialog* makeOperationQuestion(const std::shared_ptr<OperationRun>& operation, QWidget* window)
{
    OperationProgress& record = operation->operationProgress();
    QDialog* sheet = nullptr;
    if (record.fileExists())
        sheet = new FileExistsSheet(operation, window);
    else if (record.dirExists())
        sheet = new DirExistsSheet(operation, window);
    else if (record.noAccess())
        sheet = new NoAccessSheet(operation, window);
    if (!sheet)
        return nullptr;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    return sheet;
}

void OpProgressView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The file name is elided to the label's width, so a new width needs a new text.
    refresh();
}

// The first match wins, so the order matters: with no total yet the text is "In progress..." even
// for a cancelled or paused operation, and cancelling hides a pause.
QString OpProgressView::statusText() const
{
    const OperationRun& op = *m_operation;
    const Progress& progress = m_operation->operationProgress().progress;
    if (progress.totalUnitCount() == 0)
        return viewText("In progress...");
    if (op.isCancelled)
        return viewText("Cancelling...");
    // The operation's flag says a pause was asked for, the record's that it has taken hold;
    // between the two the current item is still being finished.
    if (op.isUserPaused)
        return m_operation->operationProgress().isUserPaused() ? viewText("Operation paused")
                                                               : viewText("Finishing current item...");
    if (m_operation->operationProgress().finishingWrites())
        return viewText("Finishing writes...");
    if (progress.completedUnitCount() > progress.totalUnitCount())
        return viewText("Finishing, please wait...");
    // Two decimals in the user's locale: a fraction of 0.4237 reads 42.37% in English.
    return QLocale().toString(progress.fractionCompleted() * 100.0, 'f', 2) + QLocale().percent();
}

void OpProgressView::refresh()
{
    OperationProgress& record = m_operation->operationProgress();
    const Progress& progress = record.progress;
    const int64_t total = progress.totalUnitCount();
    m_title->setText(record.title());
    if (total == 0) {
        // An empty range makes the bar show a busy animation, as there is no total to measure
        // against.
        m_bar->setRange(0, 0);
        m_status->setText(statusText());
        m_fileName->clear();
        m_description->clear();
    } else {
        // The bar works in thousandths: its int range cannot hold byte counts.
        m_bar->setRange(0, 1000);
        // The cast cuts off the rest: 0.4237 becomes 423 of 1000.
        m_bar->setValue(int(progress.fractionCompleted() * 1000.0));
        m_status->setText(statusText());
        if (record.verbose()) {
            const QString name = record.isUserPaused() ? QString() : record.fileName();
            // A label without a width yet is given the full 300 pixels, the same limit as its
            // maximum width. Eliding in the middle keeps the start of the name and its extension
            // in sight.
            const int room = m_fileName->width() > 0 ? std::min(m_fileName->width(), 300) : 300;
            m_fileName->setText(QFontMetrics(m_fileName->font()).elidedText(name, Qt::ElideMiddle, room));
            m_description->setText(
                record.showBytes() ? progress.localizedAdditionalDescription() : QString());
        } else {
            m_fileName->clear();
            m_description->clear();
        }
    }
    const qint64 themeIndex = Preferences::shared().themeColorIndex();
    // Index 17, or one outside the palette, leaves the bar's colours as they are; the range test
    // also guards the array access below.
    if (themeIndex != 17 && themeIndex >= 0 && themeIndex < qint64(paletteColors().size())) {
        QPalette palette = m_bar->palette();
        palette.setColor(QPalette::Highlight, paletteColors()[size_t(themeIndex)].current());
        m_bar->setPalette(palette);
    }
    m_pause->setVisible(progress.isPausable());
    // Follows the request, not the record, so the button turns to Resume at once while the status
    // may still say that the current item is finishing.
    const bool paused = m_operation->isUserPaused;
    m_pause->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(paused ? QStringLiteral("play.circle.fill")
                                                                        : QStringLiteral("pause.circle.fill"))
        << (paused ? QStringLiteral("media-playback-start") : QStringLiteral("media-playback-pause"))));
    m_pause->setToolTip(paused ? viewText("Resume") : viewText("Pause"));
    m_pause->setText(m_pause->toolTip());
    m_pause->setAccessibleName(m_pause->toolTip());
    // Goes dead once the operation is cancelled, so it cannot be cancelled twice from here.
    m_cancel->setEnabled(progress.isCancellable() && !m_operation->isCancelled);
}
