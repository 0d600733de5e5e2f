/*
 * Keeps the last reading of the document templates in one list and builds menu items from it.
 * refresh() gathers a new list on a background queue and swaps it in on the main thread, so the
 * list is touched on that thread alone and needs no lock. addCommands() and addItems() show the
 * list as it stands and then ask for a fresh one, which a later menu gets. request() looks the
 * chosen format up in the same list and hands the result to the window's state.
 */
#include "views/menus/NewDocumentMenu.h"

#include "model/operations/DocumentTemplates.h"
#include "model/prefs/States.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/UniformType.h"
#include "platform/Workspace.h"
#include "views/menus/ValidatingMenu.h"

#include <QCoreApplication>
#include <QMenu>
#include <QUrl>

namespace NewDocumentMenu {

namespace {

Entry rtfEntry()
{
    return {QCoreApplication::translate("Standalone", "New RTF File..."), QStringLiteral("rtf"), std::nullopt,
        true};
}

QList<Entry>& lastReading()
{
    // Starts with the RTF entry alone, so a menu opened before the first reading has ended still
    // has an item.
    static QList<Entry> reading {rtfEntry()};
    return reading;
}

std::optional<QString> applicationFor(const QString& format)
{
    const std::optional<UniformType> type = UniformType::fromExtension(format);
    if (!type)
        return std::nullopt;
    const std::optional<QString> id = Workspace::defaultApplicationIdForType(type->preferredMimeType());
    if (!id)
        return std::nullopt;
    const std::optional<QString> path = Workspace::applicationPathForId(*id);
    return path ? Workspace::applicationDisplayName(localFileURL(*path)) : std::nullopt;
}

// Reads the folder and the applications; off the interface thread.
QList<Entry> readEntries()
{
    QList<Entry> read {rtfEntry()};
    const std::optional<QString> folder = DocumentTemplates::folder();
    if (!folder)
        return read;
    for (const DocumentTemplate& entry : DocumentTemplates::list(*folder)) {
        // Our own RTF template stands for that type.
        if (entry.format == u"rtf")
            continue;
        read.append({QCoreApplication::translate("Standalone", "New %1...").arg(entry.title), entry.format,
            applicationFor(entry.format), false});
    }
    return read;
}

} // namespace

QList<Entry> entries()
{
    return lastReading();
}

void refresh(std::function<void()> done)
{
    DispatchQueue::global().async([done = std::move(done)]() mutable {
        QList<Entry> read = readEntries();
        DispatchQueue::main().async([read = std::move(read), done = std::move(done)] {
            lastReading() = read;
            if (done)
                done();
        });
    });
}

void request(States& states, const DirItemPtr& folder, const QString& format)
{
    std::optional<QString> application;
    // Templates that share a format share its application too, since applicationFor() goes by the
    // format alone; it does not matter which match wins.
    for (const Entry& entry : entries()) {
        if (entry.format == format)
            application = entry.application;
    }
    states.newDocAtDir = folder;
    states.newDocFormat = format;
    states.newDocApp = application;
    // Raised last, so whatever reacts to it finds the folder, format and application in place.
    states.setNewDoc(true);
}

void addCommands(ValidatingMenu& menu)
{
    for (const Entry& entry : entries()) {
        // Qt takes a single "&" as the mark of a shortcut letter: "R&D" must be given as "R&&D" to
        // read "R&D".
        QAction* item = menu.addCommand(QString(entry.title).replace(QLatin1Char('&'), QStringLiteral("&&")),
            Command::newDoc, entry.format);
        item->setObjectName(Commands::name(Command::newDoc) + entry.format);
        if (entry.separatorAfter)
            menu.addSeparator();
    }
    refresh();
}

void followEntries(ValidatingMenu& menu)
{
    static const char* const entryProperty = "newDocumentEntry";
    const auto fill = [&menu] {
        // actions() returns a copy of the list, so deleting an action, which also takes it out of
        // the menu, does not disturb the loop.
        for (QAction* action : menu.actions()) {
            if (action->property(entryProperty).toBool())
                delete action;
        }
        // New items are found by comparison with this list, so the separator that addCommands()
        // adds is marked as well and goes at the next fill.
        const QList<QAction*> before = menu.actions();
        addCommands(menu);
        for (QAction* action : menu.actions()) {
            if (!before.contains(action))
                action->setProperty(entryProperty, true);
        }
    };
    fill();
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [fill, &menu] {
        fill();
        // Must follow the fill, which has just replaced the items.
        menu.validateItems();
    });
}

void addItems(QMenu& menu, const std::function<void(const Entry&)>& chosen)
{
    for (const Entry& entry : entries()) {
        QAction* item = menu.addAction(QString(entry.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setObjectName(QStringLiteral("newDoc:") + entry.format);
        QObject::connect(item, &QAction::triggered, &menu, [chosen, entry] { chosen(entry); });
        if (entry.separatorAfter)
            menu.addSeparator();
    }
    refresh();
}

} // namespace NewDocumentMenu
