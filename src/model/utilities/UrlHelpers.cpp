/*
 * Answers small questions about URLs, drag data and extended attributes, and holds two
 * notification names. A SystemError from a read is caught here and counts as "not a folder" or "no
 * icon". iconDescriptionFromJSON passes a symbol through isPlainSymbolName before returning it.
 */
#include "model/utilities/UrlHelpers.h"

#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "platform/SystemError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

bool isDirectoryResource(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    try {
        return statAttributes(localFilePath(url), false).isDirectory();
    } catch (const SystemError&) {
        return false;
    }
}

bool containsDeviceItems(const QMimeData* data)
{
    return data && data->hasFormat(QString::fromLatin1(Pasteboard::deviceURLType));
}

bool isPlainSymbolName(const QString& name)
{
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (QChar c : name) {
        // isLetterOrNumber accepts letters of every script, so the ASCII test is what narrows the
        // set.
        const bool ascii = c.unicode() < 128;
        if (!(ascii
                && (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_')
                    || c == QLatin1Char('-'))))
            return false;
    }
    return true;
}

std::optional<QString> iconDescriptionFromJSON(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = localFilePath(url);
    QStringList names;
    try {
        names = ExtendedAttributes::list(path, false);
    } catch (const SystemError&) {
        return std::nullopt;
    }
    // An attribute that cannot be read, is no JSON object or holds a value other than text is
    // passed over. The first well-formed one ends the search, even if it yields nothing.
    for (const QString& name : names) {
        if (!name.contains(QLatin1String("com.apple.icon")))
            continue;
        std::optional<QByteArray> value;
        try {
            value = ExtendedAttributes::get(path, name, false);
        } catch (const SystemError&) {
            continue;
        }
        if (!value)
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(*value);
        if (!document.isObject())
            continue;
        const QJsonObject object = document.object();
        // An empty object passes this test too and then ends the search with no icon.
        const bool allTexts
            = std::all_of(object.begin(), object.end(), [](const QJsonValue& v) { return v.isString(); });
        if (!allTexts)
            continue;
        // The symbol name picks an image by name: only a plain name is used, never a path or markup.
        if (object.contains(QLatin1String("sym"))) {
            // A refused symbol falls back to the emoji: "a/b" as "sym" beside an "emoji" entry
            // gives the emoji.
            const QString symbol = object.value(QLatin1String("sym")).toString();
            if (isPlainSymbolName(symbol))
                return symbol;
        }
        if (object.contains(QLatin1String("emoji")))
            return object.value(QLatin1String("emoji")).toString();
        return std::nullopt;
    }
    return std::nullopt;
}

const QString& openSettingsTreeTabNotification()
{
    static const QString name = QStringLiteral("arvenzo-open-settings-tree-tab");
    return name;
}

const QString& requestSearchResetNotification()
{
    static const QString name = QStringLiteral("arvenzo-request-search-reset");
    return name;
}
