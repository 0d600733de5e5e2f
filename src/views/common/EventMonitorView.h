#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

class QWidget;

// Watches the application's input events for one view's window: key events of that window always,
// mouse and gesture events only inside the view's rectangle. The handler sees each event once, as the
// window receives it, before any widget; returning true swallows it. The monitor is installed while
// the view is shown and removed while it is hidden or gone. Main thread.
class EventMonitorView : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<bool(QEvent*)>;

    EventMonitorView(QWidget* view, QSet<QEvent::Type> types, Handler handler);
    ~EventMonitorView() override;

    // A new set of event types; takes effect at once.
    void setTypes(QSet<QEvent::Type> types) { m_types = std::move(types); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    bool isInstalled() const { return m_installed; }
    QWidget* view() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reinstall();
    bool handleWindowEvent(QEvent* event);

    QPointer<QWidget> m_view;
    QSet<QEvent::Type> m_types;
    Handler m_handler;
    bool m_installed = false;
};
