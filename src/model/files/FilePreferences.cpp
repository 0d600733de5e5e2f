/*
 * Turns stored settings into typed values for the file model and keeps no copy of its own, so a
 * changed setting is seen at the next call.
 */
#include "model/files/FilePreferences.h"

#include "platform/UserDefaults.h"

#include <QDir>

// Read straight from the settings store with the settings' own keys and defaults, so that any thread
// may read them.
namespace FilePreferences {

ShowExtension showExtension()
{
    const QString raw
        = UserDefaults::standard().string(QStringLiteral("showExtension"), QStringLiteral("Show"));
    if (raw == u"Hide")
        return ShowExtension::Hide;
    if (raw == u"Finder")
        return ShowExtension::Finder;
    // Texts are compared exactly, so anything but "Hide" and "Finder" ends here: a stored "hide"
    // still shows extensions.
    return ShowExtension::Show;
}

bool showFolderExtension()
{
    return UserDefaults::standard().boolValue(QStringLiteral("showFolderExtension"), false);
}

bool containersInICloud()
{
    return UserDefaults::standard().boolValue(QStringLiteral("containersInICloud"), true);
}

double iconSize()
{
    return UserDefaults::standard().real(QStringLiteral("iconSize"), 0.0);
}

double fontSize()
{
    return UserDefaults::standard().real(QStringLiteral("fontSize"), 0.0);
}

QString homeDir()
{
    const QString path = UserDefaults::standard().string(QStringLiteral("homePath"));
    // An empty text counts as no setting.
    return path.isEmpty() ? QDir::homePath() : path;
}

Snapshot snapshot()
{
    // Filled by position: the order must stay that of the struct's members.
    return Snapshot {showExtension(), showFolderExtension(), iconSize()};
}

} // namespace FilePreferences
