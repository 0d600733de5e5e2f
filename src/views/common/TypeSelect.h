#pragma once

#include <QString>

#include <functional>
#include <optional>

class FileListDataSource;
class FileRowModel;
class QKeyEvent;
class QModelIndex;

// Type-to-select of a file view: the typed beginning of a name picks the item. A single character
// after a pause moves on to the next name that begins with it (wrapping past the end); characters
// typed within the time-out refine the search and keep the current item while it still matches.
// Case and accents are ignored. One per view, main thread.
class TypeSelectController
{
public:
    struct Key
    {
        QString text;
        Qt::KeyboardModifiers modifiers;
        bool isAutoRepeat = false;
        // Seconds on a steady clock.
        double timestamp = 0;
    };

    enum class Outcome { Match, NoMatch, Ignored };
    struct Result
    {
        Outcome outcome = Outcome::Ignored;
        int position = -1;
    };

    // `name(p)` is the name at display position p of `count`; `focused` the focused position.
    Result handle(
        const Key& key, int count, const std::function<QString(int)>& name, std::optional<int> focused);

    // A view's key press over its `count` items: the found item goes to `select`, no match beeps.
    // False when the key is not for type-to-select (the view handles it on).
    bool handleKeyPress(const QKeyEvent& event, int count, const std::function<QString(int)>& name,
        std::optional<int> focused, const std::function<void(int)>& select);

    // A view's items in display order: their number, the name at a position, the focused position and
    // the choice of one.
    struct Items
    {
        int count = 0;
        std::function<QString(int)> name;
        std::optional<int> focused;
        std::function<void(int)> select;
    };
    bool handleKeyPress(const QKeyEvent& event, const Items& items)
    {
        return handleKeyPress(event, items.count, items.name, items.focused, items.select);
    }

    // The items of a file view's rows in the order of `source`, which outlives the answer; the found
    // item's row goes to `selectRow`.
    static Items itemsOf(const FileListDataSource& source, const FileRowModel& rows,
        const QModelIndex& current, std::function<void(int row)> selectRow);

    const QString& buffer() const { return m_buffer; }

    // A name without case or accents, for comparing the beginnings of names.
    static QString folded(const QString& text);

    double timeout = 1.5;

private:
    QString m_buffer;
    double m_lastTimestamp = 0;
};
