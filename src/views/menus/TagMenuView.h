#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QWidget>

class QAction;
class QObject;

// The state a tag button remembers across a click, so that an action that fails can put it back.
// A click never leads into the mixed state: only the validation sets it.
class MyButtonCell
{
public:
    enum State { mixed = -1, off = 0, on = 1 };

    int state = off;
    int previousState = off;

    // Remembers the present state and gives the one a click moves to: off from on, on otherwise.
    int nextState();
};

// One colour of the tag row: drawn hollow when no affected item carries the colour, filled when all
// do, half filled when some do.
class TagMenuButton : public QAbstractButton
{
    Q_OBJECT

public:
    TagMenuButton(int colorNumber, QWidget* parent = nullptr);

    int colorNumber() const { return m_colorNumber; }
    MyButtonCell& cell() { return m_cell; }
    int state() const { return m_cell.state; }
    void setState(int state);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    int m_colorNumber;
    MyButtonCell m_cell;
    QImage m_offImage;
    QImage m_onImage;
    QImage m_mixedImage;
};

// The row of the seven colour buttons, in the order red, orange, yellow, green, blue, purple, grey,
// placed 9 points from the leading edge of the menu.
class TagMenuView : public QWidget
{
    Q_OBJECT

public:
    explicit TagMenuView(QWidget* parent = nullptr);
    const QList<TagMenuButton*>& buttons() const { return m_buttons; }
    QSize sizeHint() const override { return {177, 24}; }

signals:
    void buttonClicked(TagMenuButton* button);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<TagMenuButton*> m_buttons;
};

// The context menus' tag row: an item (tag 1) showing a TagMenuView; a click on a colour sends the
// toggleTag command, with the button as its argument, through the menu that shows the row, and
// closes the menu.
QAction* makeTagRowItem(QObject* parent);

// Sets the buttons of a tag row item from the colour numbers each affected item carries.
void setTagRowStates(QAction* row, const QList<QList<int>>& colorNumbersPerItem);
