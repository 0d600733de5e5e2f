#pragma once

#include <QIcon>
#include <QImage>
#include <QStringList>

#include <optional>

class FileItem;

// Icons of items from the desktop's icon theme, one shared icon per kind of item.
namespace FileIcons {

// The icon of a built item: a folder, an application, or its content type's icon. Any thread:
// the theme is looked up on the GUI thread when the icon is first drawn; each kind is made once.
QIcon iconFor(const FileItem& item);

// The icon theme's names for the item, most specific first. Any thread.
QStringList themeNames(const FileItem& item);
// The theme names of a folder's picture. Any thread.
QStringList folderNames();

// The item's icon drawn at `pixels` × `pixels`; none when the theme has none or the GUI thread does
// not answer in time. Any thread; off the GUI thread it waits for the GUI thread to draw it.
std::optional<QImage> imageFor(const FileItem& item, int pixels);

} // namespace FileIcons
