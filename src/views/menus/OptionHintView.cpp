/*
 * Draws a tinted hint row inside a menu and lets its button take that row away. makeOptionHintItem
 * wraps the view in a widget action, and the view keeps a guarded pointer back to that action. A
 * click runs dismiss, which removes the action from the menus that show it and then stores the
 * preference.
 */
#include "views/menus/OptionHintView.h"

#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/Localization.h"
#include "platform/ThemeIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QWidgetAction>

OptionHintView::OptionHintView(QAction* menuItem, QWidget* parent)
    : QWidget(parent)
    , m_menuItem(menuItem)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 4, 15, 4);
    // "Alt" where the Mac says "⌥ option"; the no-break space keeps the key name whole.
    auto* label = new QLabel(localizedString("Hold option for advanced commands",
                                 QStringLiteral("Hold Alt\u00A0key for advanced commands")),
        this);
    // Scales the inherited font by 11/13: a 13-point font becomes 11 points, and other sizes keep
    // the same proportion.
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    label->setFont(small);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(label);
    layout->addStretch(1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("dismissHint"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    close->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("xmark.circle.fill"))));
    close->setIconSize(QSize(12, 12));
    close->setToolTip(localizedString("Don’t Show Again", QStringLiteral("Don’t Show Again")));
    connect(close, &QToolButton::clicked, this, &OptionHintView::dismiss);
    layout->addWidget(close);
}

void OptionHintView::dismiss()
{
    // The pointer is null once the action has been deleted; the preference below is stored all the
    // same.
    if (m_menuItem) {
        for (QObject* shower : m_menuItem->associatedObjects()) {
            if (auto* menu = qobject_cast<QMenu*>(shower)) {
                // The separator above the row goes with it.
                const QList<QAction*> items = menu->actions();
                // With the separator at index 4 and the row at 5, index 4 is hidden; a row at
                // index 0 has nothing before it to check.
                const qsizetype at = items.indexOf(m_menuItem.data());
                if (at > 0 && items.at(at - 1)->isSeparator())
                    items.at(at - 1)->setVisible(false);
                menu->removeAction(m_menuItem);
            }
        }
    }
    Preferences::shared().setHideOptionHintForever(true);
}

void OptionHintView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor tint = themeColor();
    // At a quarter opacity, what lies behind the row still shows through.
    tint.setAlphaF(0.25);
    painter.fillRect(rect(), tint);
}

// The action is only created here; adding it to the menu is left to the caller.
QAction* makeOptionHintItem(QMenu* menu)
{
    auto* item = new QWidgetAction(menu);
    item->setObjectName(QStringLiteral("optionHint"));
    item->setText(localizedString(
        "Hold option for advanced commands", QStringLiteral("Hold option for advanced commands")));
    auto* view = new OptionHintView(item);
    view->resize(view->sizeHint());
    // The action takes ownership of the view, which has no parent until this call.
    item->setDefaultWidget(view);
    return item;
}
