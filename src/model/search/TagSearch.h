#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class SpotlightSearch;

// The plain tags in use: the tag names without a colour that the items below the home folder carry,
// and the items this application tagged anywhere else, in this run or an earlier one (a list it
// keeps, checked on the first reading: items gone or no longer tagged leave it). A live query finds the
// tagged items; their tag attributes are read off the interface thread, and each complete reading publishes
// the names, sorted, as the sidebar's and the menus' list of tags and announces the change
// (fileLabelsChangedNotification). A tag written to an item already found reads them again too. One
// reading at a time: changes that come meanwhile lead to one more reading after it. Main thread.
class TagSearch : public QObject
{
    Q_OBJECT

public:
    // `listPath` keeps the items the application tagged outside the searched folder from one run to
    // the next; `taggedItemsListPath` unless given.
    explicit TagSearch(QObject* parent = nullptr, const QString& listPath = QString());
    ~TagSearch() override;

    // Starts the query over `folder` (the home folder unless given).
    void start(const QString& folder = QString());

    // The names of the last complete reading.
    const QSet<QString>& result() const { return m_result; }
    // Steps after every publication.
    int updater() const { return m_updater; }

    // The plain tag names the items at `paths` carry (links followed); unreadable items and colour
    // tags give none. Any thread; blocks on the file system.
    static QSet<QString> readTextTags(const QStringList& paths, QSet<QString>* tagged = nullptr);
    // "tagged-items" in the application's data folder: one file URL a line.
    static QString taggedItemsListPath();
    // At most this many items are kept in the list; the ones tagged last stay.
    static constexpr qsizetype taggedItemsLimit = 20000;
    static QStringList readTaggedItemsList(const QString& listPath);
    // `names` in the order the sidebar lists them: without regard to case, digits by value; names that
    // differ only in case stay side by side.
    static QStringList sortedTagNames(const QSet<QString>& names);

signals:
    void updaterChanged();

private:
    void collectResults();
    void publish(const QSet<QString>& names);
    void keepWritten(
        const QStringList& snapshot, const std::optional<QStringList>& listed, const QSet<QString>& tagged);

    std::unique_ptr<SpotlightSearch> m_query;
    // Items this application tagged (in this run or, through the list, an earlier one), read with
    // the query's whether the query finds them or not, in the order they were tagged.
    QStringList m_written;
    // Tagged while a reading ran: kept even when that reading found them untagged.
    QSet<QString> m_writtenSince;
    QString m_listPath;
    // What the list holds now.
    QStringList m_saved;
    QString m_folder;
    bool m_listLoaded = false;
    QSet<QString> m_result;
    int m_updater = 0;
    bool m_reading = false;
    bool m_readAgain = false;
};
