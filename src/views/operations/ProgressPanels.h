#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

class FloatingPanel;

// Puts the running operations of the progress centre on screen as floating panels, each with its
// operation's progress view, once the centre marks them shown; closes a panel when its operation
// ends. Also gives the engine its alert for minor errors. Made once by the application; main thread.
class ProgressPanels : public QObject
{
    Q_OBJECT

public:
    static ProgressPanels& install();

    FloatingPanel* panelFor(const QUuid& entryId) const;

private:
    ProgressPanels();
    void show(const QUuid& id);
    void close(const QUuid& id);

    QHash<QUuid, QPointer<FloatingPanel>> m_panels;
};
