#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class SpotlightSearch;

// The plain tags in use: the tag names without a colour that the items below the home folder carry,
// and the items this application tagged anywhere else. A live query finds the tagged items; their tag
// attributes are read off the interface thread, and each complete reading publishes the names,
// sorted, as the sidebar's and the menus' list of tags and announces the change
// (fileLabelsChangedNotification). A tag written to an item already found reads them again too. One
// reading at a time: changes that come meanwhile lead to one more reading after it. Main thread.
class TagSearch : public QObject
{
    Q_OBJECT

public:
    explicit TagSearch(QObject* parent = nullptr);
    ~TagSearch() override;

    // Starts the query over `folder` (the home folder unless given).
    void start(const QString& folder = QString());

    // The names of the last complete reading.
    const QSet<QString>& result() const { return m_result; }
    // Steps after every publication.
    int updater() const { return m_updater; }

    // The plain tag names the items at `paths` carry (links followed); unreadable items and colour
    // tags give none. Any thread; blocks on the file system.
    static QSet<QString> readTextTags(const QStringList& paths);
    // `names` in the order the sidebar lists them: without regard to case, digits by value; names that
    // differ only in case stay side by side.
    static QStringList sortedTagNames(const QSet<QString>& names);

signals:
    void updaterChanged();

private:
    void collectResults();
    void publish(const QSet<QString>& names);

    std::unique_ptr<SpotlightSearch> m_query;
    // Items this application tagged, read with the query's whether the query finds them or not.
    QSet<QString> m_written;
    QSet<QString> m_result;
    int m_updater = 0;
    bool m_reading = false;
    bool m_readAgain = false;
};
