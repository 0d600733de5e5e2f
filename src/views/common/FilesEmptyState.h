#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class States;

// What the file area shows when the location has nothing to show: "Nothing to show" with the
// presentation's symbol, or, for a folder the user may not read, the no-permission message.
// Follows the window's `accessDenied`. Main thread.
class FilesEmptyState : public QWidget
{
    Q_OBJECT

public:
    FilesEmptyState(States* states, const QString& systemImage, QWidget* parent = nullptr);

    bool showsPermissionMessage() const;
    // The texts shown, top to bottom; for tests.
    QStringList texts() const;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void update();
    void stateChanged();

    QPointer<States> m_states;
    QString m_systemImage;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_detail;
    // Filled in as it first shows: most folders have items, and its picture and fonts took
    // milliseconds of each window's construction.
    bool m_stale = true;
};
