// What a drop onto a folder does when the user holds no key, or Shift, Ctrl or both: within one file
// system a move, from another (a stick, a share) a copy, as on the Linux desktop.
#include "model/operations/DropRules.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "support/PrivateVolume.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include <sys/stat.h>

namespace {

std::optional<dev_t> deviceOf(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

TEST(DropDefault, movesWithinAFileSystemAndCopiesFromAnotherUnlessAKeySaysOtherwise)
{
    // The desktop's default until the user picks "Always moves".
    EXPECT_EQ(Preferences::shared().dropOperation(), 2);

    TempDir home;
    const QString downloads = home.mkdir("Downloads");
    const QString here = home.write("notes.txt", "here");
    PrivateVolume volume;
    ASSERT_TRUE(volume.isMounted());
    const QString there = volume.write("report.txt", "there");
    ASSERT_TRUE(deviceOf(there) && deviceOf(downloads));
    ASSERT_NE(*deviceOf(there), *deviceOf(downloads));

    States window;
    window.setCurrDir(
        DirItem::create({.path = downloads}), FolderFacts {.url = QUrl::fromLocalFile(downloads)});
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const struct
    {
        const char* what;
        QString source;
        Qt::KeyboardModifiers keys;
        qint64 setting;
        Qt::DropAction action;
    } cases[] = {
        {"same file system", here, {}, 2, Qt::MoveAction},
        {"another file system", there, {}, 2, Qt::CopyAction},
        {"Shift forces a move", there, Qt::ShiftModifier, 2, Qt::MoveAction},
        {"Ctrl forces a copy", here, Qt::ControlModifier, 2, Qt::CopyAction},
        {"Ctrl+Shift links", there, Qt::ControlModifier | Qt::ShiftModifier, 2, Qt::LinkAction},
        {"\"Always moves\" moves from another file system", there, {}, 1, Qt::MoveAction},
        {"\"Always moves\" still copies with Ctrl", here, Qt::ControlModifier, 1, Qt::CopyAction},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Preferences::shared().setDropOperation(c.setting);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(c.source)});
        const FileDropPlan plan = planFileDrop(&window, nullptr, &data, all, c.keys);
        EXPECT_EQ(plan.kind, FileDropPlan::ShownFolder);
        EXPECT_EQ(plan.action, c.action);
    }
    Preferences::shared().setDropOperation(2);
}

} // namespace
