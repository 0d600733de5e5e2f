#include "model/files/ItemLocation.h"

#include "platform/FileSystem.h"

#include <QHash>

#include <algorithm>

namespace {

// A byte that is no UTF-8, as a name's text keeps it: its URL is percent-encoded.
bool hasKeptByte(const QString& text)
{
    return std::any_of(
        text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; });
}

} // namespace

ItemLocation::ItemLocation(const QUrl& url)
{
    if (url.isLocalFile() && url.host().isEmpty() && !url.hasQuery() && !url.hasFragment() && url.port() == -1
        && url.userInfo().isEmpty()) {
        const QString path = localFilePath(url);
        const qsizetype slash = path.lastIndexOf(u'/');
        if (path.startsWith(u'/') && slash >= 0 && slash + 1 < path.size()) {
            // Kept as a path only when the path gives back the same URL.
            ItemLocation local = ofLocalFile(path.left(slash + 1), path.mid(slash + 1));
            if (local.toUrl() == url) {
                *this = std::move(local);
                return;
            }
        }
    }
    if (!url.isEmpty()) {
        auto* place = new Place;
        place->url = url;
        m_place = place;
    }
}

ItemLocation ItemLocation::ofLocalFile(const QString& folder, const QString& name)
{
    // The records of one folder are made one after another on each thread: the last folder's
    // place is kept for the next.
    thread_local QExplicitlySharedDataPointer<const Place> last;
    if (!last || last->folder != folder) {
        auto* place = new Place;
        place->folder = folder;
        last = place;
    }
    ItemLocation location;
    location.m_name = name;
    location.m_place = last;
    return location;
}

const QString& ItemLocation::folder() const
{
    static const QString none;
    return m_place ? m_place->folder : none;
}

const QUrl& ItemLocation::url() const
{
    static const QUrl none;
    return m_place ? m_place->url : none;
}

QUrl ItemLocation::toUrl() const
{
    return isLocalPath() ? localFileURL(folder() + m_name) : url();
}

QString ItemLocation::localPath() const
{
    return isLocalPath() ? folder() + m_name : localFilePath(url());
}

QString ItemLocation::fileName(QUrl::ComponentFormattingOptions options) const
{
    if (isLocalPath() && options == QUrl::FullyDecoded && !hasKeptByte(m_name))
        return m_name;
    return toUrl().fileName(options);
}

bool operator==(const ItemLocation& a, const ItemLocation& b)
{
    // A local file URL is kept as a path exactly when its path gives it back: a path and a URL
    // never stand for the same location.
    if (a.isLocalPath() != b.isLocalPath())
        return false;
    if (a.isLocalPath())
        return a.m_name == b.m_name && (a.m_place == b.m_place || a.folder() == b.folder());
    return a.m_place == b.m_place || a.url() == b.url();
}

size_t qHash(const ItemLocation& location, size_t seed)
{
    if (location.isLocalPath())
        return qHash(location.m_name, qHash(location.folder(), seed));
    return qHash(location.url(), seed);
}
