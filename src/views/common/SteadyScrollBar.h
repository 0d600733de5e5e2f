#pragma once

#include <QScrollBar>

#include <optional>

class QAbstractItemView;

// A scroll bar drawn again only when what it shows changes. A value that leaves its slider on the
// pixels it had (a page of a million rows moves it by a hundredth of a pixel) draws the same bar,
// so it is not drawn: a bar the height of a window hands its fill to Qt's painting threads and
// waits for them, a wait that now and then outlasts a frame. Main thread.
class SteadyScrollBar : public QScrollBar
{
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Puts one in place of `view`'s vertical scroll bar, with the view's own connections to its bar.
    // Before anything else connects to the view's bar: those connections go with the bar replaced.
    static void install(QAbstractItemView& view);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look
    {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        friend bool operator==(const Look&, const Look&) = default;
    };
    Look look() const;

    // The look last drawn: none until the first paint.
    std::optional<Look> m_drawn;
};
