#pragma once

#include "model/files/ItemDate.h"
#include "platform/FileSystem.h"
#include "platform/UniformType.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

// What the file system tells of one item, in the form the item record is built from. Read with
// statx without following a final symbolic link, so a link describes itself.
struct FileResourceValues
{
    std::optional<bool> isDirectory;
    std::optional<QString> localizedName;
    // Where it is not the content type's own.
    std::optional<QString> localizedTypeDescription;
    std::optional<qint64> totalFileSize;
    std::optional<bool> isAliasFile;
    std::optional<bool> isPackage;
    std::optional<bool> isHidden;
    std::optional<bool> isApplication;
    std::optional<bool> isSymbolicLink;
    std::optional<UniformType> contentType;
    std::optional<int> labelNumber;
    ItemDate creationDate;
    ItemDate addedToDirectoryDate;
    ItemDate contentModificationDate;
    ItemDate attributeModificationDate;
    ItemDate contentAccessDate;
    std::optional<bool> mayHaveExtendedAttributes;
    std::optional<QByteArray> generationIdentifier;
    std::optional<quint64> fileIdentifier;
};

// Reads the values of the item at `path`. Throws SystemError when the item cannot be examined (it
// vanished, no permission on its folder). Any thread; reads the parent's ".hidden" file.
FileResourceValues readFileResourceValues(const QString& path);

// The values from attributes already read, for an enumeration that reads a whole folder: of `name`
// in the folder whose path, with its last slash, is `prefix`. `listedInHiddenFile`: the folder's
// ".hidden" file names the item. Any thread; reads a ".desktop" file's header to tell an application.
FileResourceValues fileResourceValues(
    const QString& prefix, const QString& name, const FileAttributes& attributes, bool listedInHiddenFile);

// Whether a ".desktop" file's text (its start is enough) declares an application: "Type=Application"
// in its "[Desktop Entry]" group.
bool isApplicationDesktopEntry(const QByteArray& contents);

// The names a folder's ".hidden" file lists, one a line; empty when it has none. Any thread.
QSet<QString> hiddenNamesOfFolder(const QString& folderPath);

// The item's version fingerprint, "m<bits of the modification time since 2001>s<size>", which stands
// for the generation identifier the file system does not give.
QByteArray fileFingerprint(const std::optional<QDateTime>& modified, qint64 size);
