#pragma once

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

public:
    explicit States(QObject* parent = nullptr);

    // The message of the window's error alert; plain field, read when the alert is raised.
    QString errorText;

    // Raises the window's error alert with errorText; the alert sets it back to false.
    bool showError() const { return m_showError; }
    void setShowError(bool value);

signals:
    void showErrorChanged();

private:
    bool m_showError = false;
};
