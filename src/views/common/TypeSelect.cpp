/*
 * Turns typed keys into a search by the beginnings of names. A key event is stamped with a clock
 * and handed to the search, which restarts or extends the buffer, picks a starting position and
 * walks the names once around; the outcome then becomes a selection, a beep or an unhandled key.
 * The buffer and the time of the last key carry over between calls.
 */
#include "views/common/TypeSelect.h"

#include "model/listing/FileRowModel.h"
#include "views/common/FileListDataSource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextBoundaryFinder>

QString TypeSelectController::folded(const QString& text)
{
    // Decomposing splits an accented letter into its base letter and a combining mark; the loop
    // drops the mark, so "É" ends up as "e".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            result.append(c);
    }
    return result.toCaseFolded();
}

TypeSelectController::Result TypeSelectController::handle(
    const Key& key, int count, const std::function<QString(int)>& name, std::optional<int> focused)
{
    if (key.isAutoRepeat || key.modifiers.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier)
        || key.text.isEmpty())
        return {};
    const char32_t first = key.text.toUcs4().value(0);
    // A space is refused before the buffer and its time are touched, so it neither joins the
    // search nor prolongs it.
    if (QChar::category(first) == QChar::Other_Control || QChar::isSpace(first))
        return {};
    if (key.timestamp - m_lastTimestamp > timeout)
        m_buffer = key.text;
    else
        m_buffer += key.text;
    m_lastTimestamp = key.timestamp;
    if (count <= 0)
        return {Outcome::NoMatch};

    // Counted as the user sees them: a letter typed with its combining mark is several code units
    // but still one character.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, m_buffer);
    int characters = 0;
    while (graphemes.toNextBoundary() >= 0)
        ++characters;
    // One character moves on from the focused item; more refine the search from it.
    const int from = characters == 1 ? (focused ? *focused + 1 : 0) : focused.value_or(0);
    // Brings any start into 0 to count - 1: with 5 items and the last one focused, one character
    // gives from = 5 and start = 0. The focused item is then looked at last, so it can be found
    // again when no other name matches.
    const int start = (from % count + count) % count;
    const QString wanted = folded(m_buffer);
    for (int i = 0; i < count; ++i) {
        const int p = (start + i) % count;
        if (folded(name(p)).startsWith(wanted))
            return {Outcome::Match, p};
    }
    return {Outcome::NoMatch};
}

bool TypeSelectController::handleKeyPress(const QKeyEvent& event, int count,
    const std::function<QString(int)>& name, std::optional<int> focused,
    const std::function<void(int)>& select)
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    // Offset so that the first key is never taken for one typed within the time-out of the start.
    const Key key {
        event.text(), event.modifiers(), event.isAutoRepeat(), double(clock.elapsed()) / 1000 + 1000};
    const Result result = handle(key, count, name, focused);
    switch (result.outcome) {
    case Outcome::Ignored:
        return false;
    case Outcome::NoMatch:
        QApplication::beep();
        break;
    case Outcome::Match:
        select(result.position);
        break;
    }
    return true;
}

TypeSelectController::Items TypeSelectController::itemsOf(const FileListDataSource& source,
    const FileRowModel& rows, const QModelIndex& current, std::function<void(int row)> selectRow)
{
    Items items;
    items.count = source.itemCount();
    items.focused = current.isValid() ? source.flatPosition(current.row()) : std::nullopt;
    // This refers to `rows` as well as `source`, so the model too has to outlive the answer.
    items.name = [&source, &rows](int position) {
        const FileItemPtr item = rows.itemAtRow(source.rowAtPosition(position).value_or(-1));
        return item ? item->fileName : QString();
    };
    items.select = [&source, selectRow = std::move(selectRow)](int position) {
        if (const auto row = source.rowAtPosition(position))
            selectRow(*row);
    };
    return items;
}
