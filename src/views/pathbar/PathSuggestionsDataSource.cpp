/*
 * Turns the typed text into completions from one folder's entries. setInputString splits the text
 * into a folder and a name prefix, filters the held listing if it is of that folder, and otherwise
 * has the folder listed on a queue and runs again when the listing arrives. m_rows holds indexes
 * into the listing's entries, so the two must change together. Listings and share reads draw on
 * one generation counter, so starting either makes earlier answers void.
 */
#include "views/pathbar/PathSuggestionsDataSource.h"

#include "model/dirs/FolderChoices.h"
#include "platform/DispatchQueue.h"

#include <QFontMetricsF>
#include <QPointer>

#include <algorithm>

namespace {

DispatchQueue& listingQueue()
{
    static DispatchQueue queue(QStringLiteral("com.quenlith.arvenzo.path-suggestions"));
    return queue;
}

} // namespace

PathSuggestionsDataSource::PathSuggestionsDataSource(QObject* parent)
    : SuggestionsDataSource(parent)
{ }

PathSuggestionsDataSource::~PathSuggestionsDataSource() = default;

// Runs on the listing queue and works from its arguments alone, so it shares no state with the
// main thread.
std::shared_ptr<const PathSuggestionsDataSource::Listing> PathSuggestionsDataSource::listFolder(
    const QString& folder, const QFont& font)
{
    auto listing = std::make_shared<Listing>();
    listing->folder = folder;
    listing->shares = currentShareMounts();
    const std::optional<std::vector<FolderChoice>> choices = listFolderChoices(folder);
    // A folder that cannot be listed still yields a listing with its name and no entries.
    // setInputString then finds the folder it wanted; without that it would ask for it again after
    // every answer.
    if (!choices)
        return listing;
    const QFontMetricsF metrics(font);
    std::vector<std::pair<QList<uint>, Entry>> keyed;
    keyed.reserve(choices->size());
    for (const FolderChoice& choice : *choices) {
        Entry entry;
        entry.name = choice.name;
        entry.lowerName = choice.name.toLower();
        entry.isFolder = choice.isFolder;
        entry.label = choice.isFolder ? choice.name + QLatin1Char('/') : choice.name;
        // Measured once here, so filtering on each keystroke only compares numbers.
        entry.labelWidth = metrics.horizontalAdvance(entry.label);
        keyed.emplace_back(entry.label.toUcs4(), std::move(entry));
    }
    // Orders by code point, not by UTF-16 unit or language: "Zoo/" comes before "apple/", as Z is
    // 90 and a is 97. The folder's slash takes part in the comparison.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end());
    });
    listing->entries.reserve(keyed.size());
    for (auto& [key, entry] : keyed)
        listing->entries.push_back(std::move(entry));
    return listing;
}

// Splits at the last slash. With "/home/a" as current folder, an input path of "doc/re" becomes
// "/home/a/doc/re", giving folder "/home/a/doc/" and prefix "re". Remote input, and relative input
// without an absolute current folder, give none.
std::optional<PathSuggestionsDataSource::Query> PathSuggestionsDataSource::queryFor(const QString& text) const
{
    const PathBarInput input = parsePathBarInput(text, m_home, m_shares);
    if (input.kind == PathBarInput::Kind::remote || input.path.isEmpty() || input.path.contains(QChar(0)))
        return std::nullopt;
    QString path = input.path;
    if (!path.startsWith(QLatin1Char('/'))) {
        if (!m_currentFolder.startsWith(QLatin1Char('/')))
            return std::nullopt;
        path = (m_currentFolder.endsWith(QLatin1Char('/')) ? m_currentFolder
                                                           : m_currentFolder + QLatin1Char('/'))
            + path;
    }
    // The path starts with a slash by now, so one is found and the folder part ends with it.
    // suggestionAt relies on that when it appends a name directly.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return Query {path.left(slash + 1), path.mid(slash + 1)};
}

void PathSuggestionsDataSource::setInputString(const QString& text)
{
    m_input = text;
    m_rows.clear();
    m_maxLabelWidth = 0;
    // Empty text offers the single row "/" and needs no listing.
    m_rootOnly = text.isEmpty();
    if (m_rootOnly) {
        m_maxLabelWidth = QFontMetricsF(m_font).horizontalAdvance(QStringLiteral("/"));
        emit suggestionsChanged();
        return;
    }
    const std::optional<Query> query = queryFor(text);
    if (!query) {
        emit suggestionsChanged();
        return;
    }
    // Going from "/usr/" to "/usr/l" stays in one folder, so the entries already held are filtered
    // again.
    if (m_listing && m_listing->folder == query->folder) {
        filter();
        emit suggestionsChanged();
        return;
    }
    // More typing in a folder already being listed starts no second read. m_input has the newer
    // text, and the answer is filtered by that.
    if (!(m_listingInFlight && m_wantedFolder == query->folder)) {
        m_wantedFolder = query->folder;
        m_listingInFlight = true;
        const quint64 generation = ++m_generation;
        QPointer<PathSuggestionsDataSource> self(this);
        listingQueue().async([self, generation, folder = query->folder, font = m_font] {
            std::shared_ptr<const Listing> listing = listFolder(folder, font);
            DispatchQueue::main().async([self, generation, listing] {
                // A folder asked for later wins; its own answer comes after this one.
                if (!self || self->m_generation != generation)
                    return;
                self->m_listingInFlight = false;
                self->m_listing = listing;
                self->m_shares = listing->shares;
                // Goes through the whole path again, since the text may have changed during the
                // read and the new shares may change how it is parsed. It also clears m_rows,
                // whose indexes belonged to the previous listing.
                self->setInputString(self->m_input);
            });
        });
    }
    // Reports an empty list while the folder is being read.
    emit suggestionsChanged();
}

void PathSuggestionsDataSource::filter()
{
    const std::optional<Query> query = queryFor(m_input);
    if (!query || !m_listing)
        return;
    // Both sides are in lower case, so "do" finds "Documents". An empty prefix matches every
    // entry.
    const QString prefix = query->prefix.toLower();
    m_rows.clear();
    m_maxLabelWidth = 0;
    const std::vector<Entry>& entries = m_listing->entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].lowerName.startsWith(prefix)) {
            m_rows.push_back(static_cast<int>(i));
            m_maxLabelWidth = std::max(m_maxLabelWidth, entries[i].labelWidth);
        }
    }
}

int PathSuggestionsDataSource::suggestionCount() const
{
    return m_rootOnly ? 1 : static_cast<int>(m_rows.size());
}

Suggestion PathSuggestionsDataSource::suggestionAt(int row) const
{
    if (m_rootOnly)
        return {QStringLiteral("folder"), QStringLiteral("/"), QStringLiteral("/")};
    if (!m_listing || row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    const Entry& entry = m_listing->entries[static_cast<size_t>(m_rows[static_cast<size_t>(row)])];
    const QString fullPath = m_listing->folder + entry.name;
    // The path is turned back into the form the user typed, so accepting a row keeps that style. A
    // folder gets a closing separator, a backslash only if both the input and the completion start
    // with two, and its contents can then be suggested next.
    QString completion = typedFormOfPath(fullPath, m_input, m_home, m_shares);
    if (entry.isFolder)
        completion
            += m_input.startsWith(QLatin1String("\\\\")) && completion.startsWith(QLatin1String("\\\\"))
            ? QLatin1Char('\\')
            : QLatin1Char('/');
    return {
        entry.isFolder ? QStringLiteral("folder") : QStringLiteral("doc.zipper"), entry.label, completion};
}

void PathSuggestionsDataSource::resetListing()
{
    m_listing.reset();
    m_rows.clear();
    m_listingInFlight = false;
    // Voids a listing still under way from before, which would otherwise arrive later and bring
    // back old entries.
    const quint64 generation = ++m_generation;
    // The shares a backslash form may name, read again for this editing.
    QPointer<PathSuggestionsDataSource> self(this);
    listingQueue().async([self, generation] {
        std::vector<ShareMount> shares = currentShareMounts();
        DispatchQueue::main().async([self, generation, shares = std::move(shares)] {
            // A listing started since then has raised the number. It brings shares of its own, so
            // these are dropped.
            if (!self || self->m_generation != generation)
                return;
            self->m_shares = shares;
            // Text that led to no listing, for instance because its share was not yet known, gets
            // another try with the new shares.
            if (!self->m_input.isEmpty() && !self->m_listing && !self->m_listingInFlight)
                self->setInputString(self->m_input);
        });
    });
}
