#include "model/prefs/FolderSettings.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/prefs/UndoAction.h"
#include "platform/DispatchQueue.h"

#include <QPointer>

namespace {

std::function<void()>& relaunchQuestion()
{
    static std::function<void()> ask;
    return ask;
}

} // namespace

void setFolderSettingRelaunchQuestion(std::function<void()> ask)
{
    relaunchQuestion() = std::move(ask);
}

void storeFolderSetting(States* window, const QString& path, bool home)
{
    const Preferences& preferences = Preferences::shared();
    const QString old = home ? preferences.homePath() : preferences.defaultPath();
    if (old == path)
        return;
    DispatchQueue::main().async([path, home] {
        if (home)
            Preferences::shared().setHomePath(path);
        else
            Preferences::shared().setDefaultPath(path);
    });
    auto undo = UndoAction::create(undoActionName(home ? "Set Home Folder" : "Set Default Folder"), window);
    // Nothing is left to act for once the window is gone with its undo stack.
    undo->action = [window = QPointer<States>(window), old, home] {
        if (window)
            storeFolderSetting(window, old, home);
    };
    // Asked once the setting is stored, so that a relaunch starts with it.
    if (home) {
        DispatchQueue::main().async([] {
            if (relaunchQuestion())
                relaunchQuestion()();
        });
    }
}
