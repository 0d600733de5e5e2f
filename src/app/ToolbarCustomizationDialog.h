#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

// Qt has no toolbar customisation palette: this dialog shows the items the toolbar may hold and the
// items it holds now, in order. Items are added and removed with the buttons or by dragging, put
// in order by dragging, and "Restore Defaults" brings back the default list. Main thread.
class ToolbarCustomizationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ToolbarCustomizationDialog(const QStringList& current, QWidget* parent = nullptr);

    // The chosen items, in order.
    QStringList itemIdentifiers() const;
    void setItemIdentifiers(const QStringList& identifiers);

    QListWidget* availableList() const { return m_available; }
    QListWidget* chosenList() const { return m_chosen; }

    void addSelected();
    void removeSelected();
    void restoreDefaults();

private:
    void refillAvailable();

    QListWidget* m_available;
    QListWidget* m_chosen;
};
