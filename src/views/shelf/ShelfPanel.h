#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;
class QStackedLayout;
class QToolButton;
class ShelfStore;
class ShelfTableView;
class UndoManager;

// The shelf at the trailing edge of a browser window: a header with the item count and a clear
// button, the list (or, when empty, what to do with it), and the "Remove items after use" switch.
// Items dropped anywhere on it join the shelf.
class ShelfPanel : public QWidget
{
    Q_OBJECT

public:
    ShelfPanel(ShelfStore& store, std::function<UndoManager*()> undoManager, QWidget* parent = nullptr);

    ShelfTableView* tableView() const { return m_table; }
    // Whether the header, list and footer are drawn faded, as while the window is not active.
    bool isDimmed() const;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void update();
    void followWindowActivation();

    ShelfStore& m_store;
    ShelfTableView* m_table;
    QLabel* m_count;
    QToolButton* m_clear;
    QCheckBox* m_removeAfterUse;
    QStackedLayout* m_stack;
    QWidget* m_empty;
    QWidget* m_content;
    QGraphicsOpacityEffect* m_dimming;
};
