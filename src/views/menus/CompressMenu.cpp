#include "views/menus/CompressMenu.h"

#include "model/archives/ArchiveFormat.h"
#include "model/archives/SevenZipCommand.h"
#include "model/prefs/Preferences.h"
#include "model/operations/ArchiveCreation.h"
#include "platform/DispatchQueue.h"
#include "platform/ThemeIcons.h"
#include "views/menus/ValidatingMenu.h"

#include <QCoreApplication>

#include <atomic>

namespace {

// Whether the 7-Zip command is installed, as last looked up: the look-up walks the search path, so
// menus take the last answer and look again in the background. Only a menu built before the first
// answer came back looks it up itself.
std::atomic<int> sevenZipKnown {-1};
std::atomic<bool> sevenZipLookingUp {false};

void lookUpSevenZip()
{
    sevenZipKnown = SevenZipCommand::programPath().isEmpty() ? 0 : 1;
}

void lookUpSevenZipInBackground()
{
    if (sevenZipLookingUp.exchange(true))
        return;
    DispatchQueue::global().async([] {
        lookUpSevenZip();
        sevenZipLookingUp = false;
    });
}

bool sevenZipInstalled()
{
    if (sevenZipKnown.load() < 0)
        lookUpSevenZip();
    lookUpSevenZipInBackground();
    return sevenZipKnown.load() == 1;
}

} // namespace

namespace CompressMenu {

void lookUpToolsInBackground()
{
    lookUpSevenZipInBackground();
}

QString compressTitle()
{
    return QCoreApplication::translate("CompressMenu", "Compress to %1")
        .arg(ArchiveFormats::displayName(Preferences::shared().lastCompressionFormat()));
}

QString formatTitle(const QString& displayName, bool singleFile)
{
    QString title = displayName;
    if (singleFile)
        return title.remove(QLatin1String("(.TAR)"));
    return title.replace(QLatin1String("(.TAR)"), QLatin1String(".TAR"));
}

QList<ArchiveFormat> offeredFormats()
{
    // Formats this build cannot write are not offered.
    QList<ArchiveFormat> formats;
    for (ArchiveFormat format :
        {ArchiveFormat::zip, ArchiveFormat::sevenZ, ArchiveFormat::tar, ArchiveFormat::tarGz,
            ArchiveFormat::tarBz2, ArchiveFormat::tarXz, ArchiveFormat::tarLz4, ArchiveFormat::tarZlib}) {
        if (canCreateArchive(format))
            formats.append(format);
    }
    return formats;
}

QList<ArchiveFormat> protectedFormats()
{
    // Of the offered formats, those written with a password: zip (AES-256), and 7z where the 7-Zip
    // command that encrypts it is installed.
    QList<ArchiveFormat> formats;
    for (ArchiveFormat format : offeredFormats()) {
        if (canProtectArchive(format) && (format != ArchiveFormat::sevenZ || sevenZipInstalled()))
            formats.append(format);
    }
    return formats;
}

QString protectedTitle(ArchiveFormat format)
{
    return QCoreApplication::translate("CompressMenu", "Protected %1")
        .arg(ArchiveFormats::displayName(format));
}

ValidatingMenu* makeCompressToMenu(QWidget* parent)
{
    auto* menu = new ValidatingMenu(QCoreApplication::translate("CompressMenu", "Compress to"), parent);
    for (ArchiveFormat format : offeredFormats())
        menu->addCommand(
            ArchiveFormats::displayName(format), Command::compressTo, ArchiveFormats::rawValue(format));
    menu->addSeparator();
    for (ArchiveFormat format : protectedFormats())
        menu->addCommand(protectedTitle(format), Command::pwdCompressTo, ArchiveFormats::rawValue(format));
    return menu;
}

QAction* addCompressItems(ValidatingMenu& menu, QWidget* responderStart)
{
    QAction* compress = menu.addCommand(compressTitle(), Command::compress);
    compress->setObjectName(QStringLiteral("compress"));
    compress->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("doc.zipper"))));
    ValidatingMenu* formats = makeCompressToMenu(&menu);
    formats->setResponderStart(responderStart);
    QAction* holder = menu.addMenu(formats);
    holder->setData(compressToTag);
    holder->setObjectName(QStringLiteral("compressTo"));
    // Connected after the menu's own validation, which has just enabled or disabled the compress item.
    QObject::connect(&menu, &QMenu::aboutToShow, compress, [compress, holder] {
        compress->setText(compressTitle());
        holder->setEnabled(compress->isEnabled());
    });
    return compress;
}

} // namespace CompressMenu
