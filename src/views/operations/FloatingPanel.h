#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include <functional>

class States;

// A small tool window that floats above the browser windows (the progress panel of an operation).
// Open panels (made and not yet closed, shown or not) are counted in openProgressPanelCount() for
// the quit question. Closing it runs `onClose` once.
// Main thread.
class FloatingPanel : public QWidget
{
    Q_OBJECT

public:
    explicit FloatingPanel(QWidget* parent = nullptr);
    ~FloatingPanel() override;

    QPointer<States> global;
    std::function<void()> onClose;
    // Asked first when the user closes the panel (its close button, the window manager): false keeps
    // it open. The owner clears it before closing the panel itself.
    std::function<bool()> mayClose;

    // Replaces the content (nullptr: an empty panel).
    void setContentView(QWidget* content);
    QWidget* contentView() const { return m_content; }

    // Shows the panel below the lowest of the other visible panels, touching it with left edges
    // aligned, else above the highest, else centred on the screen (where the platform lets windows be
    // placed; a Wayland compositor places them itself).
    void placeOnScreen();
    // Where a panel of `size` goes among the frames of the other visible panels (in the order they
    // are listed) within a screen's available `area`; none when it is to be centred.
    static std::optional<QPoint> stackedPosition(const QList<QRect>& others, QSize size, const QRect& area);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_content = nullptr;
    bool m_counted = false;
};
