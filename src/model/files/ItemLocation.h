#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QUrl>

#include <string>

// Where a file item is: a local file as the path of its folder and its name, the folder shared by
// every record of one folder read, and the QUrl made only when one is asked for; any other URL kept
// as it is. A large folder's records would otherwise each hold a URL and a path of their own.
// Converts to and compares with QUrl as the URL it stands for.
class ItemLocation
{
public:
    ItemLocation() = default;
    // A local file URL that the path alone gives back is kept as its path.
    ItemLocation(const QUrl& url); // NOLINT(google-explicit-constructor): stands in for a QUrl
    // The file `name` (no '/') in the folder whose path, ending with '/', is `folder`.
    static ItemLocation ofLocalFile(const QString& folder, const QString& name);

    QUrl toUrl() const;
    operator QUrl() const { return toUrl(); } // NOLINT(google-explicit-constructor)

    // Kept as a path: a local file whose URL is the path's.
    bool isLocalPath() const { return !m_name.isEmpty(); }
    // The local path (as localFilePath gives it), without making a URL for a local file.
    QString localPath() const;
    // The last component as the file system names it, for a local path; else the URL's file name.
    QString name() const { return isLocalPath() ? m_name : url().fileName(); }

    // The QUrl accessors the code asks of an item's URL.
    bool isEmpty() const { return !isLocalPath() && url().isEmpty(); }
    bool isValid() const { return isLocalPath() || url().isValid(); }
    bool isLocalFile() const { return isLocalPath() || url().isLocalFile(); }
    QString scheme() const { return isLocalPath() ? QStringLiteral("file") : url().scheme(); }
    QString fileName(QUrl::ComponentFormattingOptions options = QUrl::FullyDecoded) const;
    QString path(QUrl::ComponentFormattingOptions options = QUrl::FullyDecoded) const
    {
        return toUrl().path(options);
    }
    QString userName(QUrl::ComponentFormattingOptions options = QUrl::FullyDecoded) const
    {
        return isLocalPath() ? QString() : url().userName(options);
    }
    QString host(QUrl::ComponentFormattingOptions options = QUrl::FullyDecoded) const
    {
        return isLocalPath() ? QString() : url().host(options);
    }
    QString toString(QUrl::FormattingOptions options = QUrl::FormattingOptions(QUrl::PrettyDecoded)) const
    {
        return toUrl().toString(options);
    }
    std::string toStdString() const { return toUrl().toString().toStdString(); }
    QUrl adjusted(QUrl::FormattingOptions options) const { return toUrl().adjusted(options); }

    friend bool operator==(const ItemLocation& a, const ItemLocation& b);
    friend bool operator==(const ItemLocation& a, const QUrl& b) { return a == ItemLocation(b); }
    friend size_t qHash(const ItemLocation& location, size_t seed);

private:
    // A local path's folder (its path with the final '/'), or any other URL whole.
    struct Place : QSharedData
    {
        QString folder;
        QUrl url;
    };
    const QString& folder() const;
    const QUrl& url() const;

    // For a local path: the name, and the folder's place shared by its records; else an empty
    // name and the URL's place.
    QString m_name;
    QExplicitlySharedDataPointer<const Place> m_place;
};

size_t qHash(const ItemLocation& location, size_t seed = 0);
