#pragma once

#include "model/commands/Commands.h"

#include <QList>

#include <array>
#include <initializer_list>

// A view's table from command to handler: what the view answers and how, in one list. Handlers are
// plain functions (captureless lambdas) over the view, so the table is built once for all views.
template <typename Target, typename... Args> class CommandDispatch
{
public:
    using Handler = void (*)(Target&, Args...);
    struct Entry
    {
        Command command;
        Handler run;
    };

    CommandDispatch(std::initializer_list<Entry> entries)
    {
        for (const Entry& entry : entries) {
            Q_ASSERT_X(!m_handlers[index(entry.command)], "CommandDispatch", "a command is handled twice");
            m_handlers[index(entry.command)] = entry.run;
            m_commands.append(entry.command);
        }
    }

    bool handles(Command command) const { return m_handlers[index(command)] != nullptr; }

    // Runs the command's handler; false when the table has none.
    bool perform(Target& target, Command command, Args... args) const
    {
        const Handler run = m_handlers[index(command)];
        if (!run)
            return false;
        run(target, args...);
        return true;
    }

    // The commands of the table, in its order.
    const QList<Command>& commands() const { return m_commands; }

private:
    static std::size_t index(Command command) { return static_cast<std::size_t>(command); }

    std::array<Handler, 256> m_handlers {};
    QList<Command> m_commands;
};
