#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

class ShelfStore;

// The tab at the trailing edge of a window's files that stands for the shelf. A click opens or closes
// the window's shelf panel; a drag that rests on it for half a second opens the panel, which then
// closes by itself 0.4 s after the drag has left the tab and the panel; items dropped on it join the
// shelf. Tab reaches it, and Space or Return does what a click does. Only the active window's tab
// shows the pointer over it. The panel, 280 wide and as high as `area`, lies over the trailing side
// of `area` and slides in from its trailing edge and out to it; the tab sits beside `area`'s trailing
// edge while closed and on the panel's leading side while open. Main thread.
class ShelfFlap : public QWidget
{
    Q_OBJECT

public:
    static constexpr int flapWidth = 20;
    static constexpr int flapHeight = 100;
    static constexpr int springLoadDelay = 500;
    static constexpr int collapseDelay = 400;
    static constexpr int panelWidth = 280;
    // The slide of the panel, eased out.
    static constexpr int slideDuration = 180;

    // `area` is the row of the files and the panels the shelf lies over; `panel` the shelf panel. The
    // tab and the panel become children of `area`'s parent, laid over it.
    ShelfFlap(ShelfStore& store, QWidget* area, QWidget* panel);

    bool isOpen() const { return m_open; }
    bool isTargeted() const { return m_targeted; }
    bool isHovered() const { return m_hovered; }
    bool isSpringLoaded() const { return m_springLoaded; }
    // While the panel slides in or out.
    bool isSliding() const;
    // How much of the panel shows, from 0 (closed) to panelWidth.
    int panelShownWidth() const;

    // Whether the shelf shows in this window at all ("shelfEnabled"): hidden, the tab and the panel
    // go, and the panel comes back as it was.
    void setShelfShown(bool shown);

    // A click: the panel opens or closes for good.
    void toggle();
    // An acceptable drag came over the tab (true) or left it or ended (false).
    void setTargeted(bool targeted);
    // A drag is inside the shelf panel (true) or left it or ended (false).
    void setDragOverList(bool inside);

signals:
    void openChanged(bool open);
    // The panel's slide ended, open or closed.
    void slideFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setOpen(bool open);
    void rescheduleCollapse();
    void updateHover();
    void place();
    void updateToolTip();
    void drawLook(QPainter& painter);

    // What the tab's picture shows: it is drawn again when any of it changes.
    struct Look
    {
        QSize size;
        qreal ratio = 1;
        bool mirrored = false;
        bool open = false;
        bool targeted = false;
        bool hovered = false;
        bool focused = false;
        qint64 palette = 0;
        QRgb theme = 0;
        friend bool operator==(const Look&, const Look&) = default;
    };

    ShelfStore& m_store;
    QPointer<QWidget> m_area;
    QPointer<QWidget> m_panel;
    QTimer m_springLoad;
    QTimer m_collapse;
    QVariantAnimation* m_slide;
    QWidget* m_shadow;
    QWidget* m_castShadow;
    // The part of the panel that shows, 0 to 1.
    double m_shown = 0;
    bool m_shelfShown = true;
    bool m_open = false;
    bool m_targeted = false;
    bool m_hovered = false;
    bool m_dragOverList = false;
    bool m_springLoaded = false;
    QImage m_picture;
    Look m_drawnLook;
};
