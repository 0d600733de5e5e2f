/*
 * Checks which destination URL a pasted or transferred item gets. Both functions under test return
 * a source and destination pair in which the destination joins the item's name to the target
 * folder. transferPairInto takes the name from the source itself, while pasteIntoFolder also looks
 * the source up in a record of former place and Trash place, and a match supplies the former name
 * instead. The tests run small tables of inputs through them, first with plain names, then with
 * names whose bytes do not survive careless decoding.
 */
#include "model/operations/PasteIntoFolder.h"

#include "model/devices/DevicePaths.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

namespace {

// Takes UTF-8 text, so names with other bytes are built through decodedFileName in the last test.
// A slash at the end of the path stays in the URL and marks a folder.
QUrl pastedFile(const char* path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

} // namespace

TEST(PasteIntoFolder, itemsCutToTheTrashGetTheirFormerNamesBackByTheirExactTrashURL)
{
    // Two items named Report.pdf were cut from different folders; the Trash renamed the second.
    const QList<QPair<QUrl, QUrl>> record = {
        {pastedFile("/home/ann/A/Report.pdf"), pastedFile("/home/ann/.local/share/Trash/files/Report.pdf")},
        {pastedFile("/home/ann/B/Report.pdf"), pastedFile("/home/ann/.local/share/Trash/files/Report 2.pdf")},
        {pastedFile("/home/ann/C/Notes"), pastedFile("/media/usb/.Trash-1000/files/Report 2.pdf")},
    };
    struct Case
    {
        QUrl pasted;
        QUrl expected;
    };
    // The first case equals the Trash place of the second pair, whose former place ends in
    // Report.pdf, so that name is used. The fourth shares its name with two Trash places but
    // equals neither URL, so it keeps "Report 2.pdf".
    const Case cases[] = {
        {pastedFile("/home/ann/.local/share/Trash/files/Report 2.pdf"), pastedFile("/srv/out/Report.pdf")},
        {pastedFile("/home/ann/.local/share/Trash/files/Report.pdf"), pastedFile("/srv/out/Report.pdf")},
        // Same last component, other Trash: its own pair, not the first one with that name.
        {pastedFile("/media/usb/.Trash-1000/files/Report 2.pdf"), pastedFile("/srv/out/Notes")},
        {pastedFile("/home/ann/Other/Report 2.pdf"), pastedFile("/srv/out/Report 2.pdf")},
        {pastedFile("/home/ann/Folder/"), pastedFile("/srv/out/Folder/")},
    };
    for (const Case& test : cases) {
        const auto [source, destination] = pasteIntoFolder(test.pasted, pastedFile("/srv/out"), record);
        // The source must come back untouched: the item still lies under its Trash name, and the
        // former name belongs in the destination alone.
        EXPECT_EQ(source, test.pasted);
        EXPECT_EQ(destination, test.expected) << test.pasted.toString().toStdString();
    }
}

TEST(PasteIntoFolder, transferPairsKeepTheNameAndTheFolderMark)
{
    // A folder given with or without its closing slash yields a single separator before the name.
    EXPECT_EQ(
        transferPairInto(pastedFile("/a/b.txt"), pastedFile("/dest/")).second, pastedFile("/dest/b.txt"));
    EXPECT_EQ(transferPairInto(pastedFile("/a/dir/"), pastedFile("/dest")).second, pastedFile("/dest/dir/"));
    const QUrl device(QStringLiteral("idevice://udid/DCIM/IMG_1.JPG"));
    EXPECT_EQ(transferPairInto(device, pastedFile("/dest")).second, pastedFile("/dest/IMG_1.JPG"));
}

// Names that are not UTF-8, and device names Qt's decoding changes, keep their bytes in the
// destination: a look-alike name is never made.
TEST(PasteIntoFolder, destinationsKeepEveryByteOfTheNameAndTheFolder)
{
    const QString deviceName = QStringLiteral("nm%") + QChar(0xFFFF);
    const QUrl deviceItem = *deviceEntryURL(QStringLiteral("udid"), QStringLiteral("/DCIM/") + deviceName);
    const QUrl deviceFolder = *deviceEntryURL(QStringLiteral("udid"), decodedFileName("/DCIM/caf\xc3\xa9"));
    const QUrl localFolder = localFileURL(decodedFileName("/srv/dossier\xe9"));
    const struct
    {
        QUrl source;
        QUrl folder;
        QByteArray expected; // the destination's path as bytes
    } cases[] = {
        {localFileURL(decodedFileName("/a/caf\xe9.txt")), localFolder, "/srv/dossier\xe9/caf\xe9.txt"},
        {localFileURL(decodedFileName("/a/dir\xff/")), localFolder, "/srv/dossier\xe9/dir\xff/"},
        {deviceItem, localFolder, "/srv/dossier\xe9/" + deviceName.toUtf8()},
        {localFileURL(decodedFileName("/a/100%41")), deviceFolder, "/DCIM/caf\xc3\xa9/100%41"},
        {deviceItem, deviceFolder, "/DCIM/caf\xc3\xa9/" + deviceName.toUtf8()},
    };
    // The percent case guards against decoding twice: "100%41" must not arrive as "100A".
    for (const auto& c : cases) {
        const QUrl destination = transferPairInto(c.source, c.folder).second;
        // Compared as bytes, because invalid UTF-8 names could look alike as text.
        const QByteArray path = destination.isLocalFile() ? encodedFileName(localFilePath(destination))
                                                          : devicePathOf(destination).toUtf8();
        EXPECT_EQ(path, c.expected) << c.source.toString().toStdString();
        // The destination lives where the folder does, so a device item put into a local folder
        // gets a local URL.
        EXPECT_EQ(destination.scheme(), c.folder.scheme());
    }
}
