/*
 * Expands a custom action's body into commands and runs them through /bin/sh off the interface
 * thread. runCustomAction builds the commands first, then a background queue runs them in order
 * and the error texts go back to the main queue. For a shell body, expansion records the quoting
 * at each character, then swaps placeholders for parameter references, while the values travel
 * separately as arguments and environment variables. An AppleScript body is expanded with quoted
 * literals instead, but running it only yields an error text.
 */
#include "tools/CustomActionRun.h"

#include "model/utilities/Localization.h"
#include "model/utilities/PathHelpers.h"
#include "platform/DispatchQueue.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

const QString pathPlaceholder = QStringLiteral("{path}");
const QString dirPlaceholder = QStringLiteral("{dir}");
const QString namePlaceholder = QStringLiteral("{name}");
const QString stemPlaceholder = QStringLiteral("{stem}");

const QString dirVariable = QStringLiteral("ARVENZO_ACTION_DIR");
const QString nameVariable = QStringLiteral("ARVENZO_ACTION_NAME");
const QString stemVariable = QStringLiteral("ARVENZO_ACTION_STEM");

// The last path component without its extension; a leading dot starts no extension (".profile").
QString actionStem(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

QString actionParentPath(const QString& path)
{
    // A slash at index 0 is the root itself: "/notes.txt" gives "/" rather than an empty string,
    // and so does a path without a slash.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

enum class ShellQuoting { none, single, doubleQuotes };

// The quoting in force at each character of a shell text, as the shell reads quotes and backslashes.
// What this does not follow (a substitution nested in double quotes) can only leave a value
// unquoted or literal: the values themselves never become shell text.
QList<ShellQuoting> shellQuotingOf(const QString& text)
{
    QList<ShellQuoting> quoting(text.size(), ShellQuoting::none);
    ShellQuoting state = ShellQuoting::none;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A quote character gets the state before it: an opening quote is marked none, a closing
        // one with the quoting it ends.
        quoting[i] = state;
        const QChar c = text.at(i);
        // This case comes first because a backslash is an ordinary character inside single quotes;
        // only the next single quote ends them.
        if (state == ShellQuoting::single) {
            if (c == u'\'')
                state = ShellQuoting::none;
        } else if (c == u'\\') {
            // The escaped character keeps the current state and is skipped, so \" does not open or
            // close a quote. The bound check covers a backslash at the end of the text.
            if (i + 1 < text.size())
                quoting[i + 1] = state;
            ++i;
        } else if (c == u'"') {
            state = state == ShellQuoting::doubleQuotes ? ShellQuoting::none : ShellQuoting::doubleQuotes;
        } else if (c == u'\'' && state == ShellQuoting::none) {
            state = ShellQuoting::single;
        }
    }
    return quoting;
}

// The parameter reference a placeholder stands for, written for the quoting around it.
QString shellReference(const QString& placeholder, ShellQuoting quoting)
{
    QString reference;
    if (placeholder == pathPlaceholder)
        reference = QStringLiteral("$@");
    else if (placeholder == dirPlaceholder)
        reference = QStringLiteral("${%1}").arg(dirVariable);
    else if (placeholder == namePlaceholder)
        reference = QStringLiteral("${%1}").arg(nameVariable);
    else
        reference = QStringLiteral("${%1}").arg(stemVariable);
    switch (quoting) {
    case ShellQuoting::doubleQuotes:
        return reference;
    // 'a {name} b' becomes 'a '"${ARVENZO_ACTION_NAME}"' b', which the shell joins into one word.
    case ShellQuoting::single:
        // Out of the single quotes for the reference, then back in.
        return QStringLiteral("'\"%1\"'").arg(reference);
    case ShellQuoting::none:
        break;
    }
    // Outside quotes the reference brings its own double quotes, which stop the shell from
    // splitting a value at spaces; "$@" still gives one word per path.
    return QStringLiteral("\"%1\"").arg(reference);
}

bool isActionPlaceholder(const QString& token)
{
    return token == pathPlaceholder || token == dirPlaceholder || token == namePlaceholder
        || token == stemPlaceholder;
}

QString appleScriptUnavailableText()
{
    return standaloneString("AppleScript actions cannot run on Linux.",
        QStringLiteral("This action is an AppleScript, and AppleScript does not exist on Linux. Use a "
                       "shell action instead."));
}

DispatchQueue& customActionQueue()
{
    // Actions may run for long: they get threads of their own rather than the shared short-work pool.
    // The queue is never destroyed, so that quitting does not wait for a command that never ends.
    static DispatchQueue* queue
        = new DispatchQueue(QStringLiteral("com.quenlith.arvenzo-pro.custom-actions"), DispatchQueue::Kind::Concurrent);
    return *queue;
}

} // namespace

QString substitutePlaceholders(const QString& text,
    const std::function<std::optional<QString>(const QString& placeholder, qsizetype position)>& valueOf)
{
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'{') {
            const qsizetype close = text.indexOf(u'}', i + 1);
            if (close >= 0) {
                // A token without a value costs only its "{": in "{a{dir}" the first try is the
                // whole text, the brace is copied, and the scan then finds "{dir}".
                if (const std::optional<QString> value = valueOf(text.mid(i, close - i + 1), i)) {
                    result += *value;
                    i = close + 1;
                    continue;
                }
            }
        }
        result += c;
        ++i;
    }
    return result;
}

QString substitutePlaceholders(const QString& text, const QHash<QString, QString>& values)
{
    return substitutePlaceholders(text, [&](const QString& placeholder, qsizetype) -> std::optional<QString> {
        const auto found = values.constFind(placeholder);
        return found == values.cend() ? std::nullopt : std::optional<QString>(*found);
    });
}

QString shellSingleQuoted(const QString& text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

QString appleScriptQuoted(const QString& text)
{
    QString escaped = text;
    // Backslashes go first. In the other order, the backslash added before a quote would itself be
    // doubled, and the quote would end the literal early.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

ActionCommand expandActionBody(const CustomAction& action, const QList<QUrl>& urls, const QUrl& folder,
    const std::optional<QUrl>& single)
{
    QStringList paths;
    for (const QUrl& url : single ? QList<QUrl> {*single} : urls)
        paths.append(urlPath(url));
    QString dir;
    QString name;
    // For one item, {dir} is that item's own parent, whatever folder is shown. Otherwise {dir},
    // {name} and {stem} all describe the folder: for /home/pics they are /home/pics, pics and
    // pics.
    if (single) {
        dir = actionParentPath(paths.first());
        name = lastPathComponent(paths.first());
    } else {
        dir = urlPath(folder);
        name = lastPathComponent(dir);
    }
    const QString stem = actionStem(name);

    // AppleScript gets no parameters here, so the values go into the text itself, each as a string
    // literal; several paths are separated by spaces.
    if (action.kind == CustomAction::Kind::appleScript) {
        QStringList quotedPaths;
        for (const QString& path : std::as_const(paths))
            quotedPaths.append(appleScriptQuoted(path));
        const QHash<QString, QString> values {{pathPlaceholder, quotedPaths.join(u' ')},
            {dirPlaceholder, appleScriptQuoted(dir)}, {namePlaceholder, appleScriptQuoted(name)},
            {stemPlaceholder, appleScriptQuoted(stem)}};
        return ActionCommand {substitutePlaceholders(action.body, values), {}, {}};
    }

    // The quoting is taken from the body before expansion, because substitutePlaceholders reports
    // positions in the original text, not in the growing result.
    const QList<ShellQuoting> quoting = shellQuotingOf(action.body);
    const QString script = substitutePlaceholders(
        action.body, [&](const QString& placeholder, qsizetype position) -> std::optional<QString> {
            // Other braces stay as written, so ${HOME} and awk '{print $1}' keep their meaning.
            if (!isActionPlaceholder(placeholder))
                return std::nullopt;
            return shellReference(placeholder, quoting.at(position));
        });
    // convert {path} {dir}/{stem}.jpg becomes convert "$@"
    // "${ARVENZO_ACTION_DIR}"/"${ARVENZO_ACTION_STEM}".jpg; the names themselves are only in the
    // arguments and variables.
    return ActionCommand {script, paths, {{dirVariable, dir}, {nameVariable, name}, {stemVariable, stem}}};
}

QList<ActionCommand> actionCommands(const CustomAction& action, const QList<QUrl>& urls, const QUrl& folder)
{
    QList<ActionCommand> commands;
    // Three items give three commands with runOncePerFile and one without. With no items there is
    // still one command, whose "$@" expands to no words.
    if (action.runOncePerFile && !urls.isEmpty()) {
        for (const QUrl& url : urls)
            commands.append(expandActionBody(action, urls, folder, url));
    } else {
        commands.append(expandActionBody(action, urls, folder, std::nullopt));
    }
    return commands;
}

std::optional<QString> runActionCommand(
    const ActionCommand& command, CustomAction::Kind kind, const QUrl& folder)
{
    if (kind == CustomAction::Kind::appleScript)
        return appleScriptUnavailableText();
    QProcess shell;
    // The script is the argument of -c; "sh" becomes $0 and the item paths $1 onwards.
    QStringList arguments {QStringLiteral("-c"), command.body, QStringLiteral("sh")};
    // The paths must follow "sh": without that word the first path would become $0 and be missing
    // from "$@".
    arguments += command.arguments;
    shell.setProgram(QStringLiteral("/bin/sh"));
    shell.setArguments(arguments);
    shell.setWorkingDirectory(urlPath(folder));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = command.variables.cbegin(); it != command.variables.cend(); ++it)
        environment.insert(it.key(), it.value());
    shell.setProcessEnvironment(environment);
    // A command that reads its input meets the end of it at once instead of waiting, and its
    // output is dropped; only standard error is kept for the error text.
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.start();
    if (!shell.waitForStarted(-1))
        return shell.errorString();
    shell.waitForFinished(-1);
    if (shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0)
        return std::nullopt;
    // What the command wrote itself is preferred; the crash text and the status number are used
    // only when it wrote nothing.
    const QString errors = QString::fromUtf8(shell.readAllStandardError()).trimmed();
    if (!errors.isEmpty())
        return errors;
    if (shell.exitStatus() == QProcess::CrashExit)
        return shell.errorString();
    return standaloneString("Exited with status %lld.", QStringLiteral("Exited with status %lld."))
        .replace(QStringLiteral("%lld"), QString::number(shell.exitCode()));
}

QStringList runActionCommands(
    const QList<ActionCommand>& commands, const CustomAction& action, const QUrl& folder)
{
    // Linux cannot run any of them: one line says so, not one per item.
    if (action.kind == CustomAction::Kind::appleScript)
        return {appleScriptUnavailableText()};
    QStringList errors;
    for (const ActionCommand& command : commands) {
        // A failed command does not stop the ones after it.
        if (const std::optional<QString> error = runActionCommand(command, action.kind, folder))
            errors.append(*error);
    }
    return errors;
}

void runCustomAction(const CustomAction& action, const QList<QUrl>& urls, const QUrl& folder,
    std::function<void(const QStringList& errors)> finished)
{
    // Expansion happens on the calling thread and the lambda holds copies, so the caller's action
    // and lists may change or go away while the commands run.
    const QList<ActionCommand> commands = actionCommands(action, urls, folder);
    customActionQueue().async([commands, action, folder, finished = std::move(finished)] {
        const QStringList errors = runActionCommands(commands, action, folder);
        if (finished)
            DispatchQueue::main().async([finished, errors] { finished(errors); });
    });
}

QString actionFailureTitle(const CustomAction& action)
{
    return standaloneString("“%@” failed", QStringLiteral("“%@” failed"))
        .replace(QStringLiteral("%@"), action.name);
}
