// The desktop's user-dirs.dirs file, where the document templates folder is named.
#include "FuzzSupport.h"

#include "model/operations/DocumentTemplates.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString home = QStringLiteral("/home/user");
    const std::optional<QString> folder = DocumentTemplates::folderInUserDirs(fuzzBytes(data, size), home);
    if (folder)
        fuzzCheck(folder->startsWith(u'/') && *folder == QDir::cleanPath(*folder),
            "the templates folder is an absolute, clean path");
    return 0;
}
