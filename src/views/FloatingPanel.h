#pragma once

#include <QPointer>
#include <QWidget>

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

    // Replaces the content (nullptr: an empty panel).
    void setContentView(QWidget* content);
    QWidget* contentView() const { return m_content; }

    // Shows the panel on the screen of the active window, stacked below the other visible panels.
    void placeOnScreen();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_content = nullptr;
    bool m_counted = false;
};
