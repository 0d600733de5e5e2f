#include "model/files/ShownNames.h"

#include "platform/FileSystem.h"

#include <QChar>

#include <algorithm>
#include <vector>

namespace {

constexpr char16_t unknownMark = 0xFFFD;
// A name holds at most 255 bytes, and no UTF-16 unit of it takes less than one.
constexpr qsizetype maxNameUnits = 255;

// The visible mark of a character that would not show, or 0 for one that shows as itself.
char16_t markOf(char32_t c)
{
    // The control pictures of C0 and DEL: "␉" for a tab, "␊" for a line feed.
    if (c < 0x20)
        return char16_t(0x2400 + c);
    if (c == 0x7F)
        return 0x2421;
    if (c == 0x85 || c == 0x2028 || c == 0x2029)
        return 0x2424;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Surrogate:
        return unknownMark;
    case QChar::Other_Format:
        // The joiners and the tag characters belong to emoji and scripts that need them.
        if (c == 0x200C || c == 0x200D || (c >= 0xE0020 && c <= 0xE007F))
            return 0;
        return unknownMark;
    default:
        return 0;
    }
}

// One character of a name: where it lies in the name and in the shown text.
struct Piece
{
    qsizetype from, to;
    qsizetype shownFrom, shownTo;
};

QString shownWithPieces(const QString& name, std::vector<Piece>* pieces)
{
    QString shown;
    shown.reserve(name.size());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t u = name[i].unicode();
        const qsizetype shownFrom = shown.size();
        qsizetype length = 1;
        // Plain ASCII letters, digits and the common marks skip the lookup.
        if (u >= 0x20 && u < 0x7F) {
            shown.append(QChar(u));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && name[i + 1].isLowSurrogate()) {
            length = 2;
            const char32_t code = QChar::surrogateToUcs4(u, name[i + 1].unicode());
            if (const char16_t mark = markOf(code))
                shown.append(QChar(mark));
            else
                shown.append(QStringView(name).mid(i, 2));
        } else if (isEscapedByte(u)) {
            // A byte that is no UTF-8.
            shown.append(QChar(unknownMark));
        } else if (const char16_t mark = markOf(u)) {
            shown.append(QChar(mark));
        } else {
            shown.append(QChar(u));
        }
        if (pieces)
            pieces->push_back({i, i + length, shownFrom, shown.size()});
        i += length;
    }
    return shown;
}

// Whether every character of `name` shows as itself, as in nearly every name: told without
// building the shown text.
bool showsAsItIs(const QString& name)
{
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = name[i].unicode();
        if (u >= 0x20 && u < 0x7F)
            continue;
        if (QChar::isHighSurrogate(u) && i + 1 < n && name[i + 1].isLowSurrogate()) {
            if (markOf(QChar::surrogateToUcs4(u, name[i + 1].unicode())))
                return false;
            ++i;
            continue;
        }
        if (isEscapedByte(u) || markOf(u))
            return false;
    }
    return true;
}

} // namespace

QString visibleFileName(const QString& name)
{
    if (showsAsItIs(name))
        return name;
    const QString shown = shownWithPieces(name, nullptr);
    // Most names show as they are: those keep their text, shared with the name.
    return shown == name ? name : shown;
}

QString editedFileName(const QString& name, const QString& typed)
{
    std::vector<Piece> pieces;
    const QString shown = shownWithPieces(name, &pieces);
    if (typed == shown)
        return name;
    // Longer than a name can be: refused as it stands, since what it stands for is no shorter.
    const qsizetype n = shown.size();
    const qsizetype m = typed.size();
    if (n > maxNameUnits || m > maxNameUnits)
        return typed;
    // The longest common subsequence of the shown and the typed text, in UTF-16 units: what the edit
    // left as shown, wherever the user typed or deleted around it.
    std::vector<uint16_t> common(size_t((n + 1) * (m + 1)), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> uint16_t& { return common[size_t(i * (m + 1) + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = shown[i] == typed[j] ? uint16_t(at(i + 1, j + 1) + 1)
                                            : std::max(at(i + 1, j), at(i, j + 1));
    }
    // A mark left as shown stands for the name's own character; everything else is the typed text.
    std::vector<const Piece*> markAt(size_t(n), nullptr);
    for (const Piece& piece : pieces) {
        if (QStringView(shown).mid(piece.shownFrom, piece.shownTo - piece.shownFrom)
            != QStringView(name).mid(piece.from, piece.to - piece.from))
            markAt[size_t(piece.shownFrom)] = &piece;
    }
    QString edited;
    edited.reserve(m);
    qsizetype i = 0;
    for (qsizetype j = 0; j < m;) {
        if (i < n && shown[i] == typed[j]) {
            if (const Piece* mark = markAt[size_t(i)])
                edited += QStringView(name).mid(mark->from, mark->to - mark->from);
            else
                edited += typed[j];
            ++i;
            ++j;
        } else if (i < n && at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            edited += typed[j];
            ++j;
        }
    }
    return edited;
}

QString fileNameTextShownAt(const QString& name, qsizetype from, qsizetype to)
{
    std::vector<Piece> pieces;
    shownWithPieces(name, &pieces);
    QString text;
    for (const Piece& piece : pieces) {
        if (piece.shownTo > from && piece.shownFrom < to)
            text += QStringView(name).mid(piece.from, piece.to - piece.from);
    }
    return text;
}
