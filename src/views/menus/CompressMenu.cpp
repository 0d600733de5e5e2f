#include "views/menus/CompressMenu.h"

#include "archives/ArchiveFormat.h"
#include "model/prefs/Preferences.h"
#include "operations/ArchiveCreation.h"
#include "views/menus/ValidatingMenu.h"

#include <QCoreApplication>

namespace CompressMenu {

QString compressTitle()
{
    return QCoreApplication::translate("CompressMenu", "Compress to %1")
        .arg(ArchiveFormats::displayName(Preferences::shared().lastCompressionFormat()));
}

ValidatingMenu* makeCompressToMenu(QWidget* parent)
{
    auto* menu = new ValidatingMenu(QCoreApplication::translate("CompressMenu", "Compress to"), parent);
    // Formats this build cannot write (a tar in a bare zlib stream) are not offered.
    for (ArchiveFormat format :
        {ArchiveFormat::zip, ArchiveFormat::sevenZ, ArchiveFormat::tar, ArchiveFormat::tarGz,
            ArchiveFormat::tarBz2, ArchiveFormat::tarXz, ArchiveFormat::tarLz4, ArchiveFormat::tarZlib}) {
        if (canCreateArchive(format))
            menu->addCommand(ArchiveFormats::displayName(format), QStringLiteral("compressTo:"),
                ArchiveFormats::rawValue(format));
    }
    return menu;
}

} // namespace CompressMenu
