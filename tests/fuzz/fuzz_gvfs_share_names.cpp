// The names of the folders gvfs's FUSE bridge shows for mounted shares ("smb-share:server=nas,
// share=media"): any folder there, or a share name a server gives, becomes such a name. One name a
// line.
#include "FuzzSupport.h"

#include "model/network/GvfsFolders.h"

namespace {

const QStringList shareSchemes {QStringLiteral("smb"), QStringLiteral("http"), QStringLiteral("https"),
    QStringLiteral("ftp"), QStringLiteral("sftp"), QStringLiteral("afp"), QStringLiteral("nfs")};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const QByteArray& line : fuzzFields(data, size, '\n').mid(0, 32)) {
        const QString name = QString::fromUtf8(line);
        const std::optional<QUrl> url = gvfsFolderShareURL(name);
        if (!url)
            continue;
        fuzzCheck(url->isValid() && !url->host().isEmpty(), "a share's address names a server");
        fuzzCheck(shareSchemes.contains(url->scheme()), "a share's address is of a kind that mounts");
        fuzzCheck(url->path().isEmpty() || url->path().startsWith(u'/'), "a share's path is absolute");
        fuzzCheck(url->scheme() != u"smb" || url->path().size() > 1, "an SMB address names its share");
        fuzzCheck(url->password().isEmpty(), "no password is made up");
        // The address is kept and mounted again as text: it reads back as itself.
        fuzzCheck(QUrl(url->toString(QUrl::FullyEncoded), QUrl::StrictMode) == *url,
            "a share's address reads back as itself");
    }
    return 0;
}
