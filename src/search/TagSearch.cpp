/*
 * Takes paths from a live query and from notifications of written tags, reads their tags on a
 * global queue and publishes the names on the main one. collectResults() and publish() work as a
 * loop governed by two flags: m_reading admits one reading at a time, and m_readAgain notes that
 * something changed meanwhile. Publishing replaces the shared tag tables before it tells anyone.
 */
#include "search/TagSearch.h"

#include "model/dirs/DirTree.h"
#include "model/dirs/TagTables.h"
#include "model/files/TagChanges.h"
#include "model/files/TagVocabulary.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "search/SpotlightSearch.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

TagSearch::TagSearch(QObject* parent)
    : QObject(parent)
    , m_query(std::make_unique<SpotlightSearch>())
{
    const auto changed = [this] {
        // The batches of the first walk wait for its end; later changes come one by one.
        if (!m_query->isGathering())
            collectResults();
    };
    connect(m_query.get(), &SpotlightSearch::updaterChanged, this, changed);
    connect(m_query.get(), &SpotlightSearch::resultItemsChanged, this, changed);
    NotificationCenter::defaultCenter().addObserver(
        textTagsWrittenNotification, this, [this, changed](const Notification& note) {
            // The paths are remembered even while the first walk runs and changed() does nothing;
            // the next reading includes them.
            for (const QVariant& url : note.userInfo.value(QStringLiteral("urls")).toList()) {
                if (url.toUrl().isLocalFile())
                    m_written.insert(url.toUrl().toLocalFile());
            }
            changed();
        });
}

TagSearch::~TagSearch() = default;

void TagSearch::start(const QString& folder)
{
    // Every item with at least one tag.
    m_query->rawQuery(QStringLiteral("kMDItemUserTags == \"*\""),
        QUrl::fromLocalFile(folder.isEmpty() ? QDir::homePath() : folder));
}

void TagSearch::collectResults()
{
    // However many changes arrive during a reading, they set one flag: five of them lead to one
    // more reading, not five.
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    // A set, so a path that both the query and m_written hold is read once.
    QSet<QString> unique = m_written;
    for (const QUrl& url : m_query->result()) {
        if (url.isLocalFile())
            unique.insert(url.toLocalFile());
    }
    // The list is made here on the main thread, so the background work touches neither m_query nor
    // m_written.
    const QStringList paths(unique.begin(), unique.end());
    QPointer<TagSearch> self(this);
    DispatchQueue::global().async([self, paths] {
        QSet<QString> names = readTextTags(paths);
        DispatchQueue::main().async([self, names = std::move(names)] {
            if (self)
                self->publish(names);
        });
    });
}

QSet<QString> TagSearch::readTextTags(const QStringList& paths)
{
    QSet<QString> names;
    for (const QString& path : paths) {
        // Empty for a path that no longer exists, a dangling link included.
        const QString target = QFileInfo(path).canonicalFilePath();
        if (target.isEmpty())
            continue;
        std::optional<QStringList> tags;
        try {
            // An exception let through here would skip publish(), and with m_reading left set no
            // later reading could start.
            tags = readTagList(target);
        } catch (const std::exception&) {
            continue;
        }
        if (!tags)
            continue;
        for (const QString& text : *tags) {
            // Colour tags are told by the line break in their text.
            if (!TagVocabulary::hasLineBreak(text) && !text.isEmpty())
                names.insert(text);
        }
    }
    return names;
}

QStringList TagSearch::sortedTagNames(const QSet<QString>& names)
{
    QStringList sorted(names.begin(), names.end());
    // Case decides only between names otherwise equal, so they stay together.
    std::sort(sorted.begin(), sorted.end());
    // The C locale compares code points alone: names are still ordered as people read them.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode puts "tag 2" before "tag 10". "Work" and "work" compare as equal here, and the
    // stable sort keeps them in the code point order of the first sort, "Work" ahead.
    std::stable_sort(sorted.begin(), sorted.end(),
        [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return sorted;
}

void TagSearch::publish(const QSet<QString>& names)
{
    m_result = names;
    const QStringList sorted = sortedTagNames(names);
    // Both tables are set before the notification goes out, so an observer that reads them at once
    // finds the new names.
    TagTables::textTags() = sorted;
    TagVocabulary::allTagNames() = sorted;
    NotificationCenter::defaultCenter().post(fileLabelsChangedNotification);
    ++m_updater;
    emit updaterChanged();
    // Cleared after the announcements: a collectResults() that a listener sets off meanwhile only
    // raises m_readAgain, which is served just below.
    m_reading = false;
    if (m_readAgain) {
        m_readAgain = false;
        collectResults();
    }
}
