#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What other starts, other programs and the command line ask of the running application. Every
// request ends in one handler in the running process, which tests the items on the file system and
// opens the windows.

struct AppRequest
{
    enum class Kind {
        Open, // folders and archives only
        Reveal, // any item, shown selected in its folder
        Show, // a folder or archive is opened, any other item revealed (a path on the command line)
        NewWindow, // a window at the default folder
        Properties, // any item, shown selected in its folder with the info panel open
    };
    Kind kind = Kind::NewWindow;
    // Absolute paths or file URLs, as received.
    QStringList items;

    bool operator==(const AppRequest&) const = default;
};

// What a start's command line asks for: folders, "--new-window", "--reveal PATH", "--open PATH",
// "arvenzo:" and "arvenzoreveal:" URLs and file URLs, with relative paths made absolute against
// `workingDirectory`. "--service" marks a start by the bus (no window of its own). Parsed on Qt Core
// alone (CommandLine.cpp), as the launcher does it before any window library is loaded.
struct CommandLineRequests
{
    QList<AppRequest> requests;
    bool startedByBus = false;
    bool showHelp = false;
    QString error; // set when the arguments cannot be understood; nothing is then requested
};
CommandLineRequests parseCommandLine(const QStringList& arguments, const QString& workingDirectory);
QString commandLineHelp();
// The arguments as main received them and the working folder, each path's bytes kept through the
// file-name road (QCoreApplication::arguments and QDir::currentPath write U+FFFD for a byte that is
// not UTF-8, which names a look-alike). Call after the application object took its own arguments.
QStringList commandLineArguments(int argc, char** argv);
QString workingFolder();

// One window the application opens for a request.
struct WindowTarget
{
    bool defaultFolder = false; // a new window where new windows open
    QString folder; // a folder or an archive (resolved, absolute)
    QStringList selection; // items of `folder` to select
    bool showInfo = false; // the window opens its info panel

    bool operator==(const WindowTarget&) const = default;
};

// The outcome of testing a request's items: the windows to open, and the items that could not be.
struct ResolvedRequest
{
    QList<WindowTarget> targets;
    QString errorName; // a D-Bus error name; empty when every item was taken
    QString errorMessage;
};

// Requests name at most this many folders: one window per folder.
inline constexpr int maximumWindowsPerRequest = 20;
// A request lists at most this many items.
inline constexpr int maximumItemsPerRequest = 10000;

namespace AppErrors {
inline constexpr const char* invalidArgument = "com.quenlith.arvenzo_pro.Error.InvalidArgument";
inline constexpr const char* notFound = "com.quenlith.arvenzo_pro.Error.NotFound";
inline constexpr const char* notFolderOrArchive = "com.quenlith.arvenzo_pro.Error.NotFolderOrArchive";
inline constexpr const char* notResponding = "com.quenlith.arvenzo_pro.Error.VolumeNotResponding";
inline constexpr const char* tooMany = "com.quenlith.arvenzo_pro.Error.TooManyItems";
} // namespace AppErrors

// Tests every item: symbolic links resolved, the volume asked whether it answers first, folders
// told by the file system (never by a trailing "/"). Duplicates count once; reveals in one folder
// share a window. May block on the file system: never call it on the interface thread.
ResolvedRequest resolveRequest(const AppRequest& request);
