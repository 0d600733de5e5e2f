#pragma once

#include <QIcon>

class FileItem;

// Icons of items from the desktop's icon theme, one shared icon per kind of item.
namespace FileIcons {

// The icon of a built item: a folder, an application, or its content type's icon. Any thread;
// each kind is looked up in the theme once.
QIcon iconFor(const FileItem& item);

} // namespace FileIcons
