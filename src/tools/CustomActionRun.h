#pragma once

#include "tools/CustomAction.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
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

// Runs one command with `folder` as working directory and waits for it; the error text when it
// could not start or exited with another status than 0. Blocks: never on the interface thread.
std::optional<QString> runActionCommand(
    const ActionCommand& command, CustomAction::Kind kind, const QUrl& folder);
// Runs the commands one after another, each after the previous one ended; the error texts of those
// that failed, in order. Blocks: never on the interface thread.
QStringList runActionCommands(
    const QList<ActionCommand>& commands, const CustomAction& action, const QUrl& folder);

// Runs the action on the items `urls` of the shown `folder` in the background and returns at once;
// `finished`, when given, gets the error texts of the run (none when every command succeeded) on the
// interface thread. Runs started one after another may overlap.
void runCustomAction(const CustomAction& action, const QList<QUrl>& urls, const QUrl& folder,
    std::function<void(const QStringList& errors)> finished = {});

// The title of the alert that lists a run's errors: "“name” failed".
QString actionFailureTitle(const CustomAction& action);
