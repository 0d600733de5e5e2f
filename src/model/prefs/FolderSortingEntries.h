#pragma once

#include "model/prefs/StoredRecords.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// The remembered view options of every folder ("folderSorting"), kept as they are stored: the JSON
// text of an array alternating a folder's URL text and its options object. Thousands of folders
// can be remembered, so the text is not decoded whole: the first read finds where each folder's
// entry lies, an entry is decoded when it is first asked for and then kept, and changing one entry
// rewrites the stored text around that entry only (the other entries keep their bytes).
//
// The stored value is still the whole text under one key, as on every machine that reads it.
//
// An entry that does not decode reads as absent (with a diagnostic line) and keeps its bytes in the
// store; a text that is not such an array reads as no entries (with a diagnostic line) and stays as
// it is until the next write. Writes answer false and change nothing when the store refuses them or
// an entry does not encode.
//
// Main thread.
class FolderSortingEntries
{
public:
    FolderSortingEntries(const QString& key, UserDefaults& storage);

    const QString& key() const { return m_key; }

    // The folder's entry, or nothing.
    std::optional<FolderSorting> entry(const QUrl& folder) const;
    bool contains(const QUrl& folder) const { return entry(folder).has_value(); }
    // The folder's entry, or default options.
    FolderSorting value(const QUrl& folder) const { return entry(folder).value_or(FolderSorting {}); }

    // How many folders the store names (entries that do not decode included).
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    QList<QUrl> keys() const;
    // Every entry that decodes.
    FolderSortingMap toMap() const;

    bool setEntry(const QUrl& folder, const FolderSorting& entry);
    // True also when there was no entry.
    bool removeEntry(const QUrl& folder);
    // Replaces every entry, writing the whole text.
    bool setAll(const FolderSortingMap& map);

private:
    // Where one folder's key and options lie in `m_text`.
    struct Span
    {
        qsizetype keyBegin = 0;
        qsizetype valueBegin = 0;
        qsizetype valueEnd = 0;
        bool removed = false;
    };
    // A replacement of [begin, end) of the text; begin == end inserts.
    struct Edit
    {
        qsizetype begin = 0;
        qsizetype end = 0;
        QByteArray text;
    };

    void index() const;
    // Reads the text as a whole for its error, or takes its canonical form when only our scan
    // refused it.
    void indexAfterScanFailure() const;
    bool indexText(const QByteArray& text) const;
    std::optional<FolderSorting> decodeAt(qsizetype span) const;
    // Stores the text with `edits` (sorted, apart) applied; on success moves every span along.
    bool store(const std::vector<Edit>& edits);
    qsizetype lastLiveSpan() const;

    QString m_key;
    UserDefaults* m_storage;

    // The stored text (shared with the store), and a buffer of the same size to build the next one
    // in, so that a write moves bytes instead of asking the system for megabytes of fresh memory.
    mutable QByteArray m_text;
    QByteArray m_spare;
    mutable bool m_indexed = false;
    // The stored text is not an array of pairs: it reads as empty and the next write is whole.
    mutable bool m_unreadable = false;
    mutable qsizetype m_openBracket = 0;
    mutable qsizetype m_closeBracket = 0;
    mutable std::vector<Span> m_spans;
    mutable QHash<QUrl, qsizetype> m_index;
    // Earlier spans of a folder named twice; the last one counts, as when the text is decoded whole.
    mutable QMultiHash<QUrl, qsizetype> m_shadowed;
    // Decoded entries; nothing for one that does not decode.
    mutable QHash<QUrl, std::optional<FolderSorting>> m_decoded;
};
