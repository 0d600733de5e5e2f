/*
 * Keeps tool windows stacked on the screen and counts the open ones. A list of visible panels,
 * shared by all instances and updated in the show and hide events, tells placeOnScreen() which
 * frames to stack against. The open count is separate: it rises in the constructor and falls once,
 * on the first accepted close or in the destructor.
 */
#include "views/operations/FloatingPanel.h"

#include "model/utilities/SharedObjects.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Holds panels in the order they were shown; one that is hidden and shown again moves to the end.
QList<FloatingPanel*>& visiblePanels()
{
    static QList<FloatingPanel*> panels;
    return panels;
}

} // namespace

FloatingPanel::FloatingPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    // Closing only hides the panel; whoever owns it, or its parent, deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setMinimumWidth(640);
    // Counted from its making to its closing: an operation's panel stays open while it is hidden
    // for the stripes.
    m_counted = true;
    ++openProgressPanelCount();
}

FloatingPanel::~FloatingPanel()
{
    // The base destructor no longer reaches this class's hideEvent(), so a panel destroyed while
    // visible must leave the list here or a dangling pointer would stay in it.
    visiblePanels().removeAll(this);
    if (m_counted)
        --openProgressPanelCount();
}

void FloatingPanel::setContentView(QWidget* content)
{
    if (m_content) {
        layout()->removeWidget(m_content);
        // Deletion waits for the event loop, so the old content may itself be what triggered the
        // replacement.
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

std::optional<QPoint> FloatingPanel::stackedPosition(
    const QList<QRect>& others, QSize size, const QRect& area)
{
    if (others.isEmpty())
        return std::nullopt;
    // The first in the list wins a tie.
    const QRect* lowest = &others.first();
    const QRect* highest = &others.first();
    for (const QRect& frame : others) {
        if (frame.bottom() > lowest->bottom())
            lowest = &frame;
        if (frame.top() < highest->top())
            highest = &frame;
    }
    // QRect::bottom() is the last row inside the frame. With a frame on rows 300 to 399, a height
    // of 200 and an area ending at row 799, 399 + 200 = 599 fits, and the panel takes rows 400 to
    // 599.
    if (lowest->bottom() + size.height() <= area.bottom())
        return QPoint(lowest->left(), lowest->bottom() + 1);
    if (highest->top() - size.height() >= area.top())
        return QPoint(highest->left(), highest->top() - size.height());
    return std::nullopt;
}

void FloatingPanel::placeOnScreen()
{
    // The size must be settled first, since both the stacking and the centring below use it.
    adjustSize();
    QList<QRect> others;
    // The screen of the lowest panel.
    QScreen* screen = nullptr;
    int lowestBottom = 0;
    for (FloatingPanel* panel : std::as_const(visiblePanels())) {
        if (panel == this || !panel->isVisible())
            continue;
        const QRect frame = panel->frameGeometry();
        others.append(frame);
        // The first frame is taken whatever its value, because a screen above the primary one has
        // negative coordinates that would lose against the initial 0.
        if (others.size() == 1 || frame.bottom() > lowestBottom) {
            lowestBottom = frame.bottom();
            screen = panel->screen();
        }
    }
    if (!screen) {
        QWidget* anchor = QApplication::activeWindow();
        screen = anchor && anchor != this ? anchor->screen() : QGuiApplication::primaryScreen();
    }
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // The larger of the two sizes is used in each direction, so the place is never worked out for
    // less than the panel's own size.
    const QSize frame = frameGeometry().size().expandedTo(size());
    const std::optional<QPoint> place = stackedPosition(others, frame, area);
    move(place.value_or(area.center() - QPoint(frame.width() / 2, frame.height() / 2)));
    show();
}

void FloatingPanel::closeEvent(QCloseEvent* event)
{
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    // The handler is taken out of the member before it runs, so a second close, even one made from
    // inside the handler, finds nothing to call. The panel still counts as open while it runs.
    if (auto handler = std::exchange(onClose, nullptr))
        handler();
    if (m_counted) {
        // Clearing the flag keeps the destructor, or a later close, from lowering the count a
        // second time.
        m_counted = false;
        --openProgressPanelCount();
    }
    event->accept();
}

void FloatingPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!visiblePanels().contains(this))
        visiblePanels().append(this);
}

void FloatingPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    visiblePanels().removeAll(this);
}
