#include "app/WindowGroup.h"

#include "app/BrowserWindow.h"
#include "app/ContentView.h"
#include "app/MainToolbar.h"
#include "app/ToolbarCustomizationDialog.h"
#include "app/WindowClosing.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/MonitorServices.h"
#include "model/prefs/MenuState.h"
#include "model/prefs/States.h"
#include "platform/DirectoryReadAhead.h"
#include "platform/DispatchQueue.h"
#include "platform/DisplayFocus.h"
#include "platform/ThemeIcons.h"
#include "views/area/FilesView.h"
#include "views/menus/CommandRouter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWindow>

namespace {

// A folder of at most this many entries, read ahead at start, is all but listed once its window is
// built: the rest of its read is waited for at most `smallFolderWait`.
constexpr qsizetype smallFolderEntries = 5000;
constexpr std::chrono::milliseconds smallFolderWait {30};

void waitForSmallFolderRows(BrowserWindow* window)
{
    ContentView* content = window->currentContent();
    auto* files = content ? qobject_cast<FilesView*>(content->fileArea()) : nullptr;
    const DirItemPtr& dir = content ? content->states()->currDir() : DirItemPtr();
    if (!files || !dir)
        return;
    const std::optional<qsizetype> entries = DirectoryReadAhead::entryCount(dir->path);
    if (entries && *entries <= smallFolderEntries)
        files->listing()->waitForOpeningRows(smallFolderWait);
}

// A window the display server focused by its first exposure paints that first frame active, as it
// stays, instead of inactive and then once more whole when Qt comes to the server's focus-in.
class ActiveFirstPaint : public QObject
{
public:
    explicit ActiveFirstPaint(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* handle = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && handle->isExposed()) {
            handle->removeEventFilter(this);
            if (!m_window->isActiveWindow() && displayFocusIsOn(handle))
                QApplication::setActiveWindow(m_window);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
};

QPointer<WindowGroup>& sharedGroup()
{
    static QPointer<WindowGroup> group;
    return group;
}

} // namespace

WindowGroup::WindowGroup(QObject* parent)
    : QObject(parent)
    , m_menuState(std::make_unique<MenuState>())
{
    sharedGroup() = this;
    CommandRouter::setApplicationResponder(this, this);
    // From here on change notices refresh this menu mirror and reach windows showing item information.
    installApplicationMonitorRules(m_menuState.get());
}

WindowGroup::~WindowGroup()
{
    const QList<QPointer<BrowserWindow>> windows = m_windows;
    for (const QPointer<BrowserWindow>& window : windows)
        delete window.data();
    if (CommandRouter::applicationResponder() == this)
        CommandRouter::setApplicationResponder(nullptr);
}

WindowGroup* WindowGroup::shared()
{
    return sharedGroup();
}

BrowserWindow* WindowGroup::newWindow(const QList<TabSpec>& tabs, const QString& folder)
{
    auto* window = new BrowserWindow(*this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    adoptWindow(window);
    // The tabs come first: the window's first frame shows their folders.
    if (tabs.isEmpty())
        window->addTab(std::nullopt, -1, folder);
    else
        window->openTabs(tabs);
    // Workers draw the buttons' symbols while the rows are waited for and the window is shown.
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // A toolbar's overflow button shows the style's own picture, never one of ours: asking for it
        // would read that picture, and Qt loads every image format's plugin for its first read.
        if (button->isVisibleTo(window) && !button->inherits("QToolBarExtension"))
            ThemeIcons::prepareSymbol(button->icon(), button->iconSize(), window->devicePixelRatioF());
    }
    // A tab's listing read while the window was built shows its rows in the window's first frame.
    waitForSmallFolderRows(window);
    DispatchQueue::main().runWaitingFirst();
    window->show();
    new ActiveFirstPaint(window);
    return window;
}

void WindowGroup::adoptWindow(BrowserWindow* window)
{
    m_windows.append(window);
    connect(window, &QObject::destroyed, this, [this] {
        m_windows.removeIf([](const QPointer<BrowserWindow>& w) { return w.isNull(); });
        emit windowsChanged();
    });
    emit windowsChanged();
}

void WindowGroup::customizeToolbar(QWidget* parent)
{
    auto* dialog = new ToolbarCustomizationDialog(MainToolbar::storedItemIdentifiers(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QStringList identifiers = dialog->itemIdentifiers();
        MainToolbar::storeItemIdentifiers(identifiers);
        for (BrowserWindow* window : windows()) {
            for (int i = 0; i < window->tabCount(); ++i)
                window->contentAt(i)->toolbar()->setItemIdentifiers(identifiers);
        }
    });
    dialog->open();
}

QList<BrowserWindow*> WindowGroup::windows() const
{
    QList<BrowserWindow*> result;
    for (const QPointer<BrowserWindow>& window : m_windows) {
        if (window)
            result.append(window);
    }
    return result;
}

bool WindowGroup::respondsToAction(Command action) const
{
    return commandTable().handles(action);
}

QList<Command> WindowGroup::handledCommands()
{
    return commandTable().commands();
}

void WindowGroup::performAction(Command action, const QVariant& argument)
{
    commandTable().perform(*this, action, argument);
}

const CommandDispatch<WindowGroup, const QVariant&>& WindowGroup::commandTable()
{
    using Argument = const QVariant&;
    static const CommandDispatch<WindowGroup, Argument> table {
        {Command::newWindow, [](WindowGroup& group, Argument) { group.newWindow(); }},
        {Command::closeAllWindows,
            [](WindowGroup& group, Argument) {
                QList<QObject*> all;
                for (QWidget* window : QApplication::topLevelWidgets())
                    all.append(window);
                for (BrowserWindow* window : group.windows()) {
                    for (int i = 0; i < window->tabCount(); ++i)
                        all.append(window->contentAt(i));
                }
                if (!quitInsteadOfClosing(all))
                    return;
                // Every window of the application, panels included, read again now.
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (!window->isVisible() || window->windowType() == Qt::Popup
                        || window->windowType() == Qt::ToolTip)
                        continue;
                    if (auto* browser = qobject_cast<BrowserWindow*>(window))
                        browser->closeNow();
                    else
                        window->close();
                }
            }},
    };
    return table;
}
