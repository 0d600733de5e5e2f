#pragma once

#include "model/tools/CustomAction.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Running a custom action: its body with the placeholders {path}, {dir}, {name} and {stem} filled in
// for the items and the shown folder, once per item or once for all, one command after another.
//
// A shell body never receives a file name as shell text. Each placeholder becomes a reference to a
// parameter ("$@" for the item paths, ${ARVENZO_ACTION_DIR}, ${ARVENZO_ACTION_NAME} and
// ${ARVENZO_ACTION_STEM}) whose value is passed beside the script, so a name such as "$(touch x)" or
// one holding quotes, backticks or newlines reaches the command literally, whatever quotes the user
// wrote around the placeholder.

// One command of a run: the text given to the interpreter, and for a shell body the values its
// parameter references stand for.
struct ActionCommand
{
    QString body;
    // The item paths, in order: the script's "$1" onwards.
    QStringList arguments;
    // The folder, name and stem values, added to the environment of the shell.
    QHash<QString, QString> variables;

    friend bool operator==(const ActionCommand&, const ActionCommand&) = default;
};

// Replaces each placeholder of `text` in one pass from left to right: at a "{", the text up to the
// first "}" after it is looked up with `valueOf` (given the token and the position of its "{");
// without a "}" or without a value the "{" stays. Values are never scanned again.
QString substitutePlaceholders(const QString& text,
    const std::function<std::optional<QString>(const QString& placeholder, qsizetype position)>& valueOf);
QString substitutePlaceholders(const QString& text, const QHash<QString, QString>& values);

// The text between single quotes, each single quote written as '\''.
QString shellSingleQuoted(const QString& text);
// An AppleScript string literal: backslashes doubled, double quotes escaped, between double quotes.
QString appleScriptQuoted(const QString& text);

// The command for the items `urls` shown in `folder`; with `single`, for that one item alone.
ActionCommand expandActionBody(const CustomAction& action, const QList<QUrl>& urls, const QUrl& folder,
    const std::optional<QUrl>& single);
// The commands of one run: one per item when the action runs once per file and there are items,
// otherwise one for all of them.
QList<ActionCommand> actionCommands(const CustomAction& action, const QList<QUrl>& urls, const QUrl& folder);

// What a run shares with whoever watches it: whether it was cancelled, the process group of the
// command that runs (each command is the leader of a group of its own, so ending the group ends
// whatever the command started), and where the output goes as it comes.
class ActionRunControl
{
public:
    // Called on the run's thread with each piece of standard output (`error` false) or standard
    // error (`error` true), in the order read.
    std::function<void(const QByteArray& text, bool error)> output;

    // Ends the run: the command running now and its group are stopped (asked first, killed two
    // seconds later), and no further command starts. Any thread.
    void cancel();
    bool isCancelled() const { return m_cancelled; }

    // The run's side: the group of the command now running (0 between commands).
    void setGroup(qint64 group);

private:
    std::atomic<bool> m_cancelled = false;
    std::atomic<qint64> m_group = 0;
};

// Runs one command with `folder` as working directory and waits for it; the error text when it
// could not start or exited with another status than 0. With `control`, its output goes there and a
// cancel ends it (no error text then). Blocks: never on the interface thread.
std::optional<QString> runActionCommand(const ActionCommand& command, CustomAction::Kind kind,
    const QUrl& folder, ActionRunControl* control = nullptr);
// Runs the commands one after another, each after the previous one ended; the error texts of those
// that failed, in order. A cancelled run starts no further command. Blocks: never on the interface
// thread.
QStringList runActionCommands(const QList<ActionCommand>& commands, const CustomAction& action,
    const QUrl& folder, ActionRunControl* control = nullptr);

// Runs the action on the items `urls` of the shown `folder` in the background and returns at once;
// `finished`, when given, gets the error texts of the run (none when every command succeeded) on the
// interface thread. Runs started one after another may overlap.
void runCustomAction(const CustomAction& action, const QList<QUrl>& urls, const QUrl& folder,
    std::function<void(const QStringList& errors)> finished = {});

// The title of the alert that lists a run's errors: "“name” failed".
QString actionFailureTitle(const CustomAction& action);

// The runs of custom actions in this process, each with its output and errors as they came, by
// number, so that a run can be followed and cancelled from the interface. Nothing a run writes is
// dropped. Main thread.
class CustomActionRuns : public QObject
{
    Q_OBJECT
public:
    enum class State { running, succeeded, failed, cancelled };
    struct Run
    {
        quint64 id = 0;
        CustomAction action;
        State state = State::running;
        // Standard output and standard error in the order they came.
        QString output;
        // The failed commands' error texts, in order.
        QStringList errors;
        std::shared_ptr<ActionRunControl> control;
    };

    static CustomActionRuns& shared();

    // Starts the action on `urls` shown in `folder` in the background; the run's number.
    quint64 start(const CustomAction& action, const QList<QUrl>& urls, const QUrl& folder);
    // Cancels the run with that number; false when none is running.
    bool cancel(quint64 id);
    // Forgets the runs that ended.
    void clearEnded();

    const QList<Run>& runs() const { return m_runs; }
    const Run* run(quint64 id) const;

signals:
    void runStarted(quint64 id);
    // Output came, or the run ended.
    void runChanged(quint64 id);
    void runEnded(quint64 id);
    void runsCleared();

private:
    Run* find(quint64 id);
    void append(quint64 id, const QString& text);
    void finish(quint64 id, const QStringList& errors);

    QList<Run> m_runs;
    quint64 m_lastId = 0;
};
