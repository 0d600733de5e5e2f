/*
 * Runs the settings dialog: a list of tabs on the left drives a stack of pages that are built when
 * first needed. A click in the list and a call from outside both end in selectTab(), which stores
 * the number, shows the page and then sets the list's selection to match. The stored number and
 * the shown tab can differ, because an unknown number is stored as given while a fallback page
 * shows. One QPointer holds the shared window, which is destroyed on closing and made anew by the
 * next showWindow().
 */
#include "settings/SettingsWindow.h"

#include "model/files/ThumbnailStore.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "settings/SettingsBlocks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>

#include <climits>

const QString SettingsWindow::selectedTabKey = QStringLiteral("settingsSelectedTab");

namespace {

constexpr int tabNumberRole = Qt::UserRole + 1;
constexpr int tabIconSize = 20;
// The page shown for a stored number that no tab has.
constexpr int fallbackTabNumber = 3;

// The QPointer turns null by itself when the window is destroyed, so current() then returns null
// and showWindow() makes a new window.
QPointer<SettingsWindow>& settingsWindowInstance()
{
    static QPointer<SettingsWindow> window;
    return window;
}

// The pointer leads into the static table, so it stays valid after the call; null means that no
// tab has the number.
const SettingsTabSpec* settingsTabNumbered(int number)
{
    for (const SettingsTabSpec& tab : settingsTabs()) {
        if (tab.number == number)
            return &tab;
    }
    return nullptr;
}

// Draws the chosen row over a rounded plate of the theme colour instead of the style's selection:
// strong while the settings window is active, faint while another window is.
class TabRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Leaves room for the icon with 6 pixels above and below: 20 + 12 makes a row at least 32
    // high.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), tabIconSize + 12));
        return size;
    }

    // Draws the whole row without calling the base class, so the style's own selection and focus
    // marks do not appear.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool chosen = option.state & QStyle::State_Selected;
        if (chosen) {
            QColor plate = themeColor();
            plate.setAlphaF(option.state & QStyle::State_Active ? 0.65f : 0.2f);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(option.rect).adjusted(5, 1, -5, -1), 6, 6);
            painter->fillPath(shape, plate);
        }
        const QPixmap icon = index.data(Qt::DecorationRole).value<QPixmap>();
        // For a row 220 wide and 32 high at 0,0 the icon sits at 14,6 and the text starts at 42
        // with a width of 219 - 14 - 20 - 16 = 169, which leaves a margin on the right.
        const int left = option.rect.left() + 14;
        const int top = option.rect.top() + (option.rect.height() - tabIconSize) / 2;
        painter->drawPixmap(QRect(left, top, tabIconSize, tabIconSize), icon);
        const QRect textRect(left + tabIconSize + 8, option.rect.top(),
            option.rect.right() - left - tabIconSize - 16, option.rect.height());
        painter->setFont(option.font);
        // Taken from the active group and not from the highlighted text colour, so the text looks
        // the same in chosen rows and in an inactive window.
        painter->setPen(option.palette.color(QPalette::Active, QPalette::WindowText));
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading,
            option.fontMetrics.elidedText(
                index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
        painter->restore();
    }
};

} // namespace

// The context must match the one the title was marked with in the table, or the lookup finds no
// translation.
QString settingsTabTitle(const SettingsTabSpec& tab)
{
    return QCoreApplication::translate(tab.standalone ? "Standalone" : "Settings", tab.title);
}

SettingsWindow::SettingsWindow(Preferences& preferences, QWidget* parent)
    : QDialog(parent)
    , m_preferences(preferences)
    , m_list(new QListWidget(this))
    , m_pages(new QStackedWidget(this))
    , m_cutViaTrashShown(preferences.cutViaTrash())
    , m_autoQuitShown(preferences.autoQuit())
    , m_cacheThumbnailsShown(preferences.cacheThumbnails())
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(tr("Settings"));
    setSizeGripEnabled(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_list->setObjectName(QStringLiteral("settingsTabList"));
    m_list->setFixedWidth(tabListWidth);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setItemDelegate(new TabRowDelegate(m_list));
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tintTabList();
    const qreal ratio = devicePixelRatioF();
    for (const SettingsTabSpec& tab : settingsTabs()) {
        auto* row = new QListWidgetItem(settingsTabTitle(tab), m_list);
        row->setData(tabNumberRole, tab.number);
        // Rendered once here, for the pixel ratio the window has at this moment.
        row->setData(
            Qt::DecorationRole, squircleIcon(QString::fromLatin1(tab.symbol), tab.color, tabIconSize, ratio));
    }
    layout->addWidget(m_list);

    m_pages->setObjectName(QStringLiteral("settingsPages"));
    m_pages->setFixedWidth(paneWidth);
    layout->addWidget(m_pages);
    setFixedSize(tabListWidth + paneWidth, contentHeight);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &SettingsWindow::listSelectionChanged);
    followSettings(
        this, preferences, {QStringLiteral("themeColorIndex")}, [this] { m_list->viewport()->update(); });
    // Rows that depend on these settings come and go with them, whoever changed them.
    followSettings(this, preferences,
        {QStringLiteral("cutViaTrash"), QStringLiteral("autoQuit"), QStringLiteral("cacheThumbnails")},
        [this] {
            // All three mirrors are read again before the one signal, so a listener never sees one
            // updated and another not yet.
            m_cutViaTrashShown = m_preferences.cutViaTrash();
            m_autoQuitShown = m_preferences.autoQuit();
            m_cacheThumbnailsShown = m_preferences.cacheThumbnails();
            emit shownFlagsChanged();
        });

    // Comes last because it builds a page at once: the page maker receives this window and may
    // already ask for the list, the stack and the mirrors.
    selectTab(storedTab());
}

SettingsWindow::~SettingsWindow() = default;

SettingsWindow* SettingsWindow::showWindow(int tab)
{
    QPointer<SettingsWindow>& window = settingsWindowInstance();
    if (!window) {
        // Made without a parent. Closing it deletes it together with its pages, and the quit
        // signal schedules the same for a window still open.
        window = new SettingsWindow(Preferences::shared());
        window->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
    }
    // With the default of -1 an open window stays on its tab, and a new one shows the stored tab
    // its constructor chose.
    if (tab >= 0)
        window->selectTab(tab);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

SettingsWindow* SettingsWindow::current()
{
    return settingsWindowInstance();
}

ThumbnailStore& SettingsWindow::thumbnailStore() const
{
    return m_thumbnailStore ? *m_thumbnailStore : ThumbnailStore::shared();
}

// A missing value, one that is not a number and one outside the range of int all give 0;
// 2147483648, for example, is one too large and counts as 0.
int SettingsWindow::storedTab() const
{
    const QVariant stored = m_preferences.storage().object(selectedTabKey);
    bool ok = false;
    const qint64 number = stored.toLongLong(&ok);
    return ok && number >= INT_MIN && number <= INT_MAX ? int(number) : 0;
}

// Writes only when the number differs from storedTab(), so choosing 0 while nothing is stored
// writes nothing. Number 4, which no tab has, would be stored, show page 3 and leave the list
// without a selection.
void SettingsWindow::selectTab(int number)
{
    if (storedTab() != number)
        m_preferences.storage().set(selectedTabKey, qint64(number));
    showPageOf(number);
    // Without the blocker, clearSelection() would call listSelectionChanged(), which takes the
    // empty selection for tab 0 and would store that over the number just chosen.
    const QSignalBlocker quiet(m_list);
    m_list->clearSelection();
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->data(tabNumberRole).toInt() == number) {
            m_list->setCurrentRow(row);
            m_list->item(row)->setSelected(true);
        }
    }
    m_list->viewport()->update();
}

void SettingsWindow::listSelectionChanged()
{
    const QList<QListWidgetItem*> chosen = m_list->selectedItems();
    // An empty choice counts as General.
    selectTab(chosen.isEmpty() ? 0 : chosen.first()->data(tabNumberRole).toInt());
}

// A page is made once and then found in m_madePages, so it keeps its state while the window lives.
// The stack takes ownership in addWidget(). Asking for a page does not show it.
QWidget* SettingsWindow::page(int number)
{
    if (QWidget* made = m_madePages.value(number))
        return made;
    const SettingsTabSpec* tab = settingsTabNumbered(number);
    if (!tab)
        return nullptr;
    QWidget* made = tab->makePage(*this);
    made->setObjectName(QStringLiteral("settingsPage%1").arg(number));
    m_pages->addWidget(made);
    m_madePages.insert(number, made);
    return made;
}

// Falls back in steps: the tab with the number, then the fallback tab, then the first row of the
// table. With an empty table nothing changes, and m_shownTab keeps its value.
void SettingsWindow::showPageOf(int number)
{
    const SettingsTabSpec* tab = settingsTabNumbered(number);
    if (!tab)
        tab = settingsTabNumbered(fallbackTabNumber);
    if (!tab && !settingsTabs().empty())
        tab = &settingsTabs().front();
    if (!tab)
        return;
    m_shownTab = tab->number;
    m_pages->setCurrentWidget(page(tab->number));
    setWindowTitle(tr("%1 – Arvenzo Pro Settings").arg(settingsTabTitle(*tab)));
}

// Runs in the constructor and on each palette change of the window. Setting the list's palette
// sends the change event to the list and not to this window, so event() is not entered again for
// it.
void SettingsWindow::tintTabList()
{
    // Only the background is the list's own, taken again from each new palette, so its text follows
    // a change between light and dark.
    QPalette sidebar;
    sidebar.setColor(QPalette::Base, palette().color(QPalette::Window).darker(104));
    m_list->setPalette(sidebar);
}

bool SettingsWindow::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        tintTabList();
    if (event->type() == QEvent::WindowActivate) {
        // While the settings are in front, the menu bar's view options reach no browser window.
        keyWindowStates() = nullptr;
        // The plate behind the chosen row is stronger in an active window, so the list is redrawn
        // on activation and on deactivation.
        m_list->viewport()->update();
        emit becameKey();
    } else if (event->type() == QEvent::WindowDeactivate) {
        m_list->viewport()->update();
    }
    return QDialog::event(event);
}
