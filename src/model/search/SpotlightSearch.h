#pragma once

#include "model/dirs/DirItem.h"
#include "model/files/TaskHandle.h"
#include "model/search/MetadataQuery.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class FileEventStream;
class QTimer;
class States;
struct FileEventBatch;

// The window's indexed search: the query behind the recent files, the colour tags, the text tags and
// the ratings. A query runs off the interface thread over its scopes; its matches arrive in batches,
// each rebuilding `result` and stepping `updater`. Starting a query stops the one running. Main
// thread. When a query has gone through its scopes it keeps its results up to date from the file
// events of the folders it went through (the recent files from the desktop's list of them).
class SpotlightSearch : public QObject
{
    Q_OBJECT

public:
    explicit SpotlightSearch(QObject* parent = nullptr);
    ~SpotlightSearch() override;

    // The files found so far, in the order they were found.
    const QList<QUrl>& result() const { return m_result; }
    // Steps whenever `result` was rebuilt, and once more when the query has gone through its scopes.
    // Later changes of the files step it again.
    int updater() const { return m_updater; }
    bool isGathering() const { return m_task.has_value(); }
    // True from the start of a query text until its first results, or its end, are in `result`.
    bool isSearching() const { return m_isSearching; }
    // Why the last query text found nothing without looking: it could not be understood. Empty
    // otherwise.
    const QString& failure() const { return m_failure; }
    // Whether the query went through more folders than can be watched for changes: its results are
    // then brought up to date by searching again now and then.
    bool isWatchLimited() const { return m_watchLimited; }
    // Whether changes of the files found are followed now.
    bool isLive() const { return m_events != nullptr; }
    // Waits until the folders to follow are watched; for tests.
    void waitUntilWatching();

    // Files used within the last `Preferences::recentDays` days whose contents changed within them too,
    // most recently used first.
    void recentQuery();
    // Items with colour tag `number` (1 to 7), whatever language the tag is named in.
    void tagQuery(int number);
    // Items rated `stars` (1 to 5).
    void ratingQuery(int stars);
    // Items carrying the plain tag `name`.
    void textTagQuery(const QString& name);
    // A query in the metadata query language over `scopeUrl`, or over the scope `scopeConstant` names
    // ("kMDQueryScopeHome", "kMDQueryScopeComputer", ...). A text that is not understood ends the
    // running query, empties the results and says why in `failure`.
    void rawQuery(
        const QString& text, const QUrl& scopeUrl, const std::optional<QString>& scopeConstant = {});
    // The name search: items below `folder` (hidden ones and links included) whose names contain
    // every term, whatever their case; none is a wildcard. `wholeComputer` walks "/" and every other
    // local volume instead; a device location ("idevice://UDID/path") is walked on the device. The results
    // are a snapshot: nothing follows the files afterwards.
    void nameSearch(const QStringList& terms, const QUrl& folder, bool wholeComputer = false);
    // The attributes of the device entries among the results, as the device's file service gave
    // them: a device has no file to read them from again.
    const QHash<QUrl, QMap<QString, QString>>& deviceAttributes() const { return m_deviceAttributes; }
    // The same for the terms of `text`.
    void nameQuery(const QString& text, const QUrl& folder);
    void stopQuery();
    // Stops the running query and empties the results: a search with nothing to look for yet.
    void clear();
    // Ends the running query and empties the results because of `why`, which `failure` then holds.
    void fail(const QString& why);

    // The folders searched by queries of the whole computer; by default "/" and the other local
    // volumes.
    void setComputerScopes(const QStringList& scopes) { m_computerScopes = scopes; }
    QStringList computerScopes() const;

    // The predicates of the query starts.
    static QueryNode recentPredicate(const QDateTime& now, qint64 days);
    static QueryNode tagPredicate(int number);
    static QueryNode ratingPredicate(int stars);
    static QueryNode textTagPredicate(const QString& name);
    static QueryNode namePredicate(const QStringList& terms);

    // How often a search whose folders cannot all be watched looks again.
    static constexpr int rescanInterval = 60 * 1000;

signals:
    void updaterChanged();
    // Files among the results changed (their attributes or contents were written) and still match:
    // `result` is the same, what the files carry may not be.
    void resultItemsChanged();
    void isSearchingChanged();
    // A query text could not be understood; `failure` says so.
    void failed(const QString& failure);

private:
    // `keepShown` runs the query again with the current results shown until the new ones are complete.
    void start(const QueryNode& query, const QStringList& scopes, bool keepShown = false,
        const MetadataQuery::WalkOptions& options = {});
    void deviceNameSearch(const QueryNode& query, const QUrl& location);
    void receive(quint64 generation, const QList<QUrl>& urls);
    void finish(quint64 generation, const QStringList& walked);
    void watch(const QStringList& folders);
    void onFileEvents(quint64 generation, const FileEventBatch& batch);
    void applyRecheck(
        quint64 generation, const MetadataQuery::Recheck& recheck, const QStringList& removedFolders);
    void announce();
    void setIsSearching(bool value);

    QList<QUrl> m_result;
    QHash<QUrl, QMap<QString, QString>> m_deviceAttributes;
    // The next results while a query runs again with the current ones shown.
    std::optional<QList<QUrl>> m_nextResult;
    int m_updater = 0;
    std::optional<TaskHandle> m_task;
    quint64 m_generation = 0;
    std::optional<QStringList> m_computerScopes;
    QueryNode m_query;
    QStringList m_scopes;
    QSet<QString> m_watched;
    std::unique_ptr<FileEventStream> m_events;
    bool m_isSearching = false;
    QString m_failure;
    bool m_watchLimited = false;
    QTimer* m_rescanTimer = nullptr;
    // A name search's results are not followed.
    bool m_snapshot = false;
};

// The words of a search text: lower-cased, split at spaces, commas and semicolons, none empty.
QStringList splitSearchTerms(const QString& text);

// Points `search` at the query a sidebar location stands for: recent files, a colour tag, a rating or
// a text tag. Any other location stops the running query. True when a query was started.
// A saved search starts its query and shows it and its scope in `states`; one that cannot be read
// empties the results.
bool startQueryForLocation(SpotlightSearch& search, const DirItem& node, States* states = nullptr);
// The location that runs the saved search in the file at `filePath`: the sidebar's node for it when
// the sidebar lists it, else one of its own.
DirItemPtr savedSearchLocation(const QString& filePath);
// Whether `fileName` names a saved search.
bool isSavedSearchFile(const QString& fileName);
// Whether the window lists `node` from its search's results instead of reading a folder.
bool listsSearchResults(const DirItem& node);
