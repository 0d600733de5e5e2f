/*
 * Checks where a pasted item lands inside a folder. Each call yields a pair of source and
 * destination: the source comes back unchanged, and the destination is the folder joined with a
 * name. If the record holds a pair whose trashed URL equals the pasted one, the name comes from
 * that pair's former URL, otherwise from the pasted item itself.
 */
#include "operations/PasteIntoFolder.h"

#include <gtest/gtest.h>

namespace {

QUrl file(const char* path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

} // namespace

TEST(PasteIntoFolder, itemsCutToTheTrashGetTheirFormerNamesBackByTheirExactTrashURL)
{
    // Two items named Report.pdf were cut from different folders; the Trash renamed the second.
    const QList<QPair<QUrl, QUrl>> record = {
        {file("/home/ann/A/Report.pdf"), file("/home/ann/.local/share/Trash/files/Report.pdf")},
        {file("/home/ann/B/Report.pdf"), file("/home/ann/.local/share/Trash/files/Report 2.pdf")},
        {file("/home/ann/C/Notes"), file("/media/usb/.Trash-1000/files/Report 2.pdf")},
    };
    struct Case
    {
        QUrl pasted;
        QUrl expected;
    };
    const Case cases[] = {
        {file("/home/ann/.local/share/Trash/files/Report 2.pdf"), file("/srv/out/Report.pdf")},
        {file("/home/ann/.local/share/Trash/files/Report.pdf"), file("/srv/out/Report.pdf")},
        // Same last component, other Trash: its own pair, not the first one with that name.
        {file("/media/usb/.Trash-1000/files/Report 2.pdf"), file("/srv/out/Notes")},
        {file("/home/ann/Other/Report 2.pdf"), file("/srv/out/Report 2.pdf")},
        {file("/home/ann/Folder/"), file("/srv/out/Folder/")},
    };
    for (const Case& test : cases) {
        const auto [source, destination] = pasteIntoFolder(test.pasted, file("/srv/out"), record);
        EXPECT_EQ(source, test.pasted);
        EXPECT_EQ(destination, test.expected) << test.pasted.toString().toStdString();
    }
}

TEST(PasteIntoFolder, transferPairsKeepTheNameAndTheFolderMark)
{
    // A slash at the end of the target must not double up, while one at the end of the source
    // marks a folder and has to survive: /a/dir/ into /dest gives /dest/dir/.
    EXPECT_EQ(transferPairInto(file("/a/b.txt"), file("/dest/")).second, file("/dest/b.txt"));
    EXPECT_EQ(transferPairInto(file("/a/dir/"), file("/dest")).second, file("/dest/dir/"));
    // A device URL also lands as a local file, under its last path component.
    const QUrl device(QStringLiteral("idevice://udid/DCIM/IMG_1.JPG"));
    EXPECT_EQ(transferPairInto(device, file("/dest")).second, file("/dest/IMG_1.JPG"));
}
