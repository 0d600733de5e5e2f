#include "views/common/SteadyScrollBar.h"

#include <QAbstractItemView>
#include <QStyle>
#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{ }

void SteadyScrollBar::install(QAbstractItemView& view)
{
    auto* bar = new SteadyScrollBar(Qt::Vertical);
    view.setVerticalScrollBar(bar);
    // The scroll area connects its new bar again; the item view's own connections were made to the
    // bar it replaced (the hover follows the rows, a model fetches more at the end).
    QObject::connect(bar, SIGNAL(actionTriggered(int)), &view, SLOT(verticalScrollbarAction(int)));
    QObject::connect(bar, SIGNAL(valueChanged(int)), &view, SLOT(verticalScrollbarValueChanged(int)));
}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Some styles draw the arrow at an end as off.
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderValueChange && m_drawn && *m_drawn == look()) {
        // A bar that shows itself for a while at each move has to be told of the move.
        QStyleOptionSlider option;
        initStyleOption(&option);
        if (!style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, this))
            return;
    }
    QScrollBar::sliderChange(change);
}

void SteadyScrollBar::paintEvent(QPaintEvent* event)
{
    m_drawn = look();
    QScrollBar::paintEvent(event);
}
