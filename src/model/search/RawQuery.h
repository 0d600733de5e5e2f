#pragma once

#include "model/search/MetadataQuery.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// The metadata query text of a saved search turned into a query: comparisons of the attributes the
// files' own data answers (names, tags, labels, ratings, content change and last use dates) with
// texts (quoted, with the "c" modifier for case), numbers and dates ($time.now, $time.today,
// $time.this_week, $time.this_month, $time.this_year, each with an optional offset, and $time.iso),
// joined with &&, || and !, in parentheses, and InRange(attribute, low, high). Attributes outside
// that set never match. None when the text is not well formed. Any thread.
std::optional<QueryNode> parseRawQuery(const QString& text, const QDateTime& now);

// A saved search file: its query and where it searches.
struct SavedSearch
{
    QString query;
    // "/" unless the file names a folder.
    QUrl scopeUrl;
    // A scope such as the home folder's, named by its constant ("kMDQueryScopeHome").
    std::optional<QString> scopeConstant;
};

// Reads a saved search file (a property list with "RawQuery" and, optionally, the scopes in
// "RawQueryDict"); none when it cannot be read or holds no query. Blocks on the file system.
std::optional<SavedSearch> readSavedSearch(const QString& path);

// The name of a search scope as the window shows it. A scope constant names the computer, the home
// folder, the network, or itself without its "kMDQueryScope" prefix; any other text stands as it is.
// Without one, the folder's path, "~" for the home folder and "~/..." below it; "/" is the computer.
QString searchScopeName(const QUrl& scopeUrl, const std::optional<QString>& scopeConstant);

// A saved search's query rewritten into the forms the query parser runs: relative dates
// ($time.today(-7d), $time.yesterday(+1w), $time.now(-2M), $time.now(1y)) become absolute ones in UTC,
// InRange(attribute, low, high) two comparisons, "**=" a name comparison, and parenthesised private
// terms ("(_kMDItem... )") joined by && are dropped. What cannot be rewritten stays as it is. A text
// longer than `maximumQueryLength` comes back unchanged. Any thread.
QString normalizeRawQuery(const QString& text, const QDateTime& now = QDateTime::currentDateTime());

// Saved searches come from other machines and downloads: longer query texts are refused.
inline constexpr qsizetype maximumQueryLength = 64 * 1024;
