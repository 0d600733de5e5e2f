#pragma once

#include "model/files/FileItem.h"
#include "model/prefs/FileGroupType.h"
#include "model/prefs/ViewEnums.h"

#include <QCalendar>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The identity of one section of a grouped folder view.
struct FileGroupKey
{
    // Position among the sections, smaller first (before any reversal).
    qint64 order = 0;
    QString title;
    // Collects the items the grouping has no value for; placed after the others, never reversed.
    bool isCatchAll = false;

    friend bool operator==(const FileGroupKey&, const FileGroupKey&) = default;
};

size_t qHash(const FileGroupKey& key, size_t seed = 0);

// One section: its header and its items in the order the view passed them.
struct FileGroup
{
    FileGroupKey key;
    QList<FileItemPtr> items;

    const FileGroupKey& id() const { return key; }
};

// The sections of `items` under `grouping`; empty for FileGroupType::None or no items. With
// `foldersFirst` or `foldersLast` the folders (symbolic links to folders included) form a section of
// their own at that end. Size and pixel-size sections run from the largest down, the others from the
// smallest order up; `reverseGroups` turns that round. Dates are judged against `now` by the local
// days of `calendar`. Any thread, while no one changes the items; looks at the targets of symbolic links.
QList<FileGroup> groupFileItems(const QList<FileItemPtr>& items, FileGroupType grouping, bool foldersFirst,
    bool foldersLast, bool reverseGroups, const QDateTime& now, const QCalendar& calendar = QCalendar());

// The sort field that belongs to a grouping; none for FileGroupType::None.
std::optional<FileSortType> sortKeyForGroupType(FileGroupType grouping);

// Whether the grouping needs the items' tags or image metadata loaded first.
bool dependsOnLoadedDetails(FileGroupType grouping);
