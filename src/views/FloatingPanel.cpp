/*
 * Keeps a floating tool window, the list of panels now visible and a share in the count of open
 * ones. Showing and hiding change only the list, which placeOnScreen reads to stack panels;
 * construction and closing change the count. The m_counted flag ties each panel to a single
 * decrement, at its close or in its destructor.
 */
#include "views/FloatingPanel.h"

#include "model/utilities/SharedObjects.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QList<FloatingPanel*>& visiblePanels()
{
    static QList<FloatingPanel*> panels;
    return panels;
}

} // namespace

FloatingPanel::FloatingPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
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
    visiblePanels().removeAll(this);
    if (m_counted)
        --openProgressPanelCount();
}

void FloatingPanel::setContentView(QWidget* content)
{
    if (m_content) {
        layout()->removeWidget(m_content);
        // deleteLater waits for the event loop, so the old content may be replaced from one of its
        // own handlers.
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void FloatingPanel::placeOnScreen()
{
    QWidget* anchor = QApplication::activeWindow();
    QScreen* screen = anchor && anchor != this ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    adjustSize();
    int top = area.top() + area.height() / 5;
    for (FloatingPanel* panel : std::as_const(visiblePanels())) {
        if (panel != this && panel->isVisible())
            top = std::max(top, panel->frameGeometry().bottom() + 8);
    }
    // In an area of 1280 by 800 at the origin, a panel 640 wide goes to x 320 and y 160; with
    // another panel's bottom at 350 it goes to y 358. The area's bottom edge wins over the
    // stacking.
    move(area.left() + (area.width() - width()) / 2, std::min(top, area.bottom() - height()));
    show();
}

void FloatingPanel::closeEvent(QCloseEvent* event)
{
    // The handler is taken out before it is called, so a second close finds none.
    if (auto handler = std::exchange(onClose, nullptr))
        handler();
    if (m_counted) {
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
