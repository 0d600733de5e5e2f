#include "platform/ConfinedFolder.h"

#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

void writeAll(const ConfinedFolder::PendingFile& file, const QByteArray& data)
{
    ASSERT_EQ(::write(file.fd.get(), data.constData(), size_t(data.size())), data.size());
}

QStringList allNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// In a folder that writes in place a new file carries its name from the start and a discarded one
// leaves nothing; a name already taken keeps its item until the new one is complete; without in-place
// writes every file waits under a hidden name.
TEST(ConfinedFolder, inPlaceWritesUseTheNameOnlyWhenItIsFree)
{
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace);
        TempDir dir;
        ConfinedFolder folder(dir.path());
        folder.setWritesInPlace(inPlace);

        ConfinedFolder::PendingFile fresh = folder.createPendingFile("docs/a.txt");
        EXPECT_EQ(fresh.inPlace, inPlace);
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QStringLiteral("docs/a.txt"))), inPlace);
        writeAll(fresh, "a");
        folder.placeFile(fresh, 0644, std::nullopt);
        EXPECT_EQ(fileContents(dir.filePath(QStringLiteral("docs/a.txt"))), "a");

        ConfinedFolder::PendingFile failed = folder.createPendingFile("docs/b.txt");
        writeAll(failed, "half");
        folder.discardFile(failed);
        EXPECT_EQ(allNames(dir.filePath(QStringLiteral("docs"))), QStringList {"a.txt"});

        ConfinedFolder::PendingFile again = folder.createPendingFile("docs/a.txt");
        EXPECT_FALSE(again.inPlace);
        writeAll(again, "second");
        EXPECT_EQ(fileContents(dir.filePath(QStringLiteral("docs/a.txt"))), "a");
        folder.placeFile(again, 0644, std::nullopt);
        EXPECT_EQ(fileContents(dir.filePath(QStringLiteral("docs/a.txt"))), "second");
        EXPECT_EQ(allNames(dir.filePath(QStringLiteral("docs"))), QStringList {"a.txt"});
        folder.finishFolders();
    }
}
