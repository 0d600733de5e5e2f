// The name width of an item in the list view, and the document-preview test.
#include "model/files/PreviewDocuments.h"
#include "model/files/FileItem.h"
#include "model/prefs/Preferences.h"
#include "platform/FileSystem.h"

#include "platform/Volumes.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>

namespace {

// The list view's font: the system font at the view's base size plus 12 points.
QFontMetricsF& metricsFor(double pointSize, bool bold)
{
    // Font metrics are not shared between threads; one cache per thread.
    thread_local std::map<std::pair<double, bool>, QFontMetricsF> cache;
    const auto key = std::make_pair(pointSize, bold);
    auto found = cache.find(key);
    if (found == cache.end()) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(pointSize);
        font.setWeight(bold ? QFont::Bold : QFont::Normal);
        found = cache.emplace(key, QFontMetricsF(font)).first;
    }
    return found->second;
}

} // namespace

double FileItem::textWidth(bool bold)
{
    if (intrinsicWidth)
        return *intrinsicWidth;
    const double pointSize = Preferences::shared().fontSize() + 12.0;
    intrinsicWidth = metricsFor(pointSize > 0 ? pointSize : 12.0, bold).horizontalAdvance(fileName);
    return *intrinsicWidth;
}

bool FileItem::needsQLPreview()
{
    if (!m_needsQLPreviewKnown)
        storeNeedsQLPreview(isPreviewableDocumentOnLocalVolume(url, contentType));
    return m_needsQLPreview;
}

void FileItem::storeNeedsQLPreview(bool value)
{
    m_needsQLPreview = value;
    m_needsQLPreviewKnown = true;
}

bool isPreviewDocumentMimeType(const QString& mimeType)
{
    static const QStringList exact {
        QStringLiteral("image/gif"),
        QStringLiteral("application/msword"),
        QStringLiteral("application/pdf"),
        QStringLiteral("application/vnd.ms-powerpoint"),
        QStringLiteral("application/rtf"),
        QStringLiteral("application/vnd.ms-excel"),
        QStringLiteral("application/vnd.apple.keynote"),
        QStringLiteral("application/vnd.apple.numbers"),
        QStringLiteral("application/vnd.apple.pages"),
    };
    return exact.contains(mimeType) || mimeType.contains(u"application/vnd.openxmlformats-officedocument.")
        || mimeType.contains(u"application/vnd.oasis.opendocument.");
}

bool isPreviewableDocumentOnLocalVolume(const QUrl& url, const std::optional<UniformType>& contentType)
{
    if (!contentType)
        return false;
    const QString mimeType = contentType->preferredMimeType();
    if (mimeType.isEmpty() || !isPreviewDocumentMimeType(mimeType))
        return false;
    // A volume that cannot be examined counts as local.
    return !Volumes::shared().isOnNetworkVolume(localFilePath(url));
}
