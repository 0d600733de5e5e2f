#pragma once

#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;

// The row at the foot of a context menu that says Alt shows more commands, with a button that
// dismisses it for good: the row leaves the open menu and no later menu adds it.
class OptionHintView : public QWidget
{
    Q_OBJECT

public:
    explicit OptionHintView(QAction* menuItem, QWidget* parent = nullptr);

    // Removes the row from its menu and remembers never to show it again.
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QAction> m_menuItem;
};

// The hint row's menu item (identifier "optionHint"), owned by `menu`.
QAction* makeOptionHintItem(QMenu* menu);
