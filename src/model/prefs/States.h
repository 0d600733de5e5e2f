#pragma once

#include "platform/UndoManager.h"

#include <QObject>
#include <QString>

// The observable state of one browser window (each tab is a window of its own). Views do not call
// each other: they write a field here, and the view that owns the behaviour observes it.
// Main thread only.
//
// Only the fields the shared utilities need so far; the window-state work completes it.
class States : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showError READ showError WRITE setShowError NOTIFY showErrorChanged)
    Q_PROPERTY(bool selectionNeedsUpdate READ selectionNeedsUpdate WRITE setSelectionNeedsUpdate NOTIFY
            selectionNeedsUpdateChanged)

public:
    explicit States(QObject* parent = nullptr);

    // The window's undo and redo steps; changes register here with this object as their target.
    UndoManager undoManager;

    // The message of the window's error alert; plain field, read when the alert is raised.
    QString errorText;

    // Raises the window's error alert with errorText; the alert sets it back to false.
    bool showError() const { return m_showError; }
    void setShowError(bool value);

    // Set after the selected items' tags, attributes or permissions changed: the views and the
    // information panel read the selected items again and set it back to false.
    bool selectionNeedsUpdate() const { return m_selectionNeedsUpdate; }
    void setSelectionNeedsUpdate(bool value);

signals:
    void showErrorChanged();
    void selectionNeedsUpdateChanged();

private:
    bool m_showError = false;
    bool m_selectionNeedsUpdate = false;
};
