#include "views/info/PermissionsView.h"
#include "model/files/FileItem.h"
#include "model/info/FilePermissions.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

FileItemPtr permissionsItem(const QString& path)
{
    return FileItem::fromLocalUrl(QUrl::fromLocalFile(path));
}

unsigned modeOf(const QString& path)
{
    return statAttributes(path, false).mode & 07777;
}

class PermissionsViewTest : public ::testing::Test
{
protected:
    void SetUp() override { keyWindowStates() = &states; }
    void TearDown() override { keyWindowStates() = nullptr; }

    // Shows the section for `paths` and waits for its first load.
    std::unique_ptr<PermissionsView> showFor(const QStringList& paths)
    {
        auto view = std::make_unique<PermissionsView>(&states);
        bool loaded = false;
        QObject::connect(view.get(), &PermissionsView::loaded, [&loaded] { loaded = true; });
        QList<FileItemPtr> items;
        for (const QString& path : paths)
            items << permissionsItem(path);
        view->setExpanded(true);
        view->setFiles(items);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return loaded; }));
        return view;
    }

    TempDir temp;
    States states;
};

TEST_F(PermissionsViewTest, bitsOfSeveralItemsShowMixedAndAClickSetsThemOnTheModeEachItemHasNow)
{
    const QString a = temp.write("a.txt", "a");
    const QString b = temp.write("b.txt", "b");
    ::chmod(encodedFileName(a).constData(), 0644);
    ::chmod(encodedFileName(b).constData(), 0600);
    auto view = showFor({a, b});
    EXPECT_EQ(view->perFilePermissions(), (QList<int> {0644, 0600}));
    EXPECT_EQ(view->bitBox(0400)->checkState(), Qt::Checked);
    EXPECT_EQ(view->bitBox(0200)->checkState(), Qt::Checked);
    EXPECT_EQ(view->bitBox(0100)->checkState(), Qt::Unchecked);
    EXPECT_EQ(view->bitBox(040)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(view->bitBox(04)->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(view->owner().isEmpty());

    // Group read for both: the first has it already, the second becomes 640; one undo step.
    view->bitBox(040)->click();
    EXPECT_EQ(modeOf(a), 0644u);
    EXPECT_EQ(modeOf(b), 0640u);
    ASSERT_TRUE(states.undoManager.canUndo());
    states.undoManager.undo();
    EXPECT_EQ(modeOf(b), 0600u);
    EXPECT_EQ(modeOf(a), 0644u);

    // Another program gives the first group write after the load; owner execute keeps that change.
    view->reload();
    ASSERT_TRUE(waitUntil([&] { return view->perFilePermissions() == QList<int> {0644, 0600}; }));
    ::chmod(encodedFileName(a).constData(), 0664);
    view->bitBox(0100)->click();
    EXPECT_EQ(modeOf(a), 0764u);
    EXPECT_EQ(modeOf(b), 0700u);

    // An item that went away: its bits are unknown and every bit checkbox is off and disabled.
    QFile::remove(b);
    view->bitBox(0100)->click();
    EXPECT_TRUE(view->permissionsUnavailable());
    for (unsigned bit : {0400u, 040u, 01u}) {
        EXPECT_FALSE(view->bitBox(bit)->isEnabled());
        EXPECT_EQ(view->bitBox(bit)->checkState(), Qt::Unchecked);
    }
}

// The owner and group of several items: the name they share in bold, else "Mixed" with the names.
TEST_F(PermissionsViewTest, ownersAndGroupsOfSeveralItemsShowTheSharedNameOrMixed)
{
    const QString mine = temp.write("mine.txt", "a");
    const QString same = temp.write("same.txt", "b");
    const QString theirs = temp.write("theirs.txt", "c");
    // An id no account has reads as its number.
    ASSERT_EQ(::chown(encodedFileName(theirs).constData(), 65534, 54321), 0)
        << "giving a file away needs CAP_CHOWN: the tests run as root";
    const struct stat own = [&] {
        struct stat s
        {
        };
        ::stat(encodedFileName(mine).constData(), &s);
        return s;
    }();
    const QString me = *accountName(own.st_uid);
    const QString myGroup = *groupName(own.st_gid);
    const QString nobody = accountName(65534).value_or(QStringLiteral("65534"));
    const struct
    {
        const char* what;
        QStringList paths;
        QString owner;
        QString group;
        QString ownerText;
        QString groupText;
    } cases[] = {
        {"shared", {mine, same}, me, myGroup, "Owner: <b>" + me + "</b>", "Group: <b>" + myGroup + "</b>"},
        {"mixed", {mine, same, theirs}, QString(), QString(),
            "Owner: <i>Mixed</i> (" + me + ", " + nobody + ")",
            "Group: <i>Mixed</i> (" + myGroup + ", 54321)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto view = showFor(c.paths);
        EXPECT_EQ(view->owner(), c.owner);
        EXPECT_EQ(view->group(), c.group);
        EXPECT_EQ(view->ownerLabel()->text(), c.ownerText);
        EXPECT_EQ(view->groupLabel()->text(), c.groupText);
        EXPECT_TRUE(view->ownerLabel()->isVisible());
    }
}

TEST_F(PermissionsViewTest, aHiddenChangeThatFailsShowsTheItemsRealStateAtOnce)
{
    const QString file = temp.write("plan.txt", "x");
    const QString dotFile = temp.write(".profile", "x");
    auto view = showFor({file});
    ASSERT_TRUE(view->hiddenBox()->isEnabled());
    EXPECT_EQ(view->hiddenBox()->checkState(), Qt::Unchecked);

    // Hiding writes the folder's ".hidden" list; a folder in its place refuses the write.
    temp.mkdir(".hidden");
    view->hiddenBox()->click();
    EXPECT_EQ(view->hiddenBox()->checkState(), Qt::Unchecked);
    EXPECT_FALSE(states.undoManager.canUndo());
    spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_EQ(view->hiddenBox()->checkState(), Qt::Unchecked);
    QDir(temp.filePath(".hidden")).removeRecursively();

    // A working change shows and is undone.
    view->hiddenBox()->click();
    EXPECT_TRUE(QFile::exists(temp.filePath(".hidden")));
    ASSERT_TRUE(waitUntil([&] { return view->hiddenBox()->checkState() == Qt::Checked; }));
    EXPECT_TRUE(states.undoManager.canUndo());

    // A dot name is hidden by its name: nothing to switch.
    auto dotted = showFor({dotFile, file});
    EXPECT_FALSE(dotted->hiddenBox()->isEnabled());
}

} // namespace
