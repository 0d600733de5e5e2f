#pragma once

#include "views/menus/ContextToolbarParts.h"

#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPushButton;
class QVariantAnimation;
class States;

// A bar button that never takes the keyboard focus, so a click leaves it with the file view the user
// worked in; its size follows its symbol size and padding alone.
class NonFocusableButton : public QToolButton
{
    Q_OBJECT

public:
    explicit NonFocusableButton(QWidget* parent = nullptr);

    double symbolPointSize() const { return m_symbolPointSize; }
    void setSymbolPointSize(double size);
    double padding() const { return m_padding; }
    void setPadding(double padding);
    double extraWidth() const { return m_extraWidth; }
    void setExtraWidth(double width);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Shows the symbol; the picture is made again only when the key of its inputs changes.
    void setSymbol(const QString& symbol, bool chevron = false);
    const QString& imageKey() const { return m_imageKey; }

private:
    double m_symbolPointSize = 14.0;
    double m_padding = 12.0;
    double m_extraWidth = 1.0;
    QString m_imageKey;
};

// A bar button that sends a command through the responder chain to the window's focused file view.
// It sends only when the command validates there (the validation also takes the view's selection as
// the items the command acts on).
class ResponderChainButton : public NonFocusableButton
{
    Q_OBJECT

public:
    ResponderChainButton(Command command, QWidget* parent = nullptr);
    Command command() const { return m_command; }
    void setCommand(Command command) { m_command = command; }
    // Sends the command; whether it ran.
    bool send();

private:
    Command m_command;
};

// A bar button whose menu is built anew at each click and opens 4 points below it, left-aligned.
class ToolbarMenuButton : public NonFocusableButton
{
    Q_OBJECT

public:
    ToolbarMenuButton(std::function<QMenu*(QWidget* parent)> menuBuilder, QWidget* parent = nullptr);
    void setMenuBuilder(std::function<QMenu*(QWidget* parent)> builder)
    {
        m_menuBuilder = std::move(builder);
    }
    // Builds and opens the menu; the menu it opened, while it is open.
    QMenu* showMenu();
    QMenu* openMenu() const { return m_open; }

private:
    std::function<QMenu*(QWidget* parent)> m_menuBuilder;
    QPointer<QMenu> m_open;
};

// The hatch an empty bar shows: diagonals 7 points apart.
class DiagonalStripeBackground : public QWidget
{
    Q_OBJECT

public:
    explicit DiagonalStripeBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The action bar under a browser window's toolbar: the commands that apply to the window's selection
// and folder right now, in groups, rebuilt at each change of the window's state and of the clipboard.
// Alt switches Move to Trash to Delete Permanently, Copy to Copy as Path and Paste to Move Item Here;
// a right click offers "Hide Action Toolbar". Main thread.
class ContextToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit ContextToolbar(States* states, QWidget* parent = nullptr);
    ~ContextToolbar() override;

    bool optPressed() const { return m_optPressed; }
    void setOptPressed(bool pressed);
    // The items shown now, left to right ("group:command", "sourceControl", "actions", "emptyTrash").
    QStringList shownItems() const;
    bool showsHatch() const;
    // The bar's own menu.
    QMenu* makeBarMenu(QWidget* parent);
    // The button of an item id; null when it is not shown.
    QAbstractButton* buttonFor(const QString& id) const;
    // Rebuilds the parts from the window's state now (it also follows every change by itself).
    void refresh();
    // While held, what the bar offers changes at once: a tab's first folder arrives without its
    // parts fading in. Releasing first applies what is still queued, at once too.
    void holdStill(bool held);
    // How many times a part began to fade in; for tests.
    int fadesStarted() const { return m_fadesStarted; }
    bool isHeldStill() const { return m_heldStill; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void emptyTrash();
    void readClipboard();
    void rebuild(QWidget* part, QHBoxLayout* layout, const QList<ToolbarItem>& items,
        QList<QString>& shownIds, QVariantAnimation* animation);
    QWidget* makeItem(const ToolbarItem& item, QWidget* parent);
    QWidget* sendStart() const;

    QPointer<States> m_states;
    bool m_optPressed = false;
    bool m_refreshQueued = false;
    bool m_clipboardRead = false;
    bool m_heldStill = false;
    int m_fadesStarted = 0;
    DiagonalStripeBackground* m_hatch;
    QWidget* m_leading;
    QHBoxLayout* m_leadingLayout;
    QWidget* m_trailing;
    QHBoxLayout* m_trailingLayout;
    QVariantAnimation* m_leadingAnimation;
    QVariantAnimation* m_trailingAnimation;
    QList<QString> m_leadingIds;
    QList<QString> m_trailingIds;
    QHash<QString, QAbstractButton*> m_buttons;
};
