/*
 * Looks up a newer version in an appcast feed. A check fetches the feed through the HTTP client,
 * newestAppcastRelease reduces its XML to the item with the highest version, and compareVersions,
 * which also picks that item, sets it against the running version. The outcome is reported by a
 * signal; a refused address or a missing client is reported before check returns, so connect the
 * signals before calling it.
 */
#include "platform/UpdateCheck.h"

#include "platform/LoadableModule.h"

#include <QPointer>
#include <QXmlStreamReader>

#ifndef ARVENZO_APPCAST_URL
// A definition from the build takes precedence. It must be a string literal, quotes included,
// because appcastURL hands it to QStringLiteral.
#define ARVENZO_APPCAST_URL ""
#endif

int compareVersions(const QString& left, const QString& right)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        if (left.at(i).isDigit() && right.at(j).isDigit()) {
            qsizetype iEnd = i;
            qsizetype jEnd = j;
            while (iEnd < left.size() && left.at(iEnd).isDigit())
                ++iEnd;
            while (jEnd < right.size() && right.at(jEnd).isDigit())
                ++jEnd;
            // Compare the numbers by value without converting: leading zeros off, then length, then digits.
            QStringView a = QStringView(left).mid(i, iEnd - i);
            QStringView b = QStringView(right).mid(j, jEnd - j);
            // The last digit stays, so "000" becomes "0" instead of nothing. Since zeros do not
            // count, 1.07 and 1.7 compare as 0.
            while (a.size() > 1 && a.front() == u'0')
                a = a.mid(1);
            while (b.size() > 1 && b.front() == u'0')
                b = b.mid(1);
            // Without leading zeros the longer run is the larger number: in 1.10 against 1.9, "10"
            // has two digits and "9" one. Nothing is converted, so a long build number cannot
            // overflow.
            if (a.size() != b.size())
                return a.size() < b.size() ? -1 : 1;
            if (const int order = a.compare(b); order != 0)
                return order < 0 ? -1 : 1;
            i = iEnd;
            j = jEnd;
            // Both positions now stand behind the numbers, perhaps at the end of a text, so the
            // single-character step below must not run.
            continue;
        }
        if (left.at(i) != right.at(j))
            return left.at(i) < right.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    // Everything compared so far was equal, and the text with characters left is above: 1.2.1 is
    // above 1.2, and so is 1.2.0.
    if (i < left.size())
        return 1;
    if (j < right.size())
        return -1;
    return 0;
}

std::optional<AppcastRelease> newestAppcastRelease(const QByteArray& feed)
{
    static const QString sparkle = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
    QXmlStreamReader xml(feed);
    std::optional<AppcastRelease> newest;
    std::optional<AppcastRelease> current;
    const auto httpsOnly = [](const QString& text) {
        const QUrl url(text.trimmed(), QUrl::StrictMode);
        return url.isValid() && url.scheme() == QLatin1String("https") ? url : QUrl();
    };
    // One pass over the feed: `current` gathers an item between its tags. Outside an item it is
    // empty, which keeps the channel's own title and link out.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == QLatin1String("item")) {
                current = AppcastRelease {};
            } else if (current && name == QLatin1String("title") && xml.namespaceUri().isEmpty()) {
                // readElementText moves on to the end tag and raises a reader error on a child
                // element, which makes the whole feed count as unreadable.
                current->title = xml.readElementText().trimmed();
            } else if (current && name == QLatin1String("link") && xml.namespaceUri().isEmpty()) {
                current->notesURL = httpsOnly(xml.readElementText());
            } else if (current && name == QLatin1String("releaseNotesLink") && xml.namespaceUri() == sparkle) {
                current->notesURL = httpsOnly(xml.readElementText());
            } else if (current && name == QLatin1String("shortVersionString") && xml.namespaceUri() == sparkle) {
                // Replaces a version taken earlier, while sparkle:version below only fills an
                // empty one, so the order of the two elements does not matter.
                current->version = xml.readElementText().trimmed();
            } else if (current && name == QLatin1String("version") && xml.namespaceUri() == sparkle
                && current->version.isEmpty()) {
                current->version = xml.readElementText().trimmed();
            } else if (current && name == QLatin1String("enclosure")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                if (attributes.hasAttribute(sparkle, QStringLiteral("shortVersionString")))
                    current->version = attributes.value(sparkle, QStringLiteral("shortVersionString")).toString();
                else if (current->version.isEmpty() && attributes.hasAttribute(sparkle, QStringLiteral("version")))
                    current->version = attributes.value(sparkle, QStringLiteral("version")).toString();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("item") && current) {
            // An item without a version is dropped. On equal versions the earlier item stays.
            if (!current->version.isEmpty() && (!newest || compareVersions(current->version, newest->version) > 0))
                newest = current;
            current.reset();
        }
    }
    // An error at the end, as in a truncated feed, also discards the items already read.
    if (xml.hasError())
        return std::nullopt;
    return newest;
}

QUrl UpdateCheck::appcastURL()
{
    return QUrl(QStringLiteral(ARVENZO_APPCAST_URL));
}

UpdateCheck::UpdateCheck(QObject* parent)
    : QObject(parent)
{
    if (NetworkServices* network = loadedModule<NetworkServices>())
        m_network = network->newHttpClient(NetworkServices::Proxy::system);
}

UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::check(const QUrl& url, const QString& runningVersion)
{
    // Over https, or from a feed on this machine (one a package installs); never in the clear.
    if (url.scheme() != QLatin1String("https") && !url.isLocalFile()) {
        emit failed(tr("Updates are only looked up over https."));
        return;
    }
    // A local feed needs the client as well, since it is read through the same call.
    if (!m_network) {
        emit failed(tr("The network could not be reached."));
        return;
    }
    // A feed of more than a few megabytes is not an appcast.
    m_network->get(url, 15000, 4 * 1024 * 1024,
        [self = QPointer<UpdateCheck>(this), runningVersion](const QByteArray& feed, const QString& error) {
            // The callback holds a QPointer, so a reply that comes after this object is destroyed
            // is dropped.
            if (!self)
                return;
            if (!error.isEmpty()) {
                emit self->failed(error);
                return;
            }
            const std::optional<AppcastRelease> release = newestAppcastRelease(feed);
            if (!release) {
                emit self->failed(tr("The update feed could not be read."));
                return;
            }
            if (compareVersions(release->version, runningVersion) > 0)
                emit self->updateAvailable(*release);
            else
                emit self->upToDate(runningVersion);
        });
}
