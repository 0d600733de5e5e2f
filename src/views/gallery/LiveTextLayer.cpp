/*
 * Draws a picture with the words and codes recognised in it, and lets mouse and keyboard pick and
 * copy that text. setPicture starts an analysis on a background queue; its result returns to the
 * main queue, and painting, hit testing and copying all read it from there. Word boxes stay in
 * pixels of the analysed image and are mapped through the frame at each use, so moving or zooming
 * the frame needs no new analysis. The pick is two word indexes, anchor and focus, both set or
 * both empty. A drag that starts off the words is reported as a pan instead.
 */
#include "views/gallery/LiveTextLayer.h"

#include "platform/DispatchQueue.h"
#include "platform/LoadableModule.h"
#include "views/gallery/GalleryImages.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Text in a photograph is read well at this size; more only costs time.
constexpr int liveTextAnalysisSide = 4096;
// Travel in widget coordinates before a drag counts as a pan. The test is a strict less-than, so 6
// across and 8 down, exactly 10, already pans.
constexpr double liveTextPanThreshold = 10;

DispatchQueue& liveTextQueue()
{
    static DispatchQueue queue(QStringLiteral("live text"));
    return queue;
}

} // namespace

LiveTextLayer::LiveTextLayer(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("liveText"));
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
}

LiveTextLayer::~LiveTextLayer()
{
    // The job shares ownership of the flag, so it can still read it once the layer is gone.
    if (m_cancel)
        *m_cancel = true;
}

void LiveTextLayer::setPicture(const QUrl& url, const QImage& shown, const QString& path)
{
    const bool sameItem = url == m_url;
    const bool sameImage = shown.cacheKey() == m_shown.cacheKey();
    m_shown = shown;
    // Another image for the same URL only repaints once an analysis has begun, so the words and
    // the pick survive. A failed analysis is not started again for that URL either.
    if (sameItem && (sameImage || m_state != State::Idle)) {
        update();
        return;
    }
    m_url = url;
    m_analysis = {};
    // The indexes refer to the words just dropped, so they must go with them.
    m_anchor.reset();
    m_focus.reset();
    analyse(path);
    update();
}

void LiveTextLayer::setImageFrame(const QRectF& frame)
{
    if (frame == m_frame)
        return;
    m_frame = frame;
    update();
}

void LiveTextLayer::analyse(const QString& path)
{
    if (m_cancel)
        *m_cancel = true;
    // Each run gets a fresh flag: setting the old one back to false would revive the job just
    // cancelled.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    // Cancelling cannot recall a result already on its way to the main queue; the number lets that
    // late result be recognised and dropped.
    const quint64 generation = ++m_generation;
    m_state = State::Analysing;
    const QImage shown = m_shown;
    const QPointer<LiveTextLayer> self(this);
    const auto cancel = m_cancel;
    // The interface thread never waits: recognition runs on its own queue and hands back its words.
    liveTextQueue().async([self, generation, cancel, shown, path] {
        if (*cancel)
            return;
        QImage image;
        if (!path.isEmpty())
            if (auto picture = GalleryImages::decodeImage(
                    path, QSize(liveTextAnalysisSide, liveTextAnalysisSide), cancel.get()))
                image = std::move(picture->image);
        // Without a path, or when decoding yields nothing, the image on screen is analysed
        // instead.
        if (image.isNull())
            image = shown;
        std::optional<TextAnalysis> analysis;
        if (TextRecognizer* recognizer = loadedModule<TextRecognizer>())
            analysis = recognizer->analyse(image, QStringLiteral("eng"), cancel.get());
        // The boxes are in pixels of the image really analysed, which may differ in size from the
        // one shown, so its size travels with them.
        const QSize size = image.size();
        DispatchQueue::main().async([self, generation, analysis = std::move(analysis), size] {
            if (!self || generation != self->m_generation)
                return;
            // Failed means no recognizer or no result; an analysis that found no words is still
            // Done. Both leave a usable, possibly empty, analysis.
            self->m_state = analysis ? State::Done : State::Failed;
            self->m_analysis = analysis.value_or(TextAnalysis {});
            self->m_analysedSize = size;
            self->update();
            emit self->analysisFinished();
        });
    });
}

QTransform LiveTextLayer::toLayer() const
{
    // Also keeps the divisions below from dividing by zero.
    if (m_analysedSize.isEmpty() || m_frame.isEmpty())
        return {};
    QTransform transform;
    // Points are scaled first, then moved. With a 4000 x 3000 image in an 800 x 600 frame at (100,
    // 50), the scale is 0.2 and pixel (1000, 500) lands at (300, 150).
    transform.translate(m_frame.left(), m_frame.top());
    transform.scale(m_frame.width() / m_analysedSize.width(), m_frame.height() / m_analysedSize.height());
    return transform;
}

QRectF LiveTextLayer::wordRect(int index) const
{
    if (index < 0 || index >= m_analysis.words.size())
        return {};
    return toLayer().mapRect(QRectF(m_analysis.words[index].box));
}

std::optional<int> LiveTextLayer::wordAt(QPointF point) const
{
    // The margin of 3 is in widget units, so it stays the same at every zoom. Where widened boxes
    // overlap, the earlier word wins.
    for (int i = 0; i < m_analysis.words.size(); ++i)
        if (wordRect(i).adjusted(-3, -3, 3, 3).contains(point))
            return i;
    return std::nullopt;
}

QList<int> LiveTextLayer::selectedWords() const
{
    QList<int> words;
    if (!m_anchor || !m_focus)
        return words;
    // Both ends are included and the drag may run backwards: anchor 5 and focus 2 give 2, 3, 4, 5.
    for (int i = std::min(*m_anchor, *m_focus); i <= std::max(*m_anchor, *m_focus); ++i)
        words << i;
    return words;
}

void LiveTextLayer::selectWords(int first, int last)
{
    const int count = int(m_analysis.words.size());
    // std::clamp needs its upper bound not below the lower one, and selectAll passes -1 as the
    // last index when there are no words.
    if (count == 0)
        return;
    m_anchor = std::clamp(first, 0, count - 1);
    m_focus = std::clamp(last, 0, count - 1);
    update();
}

void LiveTextLayer::selectAll()
{
    selectWords(0, int(m_analysis.words.size()) - 1);
}

QString LiveTextLayer::textOf(const TextAnalysis& analysis, int first, int last)
{
    QString text;
    for (int i = std::max(first, 0); i <= last && i < analysis.words.size(); ++i) {
        if (i > first) {
            const RecognizedWord& previous = analysis.words[i - 1];
            const RecognizedWord& word = analysis.words[i];
            // Words of one line are joined by a space; a change of line number becomes a line
            // break.
            text += previous.line == word.line ? QStringLiteral(" ") : QStringLiteral("\n");
        }
        text += analysis.words[i].text;
    }
    return text;
}

QString LiveTextLayer::selectedText() const
{
    if (!m_anchor || !m_focus)
        return {};
    return textOf(m_analysis, std::min(*m_anchor, *m_focus), std::max(*m_anchor, *m_focus));
}

void LiveTextLayer::copySelection() const
{
    const QString text = selectedText();
    // An empty pick leaves the clipboard as it was.
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
}

void LiveTextLayer::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_shown.isNull() && !m_frame.isEmpty()) {
        // Only the part in view is drawn.
        const QRectF visible = m_frame.intersected(QRectF(rect()));
        // Image pixels per widget unit. A 2000 pixel wide image in a 1000 wide frame gives 2; with
        // the frame's left at -300 and the view starting at 0, the source starts at pixel 600.
        const double sx = m_shown.width() / m_frame.width();
        const double sy = m_shown.height() / m_frame.height();
        painter.drawImage(visible, m_shown,
            QRectF((visible.left() - m_frame.left()) * sx, (visible.top() - m_frame.top()) * sy,
                visible.width() * sx, visible.height() * sy));
    }
    if (m_analysis.isEmpty())
        return;
    const QTransform transform = toLayer();
    // The words found are lifted faintly; the picked ones carry the highlight.
    const QList<int> picked = selectedWords();
    QColor faint = palette().color(QPalette::Highlight);
    faint.setAlpha(40);
    QColor strong = palette().color(QPalette::Highlight);
    strong.setAlpha(120);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < m_analysis.words.size(); ++i) {
        painter.setBrush(picked.contains(i) ? strong : faint);
        painter.drawRoundedRect(wordRect(i).adjusted(-2, -1, 2, 1), 3, 3);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    for (const RecognizedCode& code : m_analysis.codes)
        painter.drawPolygon(transform.map(QPolygonF(code.outline)));
}

void LiveTextLayer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_pressAt = event->position();
    m_panning = false;
    // The press decides what the drag will do: on a word it sets the anchor and the drag selects,
    // elsewhere it clears the pick and the drag pans.
    if (const auto word = wordAt(event->position())) {
        m_anchor = m_focus = *word;
    } else {
        m_anchor.reset();
        m_focus.reset();
    }
    update();
}

void LiveTextLayer::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt)
        return;
    if (m_anchor) {
        // Dragging over words extends the pick in reading order.
        if (const auto word = wordAt(event->position()))
            m_focus = *word;
        update();
        return;
    }
    const QPointF translation = event->position() - *m_pressAt;
    // Once begun, the pan goes on even when the pointer comes back within the threshold.
    if (!m_panning && std::hypot(translation.x(), translation.y()) < liveTextPanThreshold)
        return;
    m_panning = true;
    // The translation is the total since the press, not the step since the last move.
    emit panChanged(QSizeF(translation.x(), translation.y()));
}

void LiveTextLayer::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    const bool panned = m_panning;
    m_pressAt.reset();
    m_panning = false;
    // A press that never passed the threshold ends without the signal.
    if (panned)
        emit panEnded();
}

bool LiveTextLayer::event(QEvent* event)
{
    // Copy and Select All are the picked text's while the layer has the keyboard, before the Edit
    // menu's keys that would copy or select the files.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key to keyPressEvent instead of firing the
        // shortcut. The conditions must match the ones there; with nothing to copy or select, the
        // menu keeps its key.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->matches(QKeySequence::Copy) && !selectedText().isEmpty())
            || (key->matches(QKeySequence::SelectAll) && !m_analysis.words.isEmpty())) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void LiveTextLayer::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        copySelection();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll) && !m_analysis.words.isEmpty()) {
        selectAll();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LiveTextLayer::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("Copy"), this, [this] { copySelection(); });
    copy->setEnabled(!selectedText().isEmpty());
    QAction* all = menu.addAction(tr("Select All"), this, [this] { selectAll(); });
    all->setEnabled(!m_analysis.words.isEmpty());
    for (const RecognizedCode& code : m_analysis.codes) {
        // Copied for the action, because the menu runs its own event loop, during which a finished
        // analysis can replace the codes.
        const QString text = code.text;
        menu.addAction(tr("Copy Code Contents (%1)").arg(code.symbology), this,
            [text] { QApplication::clipboard()->setText(text); });
    }
    if (m_state == State::Analysing)
        menu.addAction(tr("Looking for text…"))->setEnabled(false);
    else if (m_analysis.isEmpty())
        menu.addAction(tr("No text found"))->setEnabled(false);
    menu.exec(event->globalPos());
}
