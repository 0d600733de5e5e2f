// "arvenzo:" and "arvenzoreveal:" URLs come from other programs, over D-Bus and the command line.
#include "FuzzSupport.h"

#include "model/utilities/SchemeURLs.h"
#include "platform/FileSystem.h"

#include <QUrl>

namespace {

// An absolute path without "." or ".." pieces and without NUL.
bool isStandardPath(const QString& path)
{
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return false;
    for (const QStringView piece : QStringView(path).split(u'/'))
        if (piece == u"." || piece == u"..")
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    // The scheme URL of a file of any name names that file again.
    const QString named = u'/' + text;
    if (isStandardPath(named) && !named.contains(QStringLiteral("//"))) {
        const std::optional<SchemeRequest> back = parseSchemeURL(schemeURL(localFileURL(named), openScheme));
        fuzzCheck(back.has_value(), "the scheme URL of a file parses");
        fuzzCheck(back->action == SchemeRequest::Action::NewWindow
                || encodedFileName(localFilePath(back->fileURL)) == encodedFileName(named),
            "the scheme URL of a file names it");
    }
    for (const QUrl::ParsingMode mode : {QUrl::TolerantMode, QUrl::StrictMode}) {
        const QUrl url(text, mode);
        if (const std::optional<QString> path = localPathOfURL(url))
            fuzzCheck(isStandardPath(*path), "a URL's local path is absolute and standard");
        const std::optional<SchemeRequest> request = parseSchemeURL(url);
        if (!request || request->action == SchemeRequest::Action::NewWindow)
            continue;
        fuzzCheck(request->fileURL.isLocalFile(), "a scheme request names a local file");
        const QString path = request->fileURL.toLocalFile();
        fuzzCheck(isStandardPath(path), "a scheme request's path is absolute and standard");
        // The scheme URL of the file asks for the same file again.
        const QString scheme = request->action == SchemeRequest::Action::Open ? openScheme : revealScheme;
        const std::optional<SchemeRequest> again = parseSchemeURL(schemeURL(request->fileURL, scheme));
        fuzzCheck(again.has_value(), "the scheme URL of a requested file parses");
        if (again->action != SchemeRequest::Action::NewWindow)
            fuzzCheck(again->fileURL == request->fileURL, "the scheme URL of a requested file names it");
    }
    return 0;
}
