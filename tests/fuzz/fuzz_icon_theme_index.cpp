// Icon themes' index.theme files: a theme can come from anywhere and be installed in the user's own
// icon folder. The input is the index of a theme ("fuzzed") and of the theme it may inherit
// ("parent"), whose folders by the common names hold a few icons; they are looked up at the sizes
// and scales the views ask for.
#include "FuzzSupport.h"

#include "platform/ThemeIconFiles.h"

#include <QFileInfo>

namespace {

const QStringList iconFolders {QStringLiteral("16x16/apps"), QStringLiteral("48x48/apps"),
    QStringLiteral("scalable/apps"), QStringLiteral("256x256@2/places"), QStringLiteral("places/32")};

} // namespace

// Themes are read once per process and search path, and kept.
extern "C" bool fuzzKeepsMemory()
{
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each input gets search paths of its own, so that its themes are read afresh.
    static int serial = 0;
    const QString root = fuzzFolder(QStringLiteral("icons")) + u'/' + QString::number(++serial);
    const QByteArray index = fuzzBytes(data, size);
    for (const QString& theme : {QStringLiteral("fuzzed"), QStringLiteral("parent")}) {
        fuzzWriteFile(root + u'/' + theme + QStringLiteral("/index.theme"), index);
        for (const QString& folder : iconFolders) {
            const QString prefix = root + u'/' + theme + u'/' + folder;
            fuzzWriteFile(prefix + QStringLiteral("/folder.png"), QByteArray());
            fuzzWriteFile(prefix + QStringLiteral("/text-x.svg"), QByteArray());
        }
    }
    const ThemeIconFiles::Setup setup {QStringLiteral("fuzzed"), QStringLiteral("parent"), {root}};
    for (const int points : {1, 16, 48, 512}) {
        for (const int scale : {1, 2, 3}) {
            const QString file = ThemeIconFiles::find(
                setup, {QStringLiteral("text-x-generic"), QStringLiteral("folder")}, points, scale);
            if (file.isEmpty())
                continue;
            fuzzCheck(file.startsWith(root + u'/'), "an icon is found inside the themes");
            fuzzCheck(!file.split(u'/').contains(QStringLiteral("..")), "an icon's path does not lead out");
            fuzzCheck(QFileInfo(file).isFile(), "an icon found is a file");
        }
    }
    return 0;
}
