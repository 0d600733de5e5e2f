/*
 * Keeps folder sortings as their stored JSON text, one flat array in which a folder URL and its
 * sorting alternate, and edits that text in place of encoding everything again. The constructor
 * fetches the text; the first access scans it into spans (offsets into m_text) and a hash from
 * folder to span, and a sorting is decoded when it is asked for. A change splices the text through
 * store, which saves it and then shifts the spans, while setAll writes the text anew. Offsets,
 * hash and text must always agree. The const methods fill the index and the cache as well, so
 * lookups change shared state.
 */
#include "model/prefs/FolderSortingEntries.h"

#include "platform/Diagnostics.h"
#include "model/prefs/UserDefaultsBacked.h"

#include <QSet>

#include <algorithm>

namespace {

// The elements of a JSON array text, found without decoding them.
struct ScannedArray
{
    // Offsets of the bracket characters themselves.
    qsizetype openBracket = 0;
    qsizetype closeBracket = 0;
    // Begin and end of the elements in text order, the end being one past the last character. In
    // [1,23] they are (1, 2) and (3, 5).
    std::vector<std::pair<qsizetype, qsizetype>> elements;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end of the string starting at `at` (its opening quote), or -1.
qsizetype stringEnd(const char* text, qsizetype size, qsizetype at)
{
    for (qsizetype i = at + 1; i < size; ++i) {
        const char c = text[i];
        if (c == '"')
            return i + 1;
        // The character after a backslash is skipped, so an escaped quote does not end the string.
        // Raw control characters are refused below, as JSON does not allow them in strings.
        if (c == '\\')
            ++i;
        else if (static_cast<unsigned char>(c) < 0x20)
            return -1;
    }
    return -1;
}

// The end of the value starting at `at`, or -1. Nested values are only delimited here; decoding an
// element checks it in full.
qsizetype valueEnd(const char* text, qsizetype size, qsizetype at)
{
    const char first = text[at];
    if (first == '"')
        return stringEnd(text, size, at);
    if (first == '{' || first == '[') {
        int depth = 0;
        for (qsizetype i = at; i < size; ++i) {
            const char c = text[i];
            if (c == '"') {
                i = stringEnd(text, size, i);
                if (i < 0)
                    return -1;
                // stringEnd gives the place after the closing quote and the loop adds one again,
                // so step back by one. Jumping over whole strings keeps brackets inside them from
                // changing the depth.
                --i;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return i + 1;
            }
        }
        return -1;
    }
    // A bare token such as a number, true or null runs up to the next delimiter. Zero length means
    // that an element is missing, as in [1,,2], and fails the scan.
    qsizetype i = at;
    while (i < size && text[i] != ',' && text[i] != ']' && text[i] != '}' && !isSpace(text[i]))
        ++i;
    return i > at ? i : -1;
}

std::optional<ScannedArray> scanArray(const QByteArray& bytes)
{
    const char* text = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < size && isSpace(text[i]))
            ++i;
    };
    skipSpace();
    if (i == size || text[i] != '[')
        return std::nullopt;
    ScannedArray scanned;
    scanned.openBracket = i++;
    skipSpace();
    if (i < size && text[i] == ']') {
        scanned.closeBracket = i++;
    } else {
        for (;;) {
            // The text may end right after the bracket or a comma. valueEnd reads its first
            // character without a check, so the bound is tested here.
            if (i == size)
                return std::nullopt;
            const qsizetype end = valueEnd(text, size, i);
            if (end < 0)
                return std::nullopt;
            scanned.elements.emplace_back(i, end);
            i = end;
            skipSpace();
            if (i == size)
                return std::nullopt;
            if (text[i] == ']') {
                scanned.closeBracket = i++;
                break;
            }
            if (text[i] != ',')
                return std::nullopt;
            ++i;
            skipSpace();
        }
    }
    // White space may follow the closing bracket; other text fails the scan.
    skipSpace();
    if (i != size)
        return std::nullopt;
    return scanned;
}

// The URL a key element names; nothing when it is not a URL string.
std::optional<QUrl> keyURL(const QByteArray& text, qsizetype begin, qsizetype end)
{
    if (text[begin] != '"')
        return std::nullopt;
    const QByteArrayView inner(text.constData() + begin + 1, end - begin - 2);
    // A key in ASCII without backslashes reads the same raw and decoded, so QUrl can take its
    // bytes directly. Keys with escapes or other characters go through the JSON decoder below,
    // which is slower.
    bool plain = true;
    for (const char c : inner) {
        if (c == '\\' || static_cast<unsigned char>(c) >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain) {
        if (inner.isEmpty())
            return std::nullopt;
        // fromRawData lends the bytes without copying them, which is enough because the array is
        // needed only during the parse.
        const QUrl url
            = QUrl::fromEncoded(QByteArray::fromRawData(inner.data(), inner.size()), QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
        return url;
    }
    try {
        return jsonDecode<QUrl>(JsonCoding::fromText(text.sliced(begin, end - begin)));
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

} // namespace

FolderSortingEntries::FolderSortingEntries(const QString& key, UserDefaults& storage)
    : m_key(key)
    , m_storage(&storage)
{
    // With no stored value m_text stays null, which the other methods treat as an empty list.
    const QVariant stored = storage.object(key);
    if (!stored.isValid())
        return;
    if (const auto text = UserDefaultsBackedDetail::storedJsonText(stored)) {
        m_text = *text;
    } else {
        UserDefaultsBackedDetail::reportDecodingError(
            QStringLiteral("the value of \"%1\" is not JSON data").arg(key));
        m_unreadable = true;
    }
}

void FolderSortingEntries::index() const
{
    if (m_indexed)
        return;
    // Set before the work, so that a failed attempt is not repeated, and its error not reported
    // again, at the next access.
    m_indexed = true;
    if (m_unreadable || m_text.isNull())
        return;
    if (!indexText(m_text))
        indexAfterScanFailure();
}

bool FolderSortingEntries::indexText(const QByteArray& text) const
{
    const std::optional<ScannedArray> scanned = scanArray(text);
    // Keys and values alternate, so an odd number of elements cannot be a list of pairs.
    if (!scanned || scanned->elements.size() % 2 != 0)
        return false;
    // Everything is gathered in locals and moved into the members at the end, so a false return
    // leaves the object as it was.
    std::vector<Span> spans;
    spans.reserve(scanned->elements.size() / 2);
    QHash<QUrl, qsizetype> index;
    index.reserve(qsizetype(scanned->elements.size() / 2));
    QMultiHash<QUrl, qsizetype> shadowed;
    for (size_t i = 0; i < scanned->elements.size(); i += 2) {
        const auto [keyBegin, keyEnd] = scanned->elements[i];
        const auto [valueBegin, valueEnd] = scanned->elements[i + 1];
        const std::optional<QUrl> url = keyURL(text, keyBegin, keyEnd);
        if (!url)
            return false;
        const qsizetype position = qsizetype(spans.size());
        spans.push_back({keyBegin, valueBegin, valueEnd, false});
        // For a folder named twice the later pair counts. With the keys A, B, A the index holds A
        // at 2 and B at 1, and m_shadowed keeps A at 0 so that removeEntry can find the earlier
        // pair too.
        const auto previous = index.constFind(*url);
        if (previous != index.cend())
            shadowed.insert(*url, *previous);
        index.insert(*url, position);
    }
    m_text = text;
    m_openBracket = scanned->openBracket;
    m_closeBracket = scanned->closeBracket;
    m_spans = std::move(spans);
    m_index = std::move(index);
    m_shadowed = std::move(shadowed);
    m_unreadable = false;
    return true;
}

void FolderSortingEntries::indexAfterScanFailure() const
{
    FolderSortingMap map;
    try {
        map = jsonDecode<FolderSortingMap>(JsonCoding::fromText(m_text));
    } catch (const JsonDecodingError& error) {
        UserDefaultsBackedDetail::reportDecodingError(QString::fromUtf8(error.what()));
        m_unreadable = true;
        return;
    }
    // Readable JSON in a form our scan does not take: keep its canonical text in memory, and
    // store it with the next change.
    if (!indexText(JsonCoding::toText(jsonEncode(map)))) {
        m_unreadable = true;
        return;
    }
    // The values are decoded already, so they go into the cache and need no second decoding.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        m_decoded.insert(it.key(), it.value());
}

// Parses just the characters of one value, so a sorting that does not decode costs that entry
// alone and the others stay readable.
std::optional<FolderSorting> FolderSortingEntries::decodeAt(qsizetype position) const
{
    const Span& span = m_spans[size_t(position)];
    try {
        return jsonDecode<FolderSorting>(
            JsonCoding::fromText(m_text.sliced(span.valueBegin, span.valueEnd - span.valueBegin)));
    } catch (const JsonDecodingError& error) {
        UserDefaultsBackedDetail::reportDecodingError(QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

std::optional<FolderSorting> FolderSortingEntries::entry(const QUrl& folder) const
{
    index();
    const auto decoded = m_decoded.constFind(folder);
    if (decoded != m_decoded.cend())
        return *decoded;
    const auto position = m_index.constFind(folder);
    if (position == m_index.cend())
        return std::nullopt;
    std::optional<FolderSorting> result = decodeAt(*position);
    // A failed decoding is cached as well, as an empty optional, so the error is reported once and
    // not at each lookup.
    m_decoded.insert(folder, result);
    return result;
}

qsizetype FolderSortingEntries::size() const
{
    index();
    // Counts distinct folders without decoding their values, so it can exceed the size of toMap,
    // which leaves out entries that fail to decode.
    return m_index.size();
}

QList<QUrl> FolderSortingEntries::keys() const
{
    index();
    return m_index.keys();
}

FolderSortingMap FolderSortingEntries::toMap() const
{
    index();
    FolderSortingMap map;
    map.reserve(m_index.size());
    // entry adds to m_decoded while this loop runs but leaves m_index alone, so the iterator stays
    // valid.
    for (auto it = m_index.cbegin(); it != m_index.cend(); ++it) {
        if (std::optional<FolderSorting> found = entry(it.key()))
            map.insert(it.key(), std::move(*found));
    }
    return map;
}

qsizetype FolderSortingEntries::lastLiveSpan() const
{
    // Removed spans keep their slot, because m_index stores positions in m_spans and erasing one
    // would renumber those after it. The last pair in the text is therefore not always the last
    // element.
    for (qsizetype i = qsizetype(m_spans.size()) - 1; i >= 0; --i) {
        if (!m_spans[size_t(i)].removed)
            return i;
    }
    return -1;
}

bool FolderSortingEntries::setEntry(const QUrl& folder, const FolderSorting& entry)
{
    // A key that does not read back as a URL would make the whole stored list unreadable.
    if (!folder.isValid() || folder.isEmpty()) {
        writeDiagnostic(
            QStringLiteral("UserDefaultsBackedStructs encode: no folder URL for an entry of \"%1\"")
                .arg(m_key));
        return false;
    }
    index();
    QByteArray valueText;
    QByteArray keyText;
    try {
        valueText = JsonCoding::toText(jsonEncode(entry));
        keyText = JsonCoding::toText(jsonEncode(folder));
    } catch (const JsonEncodingError& error) {
        UserDefaultsBackedDetail::reportEncodingError(error);
        return false;
    }
    if (m_unreadable || m_text.isNull()) {
        // Nothing readable to keep around the entry: write the whole (small) map.
        FolderSortingMap map = toMap();
        map.insert(folder, entry);
        return setAll(map);
    }

    const auto existing = m_index.constFind(folder);
    if (existing != m_index.cend()) {
        // Replaces the value's characters and leaves the key as written. For a folder named twice
        // this is the later pair, the one that lookups use.
        const Span& span = m_spans[size_t(*existing)];
        if (!store({{span.valueBegin, span.valueEnd, valueText}}))
            return false;
    } else {
        // A new pair goes behind the last live value, or right after the bracket, without a comma,
        // when none is left. With sortings shortened to digits, ["a",1] has its last valueEnd at
        // 6; inserting ,"b",2 there gives keyBegin 7, valueBegin 7 + 3 + 1 = 11 and valueEnd 12.
        const qsizetype last = lastLiveSpan();
        const qsizetype at = last < 0 ? m_openBracket + 1 : m_spans[size_t(last)].valueEnd;
        const QByteArray separator = last < 0 ? QByteArray() : QByteArrayLiteral(",");
        if (!store({{at, at, separator + keyText + ',' + valueText}}))
            return false;
        // Added after store, since these offsets already refer to the new text and store would
        // shift them a second time.
        Span span;
        span.keyBegin = at + separator.size();
        span.valueBegin = span.keyBegin + keyText.size() + 1;
        span.valueEnd = span.valueBegin + valueText.size();
        m_spans.push_back(span);
        m_index.insert(folder, qsizetype(m_spans.size()) - 1);
    }
    // Replaces what was cached for the folder, or the next lookup would return the earlier
    // sorting.
    m_decoded.insert(folder, entry);
    return true;
}

bool FolderSortingEntries::removeEntry(const QUrl& folder)
{
    index();
    const auto found = m_index.constFind(folder);
    // An unknown folder counts as success, and nothing is written.
    if (found == m_index.cend())
        return true;

    // A folder named twice goes with all its spans, or an earlier one would count at the next start.
    QList<qsizetype> removing = m_shadowed.values(folder);
    removing.append(*found);
    // store copies the text from front to back, so the edits have to be built in ascending order.
    std::sort(removing.begin(), removing.end());
    const QSet<qsizetype> removingSet(removing.cbegin(), removing.cend());
    const auto remains = [&](qsizetype i) { return !m_spans[size_t(i)].removed && !removingSet.contains(i); };

    std::vector<Edit> edits;
    bool anyRemains = false;
    for (qsizetype i = 0; i < qsizetype(m_spans.size()) && !anyRemains; ++i)
        anyRemains = remains(i);
    // When no pair survives, all between the brackets goes, stray commas and spaces included,
    // which leaves [].
    if (!anyRemains) {
        edits.push_back({m_openBracket + 1, m_closeBracket, {}});
    } else {
        // One comma must go with each pair. In [A,1,B,2,C,3], removing B cuts from the end of 1 to
        // the end of 2, taking the comma before it; removing A has no surviving pair in front, so
        // it cuts from A up to B and takes the comma after it.
        for (const qsizetype k : std::as_const(removing)) {
            qsizetype previous = k - 1;
            while (previous >= 0 && !remains(previous))
                --previous;
            Edit edit;
            if (previous >= 0) {
                // Take the separator before the pair with it.
                edit.begin = m_spans[size_t(previous)].valueEnd;
                edit.end = m_spans[size_t(k)].valueEnd;
            } else {
                qsizetype next = k + 1;
                // Stops within bounds: some pair remains and none does before k, so one must
                // follow.
                while (!remains(next))
                    ++next;
                edit.begin = m_spans[size_t(k)].keyBegin;
                edit.end = m_spans[size_t(next)].keyBegin;
            }
            // Neighbouring removals give overlapping ranges. If B and C both go, the cuts run from
            // the end of 1 to the end of 2 and from the end of 1 to the end of 3; joined, they
            // remove each character once.
            if (!edits.empty() && edit.begin <= edits.back().end)
                edits.back().end = std::max(edits.back().end, edit.end);
            else
                edits.push_back(edit);
        }
    }

    // Marked before store runs, because store skips removed spans when it shifts offsets. If
    // saving fails the marks are taken back, and the text and offsets are still the earlier ones.
    for (const qsizetype k : std::as_const(removing))
        m_spans[size_t(k)].removed = true;
    if (!store(edits)) {
        for (const qsizetype k : std::as_const(removing))
            m_spans[size_t(k)].removed = false;
        return false;
    }
    m_index.remove(folder);
    m_shadowed.remove(folder);
    m_decoded.remove(folder);
    return true;
}

bool FolderSortingEntries::store(const std::vector<Edit>& edits)
{
    // Expects edits in ascending order that do not overlap, with offsets into the current m_text.
    // The exact new length is worked out first, to choose a buffer that will not have to grow.
    qsizetype size = m_text.size();
    for (const Edit& edit : edits)
        size += edit.text.size() - (edit.end - edit.begin);

    QByteArray next;
    // The spare buffer is reused if nobody else shares its data and it is large enough; resize(0)
    // keeps its capacity.
    if (m_spare.isDetached() && m_spare.capacity() >= size) {
        next = std::move(m_spare);
        next.resize(0);
    } else {
        // Leaves room for later edits: a text of 80000 bytes reserves 80000 + 10000 + 4096 =
        // 94096.
        next.reserve(size + size / 8 + 4096);
    }
    // Copies the untouched stretch before each edit, then its replacement, and goes on behind the
    // replaced range; the rest of the text follows after the loop.
    qsizetype at = 0;
    for (const Edit& edit : edits) {
        next.append(m_text.constData() + at, edit.begin - at);
        next.append(edit.text);
        at = edit.end;
    }
    next.append(m_text.constData() + at, m_text.size() - at);

    // Saved before m_text or an offset changes, so a failure leaves the object matching its
    // earlier text and gives the buffer back for the next try.
    if (!UserDefaultsBackedDetail::storeJsonText(*m_storage, m_key, next)) {
        m_spare = std::move(next);
        return false;
    }

    // Move every position after an edit by what the edits before it added or took away. An
    // insertion moves the characters at and after it, but not the end of the value just before it.
    size_t nextEdit = 0;
    qsizetype shift = 0;
    // nextEdit and shift carry over between calls, so positions must be passed in ascending order:
    // the live spans first, the closing bracket last. Replacing a value at 5 to 6 with three
    // characters leaves valueBegin at 5, moves valueEnd to 8 and shifts what follows by 2.
    const auto moved = [&](qsizetype position, bool isEnd) {
        while (nextEdit < edits.size()) {
            const Edit& edit = edits[nextEdit];
            const bool before = edit.begin == edit.end
                ? edit.begin < position || (edit.begin == position && !isEnd)
                : edit.end <= position;
            if (!before)
                break;
            shift += edit.text.size() - (edit.end - edit.begin);
            ++nextEdit;
        }
        return position + shift;
    };
    for (Span& span : m_spans) {
        // The offsets of a removed span are out of date and would break the ascending order.
        if (span.removed)
            continue;
        span.keyBegin = moved(span.keyBegin, false);
        span.valueBegin = moved(span.valueBegin, false);
        span.valueEnd = moved(span.valueEnd, true);
    }
    m_closeBracket = moved(m_closeBracket, false);

    // The earlier text becomes the spare, so two buffers can take turns from one change to the
    // next.
    m_spare = std::exchange(m_text, std::move(next));
    return true;
}

bool FolderSortingEntries::setAll(const FolderSortingMap& map)
{
    // Text, spans and index are built aside, so an entry that cannot be encoded or a failed save
    // leaves the current list untouched.
    QByteArray text;
    std::vector<Span> spans;
    spans.reserve(size_t(map.size()));
    QHash<QUrl, qsizetype> index;
    index.reserve(map.size());
    try {
        text.append('[');
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!spans.empty())
                text.append(',');
            Span span;
            span.keyBegin = text.size();
            text.append(JsonCoding::toText(jsonEncode(it.key())));
            text.append(',');
            span.valueBegin = text.size();
            text.append(JsonCoding::toText(jsonEncode(it.value())));
            span.valueEnd = text.size();
            index.insert(it.key(), qsizetype(spans.size()));
            spans.push_back(span);
        }
        text.append(']');
    } catch (const JsonEncodingError& error) {
        UserDefaultsBackedDetail::reportEncodingError(error);
        return false;
    }
    if (!UserDefaultsBackedDetail::storeJsonText(*m_storage, m_key, text)) {
        return false;
    }
    m_text = text;
    // The spare was sized for the earlier text and is let go.
    m_spare = QByteArray();
    // The offsets come from the writing itself, so index has nothing left to scan.
    m_indexed = true;
    m_unreadable = false;
    m_openBracket = 0;
    // The text starts with its opening bracket and ends with the closing one; for [] that gives 0
    // and 1.
    m_closeBracket = text.size() - 1;
    m_spans = std::move(spans);
    m_index = std::move(index);
    // The map holds a folder once, so no earlier pairs are hidden. The cache is emptied before it
    // is filled again, or folders missing from the new map would still be found.
    m_shadowed.clear();
    m_decoded.clear();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        m_decoded.insert(it.key(), it.value());
    return true;
}
