/*
 * Turns a window's view options, bars and search state into a map of short texts and passes it to
 * the crash reporter when it has changed. interfaceContextOf() fills a new map from its arguments;
 * handOverInterfaceContext() compares it with the last one, which is kept for the whole process
 * and so shared by its windows.
 */
#include "app/InterfaceContext.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/CrashReporter.h"

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString viewName(const FolderViewOptions& applied)
{
    // Comes first, so an archive reports "Archive" whichever view is applied to it.
    if (applied.isArchive)
        return QStringLiteral("Archive");
    switch (applied.view) {
    case FileViewType::Icons:
        return QStringLiteral("Icons");
    case FileViewType::List:
        return QStringLiteral("List");
    case FileViewType::Table:
        return QStringLiteral("Table");
    case FileViewType::Gallery:
        // Leaves the switch for the final return, which also covers a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("Gallery");
}

} // namespace

InterfaceContext interfaceContextOf(const States& states, const Preferences& preferences, int tabCount)
{
    const FolderViewOptions& applied = states.applied;
    InterfaceContext context;
    context.insert(QStringLiteral("ui.view"), viewName(applied));
    context.insert(QStringLiteral("ui.info"), flag(applied.showFileInfo));
    context.insert(QStringLiteral("ui.sidebar"), flag(states.showSidebar.value()));
    context.insert(QStringLiteral("ui.pathbar"),
        states.showPathBar.value() ? QString::number(preferences.pathBarPosition()) : QStringLiteral("off"));
    context.insert(QStringLiteral("ui.statusbar"), flag(states.showStatusBar.value()));
    context.insert(QStringLiteral("ui.actionbar"), flag(states.showActionToolbar.value()));
    // A remote folder reports false even with the option on.
    context.insert(QStringLiteral("ui.supplement"), flag(!applied.isRemote && applied.showSupplement));
    context.insert(QStringLiteral("ui.livetext"), flag(states.liveText.value()));
    context.insert(QStringLiteral("ui.shelf"), flag(preferences.shelfEnabled()));
    // A search wins over a query when both states are set.
    context.insert(QStringLiteral("ui.finding"),
        states.isSearching() ? QStringLiteral("search")
                             : (states.isQuerying ? QStringLiteral("spotlight") : QStringLiteral("no")));
    // A count of 0 is reported as 1.
    context.insert(QStringLiteral("ui.tabs"), QString::number(std::max(tabCount, 1)));
    // Qt draws no translucent window material, so there is nothing to reduce.
    context.insert(QStringLiteral("ui.reduceTransparency"), QStringLiteral("false"));
    return context;
}

bool handOverInterfaceContext(const InterfaceContext& context)
{
    // A reference, so the assignment below updates the shared copy that the next call compares
    // with.
    QMap<QString, QString>& last = lastCrashReportUIContext();
    if (context == last)
        return false;
    last = context;
    CrashReporter::configureScopeTags(context);
    return true;
}
