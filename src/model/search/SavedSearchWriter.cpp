/*
 * Builds a saved search as a property list in memory, then puts the bytes on disk in a separate
 * step. The query goes in twice, at the root and in RawQueryDict, and so does the scope, in
 * SearchScopes and in SearchCriteria, so a change to either must reach both places. Empty bytes
 * stand for a failed serialization, and the write step turns them away before it opens the target.
 */
#include "model/search/SavedSearchWriter.h"

#include "platform/AppIdentity.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QVariantMap>

QString savedSearchFolder()
{
    return AppIdentity::dataDirectory() + QStringLiteral("/Saved Searches");
}

QString withSavedSearchEnding(const QString& filePath)
{
    static const QString ending = QStringLiteral(".savedSearch");
    // The comparison heeds case: "Trip.savedSearch" stays, while "Trip.savedsearch" becomes
    // "Trip.savedsearch.savedSearch".
    return filePath.endsWith(ending) ? filePath : filePath + ending;
}

QByteArray savedSearchData(
    const QString& query, bool wholeComputer, const QString& folderPath, const QString& resolvedPath)
{
    // 'SCev' and 'SCcf' read as big-endian numbers.
    constexpr qint64 computerScope = 1396925814;
    constexpr qint64 folderScope = 1396925286;
    // The two scopes differ in shape: the computer is a bare string, a folder a list within the
    // list. The explicit QVariant makes that inner list a single element instead of the outer list
    // itself.
    const QVariantList scopes = wholeComputer ? QVariantList {QStringLiteral("kMDQueryScopeComputer")}
                                              : QVariantList {QVariant(QVariantList {resolvedPath})};
    const QVariantMap rawQueryDict {
        {QStringLiteral("FinderFilesOnly"), false},
        {QStringLiteral("RawQuery"), query},
        {QStringLiteral("SearchScopes"), scopes},
        {QStringLiteral("UserFilesOnly"), true},
    };
    const QVariantMap criteria {
        {QStringLiteral("CurrentFolderPath"), QVariantList {folderPath}},
        {QStringLiteral("FXCriteriaSlices"), QVariantList {}},
        {QStringLiteral("FXScope"), wholeComputer ? computerScope : folderScope},
        {QStringLiteral("FXScopeArrayOfPaths"), QVariantList {folderPath}},
    };
    const QVariantMap root {
        {QStringLiteral("CompatibleVersion"), qint64(1)},
        {QStringLiteral("RawQuery"), query},
        {QStringLiteral("RawQueryDict"), rawQueryDict},
        {QStringLiteral("SearchCriteria"), criteria},
        {QStringLiteral("SuggestedAttributes"), QVariantList {}},
    };
    return PropertyList::serialize(root, PropertyList::Format::Xml).value_or(QByteArray());
}

QString writeSavedSearch(const QString& filePath, const QByteArray& contents)
{
    if (contents.isEmpty())
        return QCoreApplication::translate("SavedSearchWriter", "The search could not be written.");
    QSaveFile file(filePath);
    // A failure at any step skips commit(), so the temporary file is discarded and a file already
    // at the path keeps its contents.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        return file.errorString();
    return {};
}
