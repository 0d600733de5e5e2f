/*
 * Expands the placeholders of a custom action into commands and runs them one after another on a
 * background queue. For a shell body, a scan first finds the quoting at each character, so that
 * each placeholder can become a parameter reference that fits its surroundings while the values
 * travel as arguments and environment variables. Each shell runs in a process group of its own,
 * which a control object shared between the running thread and the interface uses to end it.
 * Output pieces and the final result are posted to the main queue, where the list of runs is
 * looked up by number and updated.
 */
#include "model/tools/CustomActionRun.h"

#include "model/utilities/Localization.h"
#include "model/utilities/PathHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/ExactProcess.h"
#include "platform/FileSystem.h"

#include <QProcess>

#include <chrono>

#include <signal.h>
#include <unistd.h>

namespace {

// The braces belong to the tokens, because substitutePlaceholders looks up the text from "{" to
// "}" inclusive.
const QString pathPlaceholder = QStringLiteral("{path}");
const QString dirPlaceholder = QStringLiteral("{dir}");
const QString namePlaceholder = QStringLiteral("{name}");
const QString stemPlaceholder = QStringLiteral("{stem}");

// shellReference writes these names into the script and expandActionBody sets them in the
// environment, so both must take them from here.
const QString dirVariable = QStringLiteral("ARVENZO_ACTION_DIR");
const QString nameVariable = QStringLiteral("ARVENZO_ACTION_NAME");
const QString stemVariable = QStringLiteral("ARVENZO_ACTION_STEM");

// The last path component without its extension; a leading dot starts no extension (".profile").
QString actionStem(const QString& name)
{
    // Only the last extension goes: "photo.tar.gz" gives "photo.tar".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

QString actionParentPath(const QString& path)
{
    // An item directly under the root has its only slash at 0, so "/a" gives "/" rather than an
    // empty folder; "/a/b" gives "/a".
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

enum class ShellQuoting { none, single, doubleQuotes };

bool isActionPlaceholder(const QString& token)
{
    return token == pathPlaceholder || token == dirPlaceholder || token == namePlaceholder
        || token == stemPlaceholder;
}

// What the shell is reading at a point of a script: a quoted text, a comment, or code, whose own
// kind says what ends it.
enum class ShellReading { script, single, doubleQuotes, commandSubstitution, backticks, parameter, comment };

// One level of the nesting that shellQuotingOf keeps as a stack, the innermost level last.
struct ShellReadingFrame
{
    ShellReading reading;
    // Open parentheses inside a command substitution, which its ")" does not end.
    int parentheses = 0;
};

ShellQuoting quotingOfFrames(const QList<ShellReadingFrame>& frames)
{
    // Goes from the innermost level outwards and stops at the first one that settles the quoting.
    // With the levels script, doubleQuotes, parameter, the parameter is passed over and the answer
    // is doubleQuotes; with a commandSubstitution on top it is none.
    for (qsizetype i = frames.size() - 1; i >= 0; --i) {
        switch (frames.at(i).reading) {
        case ShellReading::single:
            return ShellQuoting::single;
        case ShellReading::doubleQuotes:
            return ShellQuoting::doubleQuotes;
        case ShellReading::parameter:
            // "${x:-…}" reads its word in the quoting around it.
            continue;
        default:
            return ShellQuoting::none;
        }
    }
    return ShellQuoting::none;
}

// A "#" starts a comment only at the start of a word.
bool startsShellWord(const QString& text, qsizetype i)
{
    // So "a#b" holds no comment, while "ls #b" does.
    return i == 0 || QStringLiteral(" \t\n;&|()<>").contains(text.at(i - 1));
}

// The quoting in force at each character of a shell text, as the shell's grammar nests quotes,
// comments, "$( … )", backticks and "${ … }": a command substitution inside double quotes starts
// unquoted again. The placeholders themselves are read as plain words.
QList<ShellQuoting> shellQuotingOf(const QString& text)
{
    QList<ShellQuoting> quoting(text.size(), ShellQuoting::none);
    QList<ShellReadingFrame> frames {{ShellReading::script}};
    qsizetype i = 0;
    // Gives the next character the same state and steps over it, so that an escaped character or
    // the second half of "$(" or "${" is not read as syntax by itself. The bounds check covers a
    // text that ends in a backslash.
    const auto markNext = [&](ShellQuoting state) {
        if (i + 1 < text.size())
            quoting[i + 1] = state;
        ++i;
    };
    for (; i < text.size(); ++i) {
        const ShellQuoting state = quotingOfFrames(frames);
        quoting[i] = state;
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        // The list is never empty here: the bottom script level has no branch that removes it. The
        // reference may dangle once `frames` grows, so nothing reads `frame` after an append.
        ShellReadingFrame& frame = frames.last();
        // A placeholder is stepped over whole, in whatever is being read. Otherwise, in
        // "${x:-{path}}", the "}" of {path} would end the parameter one character early. The inner
        // loop stops on the closing brace and the outer one moves past it.
        if (c == u'{') {
            const qsizetype close = text.indexOf(u'}', i + 1);
            if (close > i && isActionPlaceholder(text.mid(i, close - i + 1))) {
                for (; i < close; ++i)
                    quoting[i + 1] = state;
                continue;
            }
        }
        switch (frame.reading) {
        // Inside single quotes a backslash is an ordinary character, so only the next single quote
        // matters.
        case ShellReading::single:
            if (c == u'\'')
                frames.removeLast();
            continue;
        case ShellReading::comment:
            if (c == u'\n')
                frames.removeLast();
            continue;
        // Single quotes and "#" mean nothing special here, but substitutions still open a level of
        // their own, and the double quotes resume when it ends.
        case ShellReading::doubleQuotes:
            if (c == u'\\')
                markNext(state);
            else if (c == u'"')
                frames.removeLast();
            else if (c == u'`')
                frames.append({ShellReading::backticks});
            else if (c == u'$' && next == u'(') {
                markNext(state);
                frames.append({ShellReading::commandSubstitution});
            } else if (c == u'$' && next == u'{') {
                markNext(state);
                frames.append({ShellReading::parameter});
            }
            continue;
        default:
            break;
        }
        if (c == u'\\') {
            markNext(state);
        } else if (c == u'\'') {
            frames.append({ShellReading::single});
        } else if (c == u'"') {
            frames.append({ShellReading::doubleQuotes});
        } else if (c == u'`') {
            // Opening and closing backticks look the same, so the innermost level decides which
            // one this is.
            if (frame.reading == ShellReading::backticks)
                frames.removeLast();
            else
                frames.append({ShellReading::backticks});
        } else if (c == u'$' && next == u'(') {
            // The "(" has to be skipped before the new level starts; read inside it, it would
            // count as a nested parenthesis and the matching ")" would not end the substitution.
            markNext(state);
            frames.append({ShellReading::commandSubstitution});
        } else if (c == u'$' && next == u'{') {
            markNext(state);
            // In "${x#y}" or "${#x}" the "#" is an operator, which is why the comment test below
            // leaves parameters out.
            frames.append({ShellReading::parameter});
        } else if (c == u'#' && frame.reading != ShellReading::parameter && startsShellWord(text, i)) {
            frames.append({ShellReading::comment});
        } else if (frame.reading == ShellReading::commandSubstitution && c == u'(') {
            // In "$( (cd a) )" the inner "(" raises the count to 1, the first ")" brings it back
            // to 0 and the second one ends the substitution.
            ++frame.parentheses;
        } else if (frame.reading == ShellReading::commandSubstitution && c == u')') {
            if (frame.parentheses == 0)
                frames.removeLast();
            else
                --frame.parentheses;
        } else if (frame.reading == ShellReading::parameter && c == u'}') {
            frames.removeLast();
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
    // The reference must end up between double quotes, or the shell would split its value at
    // spaces and expand wildcards. Inside double quotes they are already there, and another pair
    // would close them. '{name} x' becomes ''"${ARVENZO_ACTION_NAME}"' x'. A quoted "$@" gives one
    // word per item path.
    switch (quoting) {
    case ShellQuoting::doubleQuotes:
        return reference;
    case ShellQuoting::single:
        // Out of the single quotes for the reference, then back in.
        return QStringLiteral("'\"%1\"'").arg(reference);
    case ShellQuoting::none:
        break;
    }
    return QStringLiteral("\"%1\"").arg(reference);
}

QString appleScriptUnavailableText()
{
    return CustomAction::cannotRunReason();
}

// How long a cancelled command may take to end after it was asked to.
constexpr int cancelGraceMs = 2000;

DispatchQueue& customActionQueue()
{
    // Actions may run for long: they get threads of their own rather than the shared short-work pool.
    // The queue is never destroyed, so that quitting does not wait for a command that never ends.
    static DispatchQueue* queue = new DispatchQueue(
        QStringLiteral("com.quenlith.arvenzo-pro.custom-actions"), DispatchQueue::Kind::Concurrent);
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
                // A token without a value costs only its "{": in "{ {path}" the first lookup gets
                // "{ {path}" and fails, the brace is copied, and the scan still finds {path}
                // further on.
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
    // The quote is closed, an escaped one is written, and the quote is opened again: it's becomes
    // 'it'\''s'.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

QString appleScriptQuoted(const QString& text)
{
    QString escaped = text;
    // Backslashes go first; in the other order, those added before the double quotes would be
    // doubled as well and the quotes would end the literal.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

ActionCommand expandActionBody(const CustomAction& action, const QList<QUrl>& urls, const QUrl& folder,
    const std::optional<QUrl>& single)
{
    QStringList paths;
    // With `single`, the other URLs are left out of the command altogether.
    for (const QUrl& url : single ? QList<QUrl> {*single} : urls)
        paths.append(urlPath(url));
    QString dir;
    QString name;
    if (single) {
        // The folder comes from the item itself, not from `folder`, so {dir} is right for an item
        // that lies elsewhere: /a/b/c.txt gives the folder /a/b and the name c.txt.
        dir = actionParentPath(paths.first());
        name = lastPathComponent(paths.first());
    } else {
        // For a command that covers all items, {name} and {stem} stand for the shown folder, not
        // for any of the items.
        dir = urlPath(folder);
        name = lastPathComponent(dir);
    }
    const QString stem = actionStem(name);

    if (action.kind == CustomAction::Kind::appleScript) {
        // Here the values become part of the text, so each is quoted as a literal; several paths
        // stand side by side, separated by spaces.
        QStringList quotedPaths;
        for (const QString& path : std::as_const(paths))
            quotedPaths.append(appleScriptQuoted(path));
        const QHash<QString, QString> values {{pathPlaceholder, quotedPaths.join(u' ')},
            {dirPlaceholder, appleScriptQuoted(dir)}, {namePlaceholder, appleScriptQuoted(name)},
            {stemPlaceholder, appleScriptQuoted(stem)}};
        return ActionCommand {substitutePlaceholders(action.body, values), {}, {}};
    }

    // Computed on the body as written, because the positions substitutePlaceholders reports are
    // positions in that same text, not in the growing result.
    const QList<ShellQuoting> quoting = shellQuotingOf(action.body);
    const QString script = substitutePlaceholders(
        action.body, [&](const QString& placeholder, qsizetype position) -> std::optional<QString> {
            // Other braces belong to the script and stay, such as those of awk '{print $1}'.
            if (!isActionPlaceholder(placeholder))
                return std::nullopt;
            return shellReference(placeholder, quoting.at(position));
        });
    return ActionCommand {script, paths, {{dirVariable, dir}, {nameVariable, name}, {stemVariable, stem}}};
}

QList<ActionCommand> actionCommands(const CustomAction& action, const QList<QUrl>& urls, const QUrl& folder)
{
    QList<ActionCommand> commands;
    // Three items give three commands when the action runs once per file, and one command with
    // three paths when it does not. Without items there is still one command, for the folder
    // alone.
    if (action.runOncePerFile && !urls.isEmpty()) {
        for (const QUrl& url : urls)
            commands.append(expandActionBody(action, urls, folder, url));
    } else {
        commands.append(expandActionBody(action, urls, folder, std::nullopt));
    }
    return commands;
}

void ActionRunControl::cancel()
{
    // The flag is set before the group is read, while setGroup stores the group before it reads
    // the flag. Whichever way the two threads interleave, at least one of them sees the other's
    // value and sends the signal; swapping either pair could lose a cancel.
    m_cancelled = true;
    // A negative number addresses the whole process group, and the test for 0 leaves out the time
    // between commands.
    if (const qint64 group = m_group; group > 0)
        ::kill(-pid_t(group), SIGTERM);
}

void ActionRunControl::setGroup(qint64 group)
{
    m_group = group;
    // A cancel that came while the command started.
    if (group > 0 && m_cancelled)
        ::kill(-pid_t(group), SIGTERM);
}

std::optional<QString> runActionCommand(
    const ActionCommand& command, CustomAction::Kind kind, const QUrl& folder, ActionRunControl* control)
{
    if (kind == CustomAction::Kind::appleScript)
        return appleScriptUnavailableText();
    // Without this a cancelled run would still start a shell; no text is returned because a cancel
    // is not an error.
    if (control && control->isCancelled())
        return std::nullopt;
    QProcess shell;
    // The script is the argument of -c; "sh" becomes $0 and the item paths $1 onwards, each the
    // item's own bytes.
    ExactProcessStart start;
    start.program = "/bin/sh";
    start.arguments = {"-c", command.body.toUtf8(), "sh"};
    for (const QString& argument : command.arguments)
        start.arguments.append(encodedFileName(argument));
    for (auto it = command.variables.cbegin(); it != command.variables.cend(); ++it)
        start.variables.append({it.key().toUtf8(), encodedFileName(it.value())});
    start.workingFolder = encodedFileName(urlPath(folder));
    // A group of its own: a cancel ends what the command started too.
    start.ownGroup = true;
    // A command that reads its input gets an end of file at once instead of waiting for someone to
    // type.
    shell.setStandardInputFile(QProcess::nullDevice());
    // Without a control nobody takes the standard output, and QProcess would hold all of it in
    // memory until the end.
    if (!control)
        shell.setStandardOutputFile(QProcess::nullDevice());
    startExactProcess(shell, start);
    if (!shell.waitForStarted(-1))
        return shell.errorString();
    // Taken now: once the command has ended QProcess reports 0, and kill(0) would hit this process.
    const pid_t group = pid_t(shell.processId());
    const auto endGroup = [group](int signal) {
        if (group > 0)
            ::kill(-group, signal);
    };
    if (control)
        control->setGroup(group);
    QByteArray errors;
    // Empties both channels, also while the command still runs. Standard error is kept as well as
    // passed on, since it may become the error text at the end.
    const auto forward = [&] {
        const QByteArray output = control ? shell.readAllStandardOutput() : QByteArray();
        const QByteArray error = shell.readAllStandardError();
        errors += error;
        if (control && control->output) {
            if (!output.isEmpty())
                control->output(output, false);
            if (!error.isEmpty())
                control->output(error, true);
        }
    };
    bool signalled = false;
    std::chrono::steady_clock::time_point askedToEnd;
    // Wakes up every 100 ms to hand on new output and to notice a cancel, as no event loop runs
    // for this process object.
    while (!shell.waitForFinished(100)) {
        // waitForFinished also returns false when the process is no longer running, so without
        // this test the loop could go on forever.
        if (shell.state() == QProcess::NotRunning)
            break;
        forward();
        if (!control || !control->isCancelled())
            continue;
        const auto now = std::chrono::steady_clock::now();
        // The first pass after a cancel sends SIGTERM and starts the clock. Once more than 2000 ms
        // have gone by, SIGKILL goes out on each pass until the shell has ended, which also
        // reaches a command that ignores the request.
        if (!signalled) {
            signalled = true;
            askedToEnd = now;
            endGroup(SIGTERM);
        } else if (now - askedToEnd > std::chrono::milliseconds(cancelGraceMs)) {
            endGroup(SIGKILL);
        }
    }
    // Collects what was written between the last pass and the end.
    forward();
    if (control) {
        // What the command left running in its group goes with a cancel.
        if (control->isCancelled())
            endGroup(SIGKILL);
        // From here on the number may be given to another process, so a later cancel must not find
        // it.
        control->setGroup(0);
        // Comes before the exit status is looked at: a shell ended by the cancel has crashed as
        // far as QProcess is concerned and would otherwise be reported as a failure.
        if (control->isCancelled())
            return std::nullopt;
    }
    if (shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0)
        return std::nullopt;
    // Only reached on failure, so warnings of a command that exits with 0 are not reported as
    // errors.
    const QString errorText = QString::fromUtf8(errors).trimmed();
    if (!errorText.isEmpty())
        return errorText;
    if (shell.exitStatus() == QProcess::CrashExit)
        return shell.errorString();
    // The number is put in by plain replacement: status 3 gives "Exited with status 3."
    return standaloneString("Exited with status %lld.", QStringLiteral("Exited with status %lld."))
        .replace(QStringLiteral("%lld"), QString::number(shell.exitCode()));
}

QStringList runActionCommands(const QList<ActionCommand>& commands, const CustomAction& action,
    const QUrl& folder, ActionRunControl* control)
{
    // Linux cannot run any of them: one line says so, not one per item.
    if (action.kind == CustomAction::Kind::appleScript)
        return {appleScriptUnavailableText()};
    QStringList errors;
    for (const ActionCommand& command : commands) {
        if (control && control->isCancelled())
            break;
        // A failure is noted and the next command still runs, so one bad item does not hold up the
        // rest.
        if (const std::optional<QString> error = runActionCommand(command, action.kind, folder, control))
            errors.append(*error);
    }
    return errors;
}

void runCustomAction(const CustomAction& action, const QList<QUrl>& urls, const QUrl& folder,
    std::function<void(const QStringList& errors)> finished)
{
    // Expanded before the work is queued and captured by value, so the background thread needs
    // nothing from the caller. No control is passed on, so such a run cannot be cancelled and its
    // standard output is discarded.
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

CustomActionRuns& CustomActionRuns::shared()
{
    // Never deleted, so a block still waiting in the main queue can call shared() at any time.
    static CustomActionRuns* runs = new CustomActionRuns;
    return *runs;
}

quint64 CustomActionRuns::start(const CustomAction& action, const QList<QUrl>& urls, const QUrl& folder)
{
    Run run;
    run.id = ++m_lastId;
    run.action = action;
    run.control = std::make_shared<ActionRunControl>();
    // The callbacks carry the number, not a pointer to the run: the list may move its elements or
    // drop them before a block arrives.
    const quint64 id = run.id;
    // Pieces come in order through the main queue, and the end comes after the last of them.
    run.control->output = [id](const QByteArray& text, bool) {
        DispatchQueue::main().async([id, text] { shared().append(id, QString::fromUtf8(text)); });
    };
    // Copied before the run is moved into the list; this share keeps the control alive for the
    // background thread even if the run is forgotten.
    const std::shared_ptr<ActionRunControl> control = run.control;
    m_runs.append(std::move(run));
    // The run is already in the list, so a receiver can look it up, and no command has started
    // yet.
    emit runStarted(id);
    const QList<ActionCommand> commands = actionCommands(action, urls, folder);
    customActionQueue().async([id, commands, action, folder, control] {
        const QStringList errors = runActionCommands(commands, action, folder, control.get());
        DispatchQueue::main().async([id, errors] { shared().finish(id, errors); });
    });
    return id;
}

bool CustomActionRuns::cancel(quint64 id)
{
    Run* run = find(id);
    if (!run || run->state != State::running)
        return false;
    // The state stays `running` until finish arrives from the background thread, so a second
    // cancel before then returns true as well.
    run->control->cancel();
    return true;
}

void CustomActionRuns::clearEnded()
{
    // Runs still going are kept, since append and finish have yet to find them.
    m_runs.removeIf([](const Run& run) { return run.state != State::running; });
    emit runsCleared();
}

const CustomActionRuns::Run* CustomActionRuns::run(quint64 id) const
{
    for (const Run& run : m_runs) {
        if (run.id == id)
            return &run;
    }
    return nullptr;
}

CustomActionRuns::Run* CustomActionRuns::find(quint64 id)
{
    return const_cast<Run*>(std::as_const(*this).run(id));
}

void CustomActionRuns::append(quint64 id, const QString& text)
{
    // A piece for a number that is no longer listed is dropped quietly.
    if (Run* run = find(id)) {
        run->output += text;
        emit runChanged(id);
    }
}

void CustomActionRuns::finish(quint64 id, const QStringList& errors)
{
    Run* run = find(id);
    if (!run)
        return;
    run->errors = errors;
    // The cancel is tested first because a cancelled command returns no error text, and the run
    // would otherwise pass for a success. A run cancelled after an earlier command failed counts
    // as cancelled but keeps that error.
    run->state = run->control->isCancelled() ? State::cancelled
        : errors.isEmpty()                   ? State::succeeded
                                             : State::failed;
    // The state and errors are set before either signal, so receivers of both see the final
    // result.
    emit runChanged(id);
    emit runEnded(id);
}
