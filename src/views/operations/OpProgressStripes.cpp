/*
 * Shows running operations as thin rows inside a browser window, one row per entry of the progress
 * centre. The container listens to the centre and to its window's key state, and compares the
 * entries wanted with the rows it has, reusing, creating or deleting rows to match. Each row hands
 * its pause and cancel buttons to its question object, whose callback makes it reread the
 * operation's record. Nothing about progress is cached in the row except its own width, which
 * decides how much byte detail fits.
 */
#include "views/operations/OpProgressStripes.h"

#include "model/operations/OperationRun.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/ByteCounts.h"
#include "platform/ThemeIcons.h"
#include "views/operations/OpProgressView.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString stripeText(const char* source)
{
    return QCoreApplication::translate("OpProgressStripe", source);
}

// Starts from the widget's own font, so the family follows the application and only size and
// weight differ.
QFont stripeFont(const QWidget* widget, qreal points, bool semibold = false)
{
    QFont font = widget->font();
    font.setPointSizeF(points);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

QToolButton* stripeButton(
    const QString& symbol, const QString& themeName, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(symbol) << themeName));
    button->setIconSize(QSize(16, 16));
    button->setText(tip);
    // When the icon theme lacks the named icon, the button shows its text instead. That is why the
    // text has to be kept up to date along with the tooltip.
    button->setToolButtonStyle(
        QIcon::hasThemeIcon(themeName) ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

// The theme colour of the stripe's tint and bar; none for the accent colour (index 17), which the
// bar keeps by itself. An index outside the table counts as the accent colour.
std::optional<QColor> stripeThemeColor()
{
    // The range is tested before the cast to size_t, so a negative index never reaches the table.
    // Index 3 gives entry 3, while -1 and 17 give none, and callers fall back to the palette's
    // highlight colour. The setting is read on each call, so a new choice shows at the next
    // refresh or paint.
    const qint64 index = Preferences::shared().themeColorIndex();
    if (index < 0 || index >= 17 || index >= qint64(paletteColors().size()))
        return std::nullopt;
    return paletteColors()[size_t(index)].current();
}

// A one-line label that asks for room for its whole text but takes less when the row is short,
// eliding the text at the end instead of clipping it.
class ElidingLabel : public QLabel
{
public:
    ElidingLabel(Qt::TextElideMode mode, QWidget* parent)
        : QLabel(parent)
        , m_mode(mode)
    { }

    // Caps the least width at 60 pixels: a text 200 wide may be squeezed to 60, while one 40 wide
    // still asks for 40. QLabel's own hint for a single line would keep the row from shrinking.
    QSize minimumSizeHint() const override
    {
        return {std::min(QLabel::sizeHint().width(), 60), QLabel::minimumSizeHint().height()};
    }

protected:
    // Takes the place of QLabel's painting, so the label's alignment and text format have no
    // effect on what is drawn. The format still matters for the size hint, which is why both users
    // of this class set plain text.
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event);
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const QRect room = contentsRect();
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font()).elidedText(text(), m_mode, room.width()));
    }

private:
    Qt::TextElideMode m_mode;
};

} // namespace

// The later initialisers read m_entry, because the argument has been moved from by then. For this
// to hold, the members must be declared in the order entry, operation, questions.
OpProgressStripe::OpProgressStripe(ProgressEntryPtr entry, QWidget* parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_operation(m_entry->operation)
    , m_questions(m_operation, this, m_entry->id)
{
    setFixedHeight(stripeHeight);
    setAutoFillBackground(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 0, 15, 0);
    row->setSpacing(0);
    if (m_entry->iconSystemImage) {
        m_icon = new QLabel(this);
        m_icon->setPixmap(
            ThemeIcons::icon(ThemeIcons::namesForSymbol(*m_entry->iconSystemImage)).pixmap(14, 14));
        // A pixmap does not follow the palette's text colour, so it is dimmed with an effect; the
        // label takes ownership of it.
        auto* faded = new QGraphicsOpacityEffect(m_icon);
        faded->setOpacity(0.6);
        m_icon->setGraphicsEffect(faded);
        row->addWidget(m_icon);
        row->addSpacing(6);
    }
    m_status = new QLabel(this);
    m_status->setFont(stripeFont(this, 8.5));
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Short percentages share this width, so the bar stays put when the number gains a digit. A
    // longer text such as "Cancelling..." widens the label.
    m_status->setMinimumWidth(34);
    m_status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_status);
    row->addSpacing(10);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    row->addWidget(m_bar, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    m_title = new ElidingLabel(Qt::ElideRight, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(stripeFont(this, 8.5, true));
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(m_title);
    row->addSpacing(8);
    // The file name takes what room is left and gives up its middle first.
    m_fileName = new ElidingLabel(Qt::ElideMiddle, this);
    m_fileName->setTextFormat(Qt::PlainText);
    m_fileName->setFont(stripeFont(this, 8.5));
    m_fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The text colour with three quarters opacity, used for both the file name and the byte count
    // so that the title stands out.
    QPalette dimmed = m_fileName->palette();
    dimmed.setColor(QPalette::WindowText,
        QColor::fromRgbF(dimmed.color(QPalette::WindowText).redF(),
            dimmed.color(QPalette::WindowText).greenF(), dimmed.color(QPalette::WindowText).blueF(), 0.75));
    m_fileName->setPalette(dimmed);
    row->addWidget(m_fileName, 1);
    // Stands in for the file name when the record is not verbose. refresh() shows exactly one of
    // the two, and as both stretch, the byte text and buttons stay at the right edge.
    m_spacer = new QWidget(this);
    m_spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_spacer, 1);
    m_bytes = new QLabel(this);
    m_bytes->setFont(stripeFont(this, 7.5));
    m_bytes->setPalette(dimmed);
    m_bytes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addSpacing(8);
    row->addWidget(m_bytes);
    m_pause = stripeButton(QStringLiteral("pause.circle.fill"), QStringLiteral("media-playback-pause"),
        stripeText("Pause"), this);
    m_cancel = stripeButton(
        QStringLiteral("xmark.circle.fill"), QStringLiteral("process-stop"), stripeText("Cancel"), this);
    m_expand = stripeButton(QStringLiteral("rectangle.expand.vertical"), QStringLiteral("view-fullscreen"),
        stripeText("Show in Panel"), this);
    // The switch has no help text of its own; its name is for screen readers only.
    m_expand->setToolTip(QString());
    row->addSpacing(10);
    row->addWidget(m_pause);
    row->addSpacing(8);
    row->addWidget(m_cancel);
    row->addSpacing(8);
    row->addWidget(m_expand);

    connect(m_expand, &QToolButton::clicked, this, [] { ProgressCenter::shared().setStripeMode(false); });
    // refresh() recolours the bar, while update() repaints the background tint; a theme change
    // needs both.
    connect(&Preferences::shared(), &Preferences::settingChanged, this, [this](const QString& key) {
        if (key == QLatin1String("themeColorIndex")) {
            refresh();
            update();
        }
    });
    // Must stay last: the callback is refresh(), which touches every widget made above. The pause
    // and cancel buttons get no click handler in this constructor; they are passed on here.
    m_questions.start([this] { refresh(); }, m_pause, m_cancel);
}

// The order of the tests decides which state wins: cancelling hides a pause, and a pause hides the
// percentage.
QString OpProgressStripe::statusText() const
{
    const OperationRun& op = *m_operation;
    const OperationProgress& record = m_operation->operationProgress();
    const Progress& progress = record.progress;
    if (op.isCancelled)
        return stripeText("Cancelling...");
    // Two flags are compared: the operation's says that a pause was asked for, the record's that
    // it has taken hold. In between, the current item is still being finished.
    if (op.isUserPaused)
        return record.isUserPaused() ? stripeText("Operation paused")
                                     : stripeText("Finishing current item...");
    // A total of zero means the amount is not known yet, so no percentage can be given.
    if (progress.totalUnitCount() == 0)
        return stripeText("In progress...");
    // More units done than planned would read as over 100%, so a text is shown instead.
    if (progress.completedUnitCount() > progress.totalUnitCount())
        return stripeText("Finishing, please wait...");
    // Rounded to a whole number in the user's locale: a fraction of 0.426 reads 43%.
    return QLocale().toString(progress.fractionCompleted() * 100.0, 'f', 0) + QLocale().percent();
}

// Chooses the detail by the stripe's width: 901 pixels or more give the full description, 640 to
// 900 only the two amounts, and anything narrower nothing. Empty text makes refresh() hide the
// label.
QString OpProgressStripe::byteText() const
{
    const OperationProgress& record = m_operation->operationProgress();
    if (!record.verbose() || !record.showBytes())
        return {};
    const Progress& progress = record.progress;
    if (m_stripeWidth > 900)
        return progress.localizedAdditionalDescription();
    if (m_stripeWidth >= 640) {
        const int64_t total = progress.totalUnitCount();
        // Capped so that the first amount never exceeds the second, even when the completed count
        // has run past the total.
        const int64_t completed = std::min(progress.completedUnitCount(), total);
        return formatByteCount(completed, false, false) + QStringLiteral(" / ")
            + formatByteCount(total, false, false);
    }
    return {};
}

void OpProgressStripe::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the width matters to the contents, so a change of height alone costs no refresh. The
    // new width is stored first because byteText() reads it during the refresh.
    if (m_stripeWidth != width()) {
        m_stripeWidth = width();
        refresh();
    }
}

void OpProgressStripe::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // The window's own background, tinted with the theme colour at a quarter.
    QPainter painter(this);
    // The opaque fill comes first, because the tint is translucent and the widget does not fill
    // its own background.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QColor tint = stripeThemeColor().value_or(palette().color(QPalette::Highlight));
    tint.setAlphaF(0.25);
    painter.fillRect(rect(), tint);
}

// Sets every changing part again from the operation's record, so it can be called at any time and
// in any state. It runs on the question object's callback, on a change of width and on a change of
// theme colour.
void OpProgressStripe::refresh()
{
    OperationProgress& record = m_operation->operationProgress();
    const Progress& progress = record.progress;
    const int64_t total = progress.totalUnitCount();
    m_status->setText(statusText());
    // An empty range is Qt's busy indicator. This branch also keeps the division below away from a
    // zero total.
    if (total == 0) {
        // A small busy indicator in place of the bar.
        m_bar->setRange(0, 0);
        m_bar->setFixedWidth(20);
    } else {
        // The bar works in thousandths: its int range cannot hold byte counts.
        m_bar->setRange(0, 1000);
        // Worked out in double and capped at the total: 3,000,000,000 of 4,000,000,000 bytes gives
        // 750, and anything past the total stays at 1000.
        m_bar->setValue(int(
            std::min<double>(double(progress.completedUnitCount()), double(total)) / double(total) * 1000.0));
        m_bar->setFixedWidth(120);
    }
    QPalette barPalette = m_bar->palette();
    barPalette.setColor(
        QPalette::Highlight, stripeThemeColor().value_or(palette().color(QPalette::Highlight)));
    m_bar->setPalette(barPalette);
    m_title->setText(record.title());
    const bool verbose = record.verbose();
    m_fileName->setVisible(verbose);
    m_spacer->setVisible(!verbose);
    if (verbose) {
        // While paused the name is blank, but the label stays visible and keeps its stretch, so
        // the row does not shift.
        const QString name = record.isUserPaused() ? QString() : record.fileName();
        m_fileName->setText(name);
        m_fileName->setToolTip(name);
    }
    const QString bytes = byteText();
    m_bytes->setText(bytes);
    m_bytes->setVisible(!bytes.isEmpty());
    m_pause->setVisible(progress.isPausable());
    const bool paused = m_operation->isUserPaused;
    m_pause->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(paused ? QStringLiteral("play.circle.fill")
                                                                        : QStringLiteral("pause.circle.fill"))
        << (paused ? QStringLiteral("media-playback-start") : QStringLiteral("media-playback-pause"))));
    // The tooltip is set first, as the text and the accessible name are copied from it.
    m_pause->setToolTip(paused ? stripeText("Resume") : stripeText("Pause"));
    m_pause->setText(m_pause->toolTip());
    m_pause->setAccessibleName(m_pause->toolTip());
    // Once cancelling has begun the button is disabled, so it cannot be clicked a second time.
    m_cancel->setEnabled(progress.isCancellable() && !m_operation->isCancelled);
}

OpProgressStripes::OpProgressStripes(States* global, QWidget* parent)
    : QWidget(parent)
    , m_global(global)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    ProgressCenter& center = ProgressCenter::shared();
    connect(&center, &ProgressCenter::changed, this, &OpProgressStripes::rebuild);
    connect(&center, &ProgressCenter::stripeModeApplied, this, &OpProgressStripes::rebuild);
    // The list for this window is asked for again whenever its key state changes.
    if (m_global)
        connect(m_global, &States::isKeyWindowChanged, this, &OpProgressStripes::rebuild);
    rebuild();
}

// The layout is the only record of the rows, so this list is in display order; rebuildOnce()
// relies on that when it compares positions.
QList<OpProgressStripe*> OpProgressStripes::stripes() const
{
    QList<OpProgressStripe*> found;
    for (int index = 0; index < m_layout->count(); ++index)
        if (auto* stripe = qobject_cast<OpProgressStripe*>(m_layout->itemAt(index)->widget()))
            found.append(stripe);
    return found;
}

void OpProgressStripes::rebuild()
{
    // Removing a stripe releases its question slot, which announces a change of the centre again.
    if (m_rebuilding) {
        m_rebuildAgain = true;
        return;
    }
    m_rebuilding = true;
    do {
        // Cleared before the pass, so a request that arrives during it is kept and leads to
        // another pass. The loop ends with the first pass that triggers no further request.
        m_rebuildAgain = false;
        rebuildOnce();
    } while (m_rebuildAgain);
    m_rebuilding = false;
}

void OpProgressStripes::rebuildOnce()
{
    ProgressCenter& center = ProgressCenter::shared();
    // With stripe mode off, or the window's states gone, nothing is wanted, and the steps below
    // remove every row.
    const QList<ProgressEntryPtr> wanted
        = center.stripeMode() && m_global ? center.entriesForWindow(m_global) : QList<ProgressEntryPtr> {};
    const QList<OpProgressStripe*> current = stripes();
    // The sizes are compared first, which keeps the index valid in both lists. The ids must then
    // match position by position, so a mere change of order also leads to a rebuild.
    bool same = wanted.size() == current.size();
    for (int index = 0; same && index < wanted.size(); ++index)
        same = current[index]->entry()->id == wanted[index]->id;
    // Rows that already match are left untouched; each one refreshes its own contents.
    if (same) {
        setVisible(!wanted.isEmpty());
        return;
    }
    // Stripes of entries still listed are kept (with any question they show); the rest go.
    QHash<QUuid, OpProgressStripe*> kept;
    for (OpProgressStripe* stripe : current) {
        // Leaving the layout does not delete a row: it remains a child of this widget until it is
        // added again or deleted below.
        m_layout->removeWidget(stripe);
        kept.insert(stripe->entry()->id, stripe);
    }
    for (const ProgressEntryPtr& entry : wanted) {
        // take() also removes the row from the map, so what remains afterwards is no longer
        // wanted. With rows A, B, C and entries C, A, D, the rows C and A are reused, D is made
        // and B is deleted.
        OpProgressStripe* stripe = kept.take(entry->id);
        if (!stripe)
            stripe = new OpProgressStripe(entry, this);
        m_layout->addWidget(stripe);
    }
    // Deletion comes after the new order is in place. The change it announces only sets the flag
    // in rebuild(), so no nested pass alters the layout or this map during the loop.
    for (OpProgressStripe* gone : std::as_const(kept))
        delete gone;
    setVisible(!wanted.isEmpty());
}
