#pragma once

#include <QList>
#include <QString>

#include <optional>

// The desktop's document templates: the files of the user's templates folder, each offered as a new
// document of its type.
struct DocumentTemplate
{
    QString path;
    // The file name without its extension ("Spreadsheet"), shown in the menus.
    QString title;
    // The extension, without the dot: the format of the documents made from it.
    QString format;

    friend bool operator==(const DocumentTemplate&, const DocumentTemplate&) = default;
};

namespace DocumentTemplates {

// The templates folder the user's XDG_TEMPLATES_DIR names (user-dirs.dirs), else ~/Templates; none
// when it is set to the home folder itself, which is how a desktop turns templates off.
std::optional<QString> folder();

// The templates of `folder`, sorted by name: visible regular files (links followed) with an
// extension, one per format (the first by name). Touches the file system: not on the interface thread.
QList<DocumentTemplate> list(const QString& folder);

// The template of that format in the templates folder. Touches the file system.
std::optional<QString> pathForFormat(const QString& format);

} // namespace DocumentTemplates
