#pragma once

#include "model/archives/ArchiveFormat.h"

#include <QList>
#include <QString>

class QAction;
class QWidget;
class ValidatingMenu;

// The compress items every file view shares: "Compress to <format>" with the remembered format, and
// the "Compress to" submenu, whose entries remember their format and compress in it.
namespace CompressMenu {

QString compressTitle();
// A format's title for the items: one file is compressed as a single stream, so a tar format's
// ".TAR" stage is left out (".GZ"); a folder or several items keep it (".TAR.GZ").
QString formatTitle(const QString& displayName, bool singleFile);

// The formats "Compress to" offers, in menu order: those this build can write.
QList<ArchiveFormat> offeredFormats();
// The offered formats that are also offered with a password, and their menu title ("Protected .ZIP").
// Whether 7-Zip is installed is the answer of the last look-up, made again in the background.
QList<ArchiveFormat> protectedFormats();
QString protectedTitle(ArchiveFormat format);

ValidatingMenu* makeCompressToMenu(QWidget* parent);

// Looks up in the background the programs the protected formats need, so that the first menu finds
// the answer ready. Main thread.
void lookUpToolsInBackground();

// Adds both items to `menu` (object names "compress" and "compressTo"); the title follows the
// remembered format and the submenu is enabled with the compress item, each time the menu opens.
// Commands start at `responderStart` (the focus widget when none). Gives the compress item.
QAction* addCompressItems(ValidatingMenu& menu, QWidget* responderStart = nullptr);

// The tag the file views' validation knows the submenu's item by.
constexpr int compressToTag = 6;

} // namespace CompressMenu
