#include "model/tools/GitRepo.h"

#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QProcess>
#include <QSet>

#include <future>

#include <signal.h>
#include <unistd.h>

namespace {

// The system's git, never a program of that name that a search path puts first.
const QString gitProgram = QStringLiteral("/usr/bin/git");

bool runGitVersion()
{
    QProcess git;
    git.start(gitProgram, {QStringLiteral("--version")});
    if (!git.waitForFinished(10000)) {
        git.kill();
        git.waitForFinished(1000);
        return false;
    }
    return git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0
        && git.readAllStandardOutput().startsWith("git");
}

std::shared_future<bool>& gitLookUp()
{
    static std::shared_future<bool> lookUp = std::async(std::launch::async, runGitVersion).share();
    return lookUp;
}

// Settings given through the environment keep names and values apart, whatever bytes a name holds;
// they add to those the caller's own environment gives.
void addGitSettings(QProcessEnvironment& environment, const QList<std::pair<QString, QString>>& settings)
{
    bool counted = false;
    int count = environment.value(QStringLiteral("GIT_CONFIG_COUNT")).toInt(&counted);
    if (!counted || count < 0)
        count = 0;
    for (const auto& [name, value] : settings) {
        environment.insert(QStringLiteral("GIT_CONFIG_KEY_%1").arg(count), name);
        environment.insert(QStringLiteral("GIT_CONFIG_VALUE_%1").arg(count), value);
        ++count;
    }
    environment.insert(QStringLiteral("GIT_CONFIG_COUNT"), QString::number(count));
}

// The output of a rev-parse query: one line, whatever characters the path holds before its end.
std::optional<QString> revParseLine(const QString& folder, const QString& query)
{
    GitRunOptions options;
    options.timeout = gitReadTimeout;
    const GitRunResult result = runGit({QStringLiteral("rev-parse"), query}, folder, options);
    if (!result.ok || !result.output.endsWith('\n'))
        return std::nullopt;
    return decodedFileName(result.output.chopped(1));
}

std::optional<GitFileStatus> gitStatusOfLetter(QChar letter)
{
    switch (letter.unicode()) {
    case 'M':
    case 'T':
        return GitFileStatus::modified;
    case 'A':
        return GitFileStatus::added;
    case 'D':
        return GitFileStatus::deleted;
    case 'R':
        return GitFileStatus::renamed;
    case 'C':
        return GitFileStatus::copied;
    default:
        return std::nullopt;
    }
}

// The path after `fields` blank-separated fields of a record; none when the record is shorter.
std::optional<QByteArray> statusPathAfterFields(const QByteArray& record, int fields)
{
    qsizetype at = 0;
    for (int i = 0; i < fields; ++i) {
        at = record.indexOf(' ', at);
        if (at < 0)
            return std::nullopt;
        ++at;
    }
    if (at >= record.size())
        return std::nullopt;
    return record.mid(at);
}

// Merges `state` into the entry of `path`: the later state in the enumeration's order wins, and
// either side's staged or unstaged change counts.
void mergeGitState(QHash<QString, GitItemStatus>& states, const QString& path, const GitItemStatus& state)
{
    const auto it = states.find(path);
    if (it == states.end()) {
        states.insert(path, state);
        return;
    }
    if (int(state.status) > int(it->status))
        it->status = state.status;
    it->staged = it->staged || state.staged;
    it->unstaged = it->unstaged || state.unstaged;
}

} // namespace

std::optional<GitFileStatus> gitStatusForCode(QStringView code)
{
    if (code.size() != 2)
        return std::nullopt;
    const QChar x = code.at(0);
    const QChar y = code.at(1);
    if (code == u"??")
        return GitFileStatus::untracked;
    if (code == u"!!")
        return GitFileStatus::ignored;
    if (x == u'U' || y == u'U' || code == u"AA" || code == u"DD")
        return GitFileStatus::conflicted;
    const std::optional<GitFileStatus> index = gitStatusOfLetter(x);
    const std::optional<GitFileStatus> tree = gitStatusOfLetter(y);
    if (index && tree)
        return int(*index) > int(*tree) ? index : tree;
    return index ? index : tree;
}

bool gitAvailable()
{
    return gitLookUp().get();
}

void findGitInBackground()
{
    gitLookUp();
}

std::optional<bool> gitAvailableIfKnown()
{
    const std::shared_future<bool>& lookUp = gitLookUp();
    if (lookUp.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    return lookUp.get();
}

GitRunResult runGit(const QStringList& arguments, const QString& folder, const GitRunOptions& options)
{
    QProcess git;
    // Entered in the child with the folder's own bytes; QProcess would pass them through the locale.
    const QByteArray where = encodedFileName(folder);
    git.setChildProcessModifier([where] {
        // A group of its own, so that a run given up ends the hooks and helpers git started too.
        ::setpgid(0, 0);
        if (::chdir(where.constData()) != 0)
            ::_exit(128);
    });
    // Answers in the user's language are fine; a pager or a prompt for credentials would hang the run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    environment.insert(QStringLiteral("GIT_PAGER"), QStringLiteral("cat"));
    for (const auto& [name, value] : options.environment)
        environment.insert(name, value);
    // A monitor program named by the repository would run on every read of the index.
    QList<std::pair<QString, QString>> settings {{QStringLiteral("core.fsmonitor"), QStringLiteral("false")}};
    settings += options.settings;
    addGitSettings(environment, settings);
    git.setProcessEnvironment(environment);
    git.start(gitProgram, arguments);
    GitRunResult result;
    if (!git.waitForStarted()) {
        result.errors = git.errorString().toUtf8();
        return result;
    }
    if (!options.input.isEmpty())
        git.write(options.input);
    git.closeWriteChannel();
    // Taken while it runs: QProcess reports 0 once it has ended, and kill(0) would hit this process.
    const pid_t group = pid_t(git.processId());
    if (!git.waitForFinished(options.timeout.count() > 0 ? int(options.timeout.count()) : -1)
        && git.state() != QProcess::NotRunning && group > 0) {
        ::kill(-group, SIGKILL);
        git.waitForFinished(-1);
        result.timedOut = true;
        result.errors = QStringLiteral("git did not answer within %1 seconds.")
                            .arg(double(options.timeout.count()) / 1000.0)
                            .toUtf8();
        return result;
    }
    result.output = git.readAllStandardOutput();
    result.errors = git.readAllStandardError();
    if (git.exitStatus() == QProcess::NormalExit)
        result.exitCode = git.exitCode();
    result.ok = result.exitCode == 0;
    return result;
}

GitResult runGitCommand(
    const QStringList& arguments, const QString& folder, std::chrono::milliseconds timeout)
{
    GitRunOptions options;
    options.timeout = timeout;
    const GitRunResult run = runGit(arguments, folder, options);
    return {run.ok, (QString::fromUtf8(run.errors) + QString::fromUtf8(run.output)).trimmed(), run.timedOut};
}

std::optional<QString> gitTopLevel(const QString& folder)
{
    const std::optional<QString> root = revParseLine(folder, QStringLiteral("--show-toplevel"));
    if (!root || root->isEmpty())
        return std::nullopt;
    return root;
}

std::optional<QString> gitFolderPrefix(const QString& folder)
{
    return revParseLine(folder, QStringLiteral("--show-prefix"));
}

std::optional<GitFolderPlace> gitFolderPlace(const QString& folder)
{
    GitRunOptions options;
    options.timeout = gitReadTimeout;
    const GitRunResult result = runGit(
        {QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel"), QStringLiteral("--show-prefix")},
        folder, options);
    if (!result.ok)
        return std::nullopt;
    // Two lines, unless a name holds a line break: then each is asked on its own.
    if (result.output.count('\n') != 2 || !result.output.endsWith('\n')) {
        const std::optional<QString> root = gitTopLevel(folder);
        const std::optional<QString> prefix = root ? gitFolderPrefix(folder) : std::nullopt;
        if (!prefix)
            return std::nullopt;
        return GitFolderPlace {*root, *prefix};
    }
    const qsizetype lineBreak = result.output.indexOf('\n');
    GitFolderPlace place {decodedFileName(result.output.left(lineBreak)),
        decodedFileName(result.output.sliced(lineBreak + 1).chopped(1))};
    if (place.root.isEmpty())
        return std::nullopt;
    return place;
}

bool gitWorkTreeMarkedAbove(const QString& folder)
{
    // These change where git looks: only git can tell then.
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_DISCOVERY_ACROSS_FILESYSTEM"}) {
        if (qEnvironmentVariableIsSet(name))
            return false;
    }
    // Git does not go up into these.
    QStringList ceilings;
    for (const QString& ceiling :
        qEnvironmentVariable("GIT_CEILING_DIRECTORIES").split(u':', Qt::SkipEmptyParts)) {
        const QString real = canonicalFilePath(ceiling);
        ceilings.append(real.isEmpty() ? QDir::cleanPath(ceiling) : real);
    }
    // Not waited for: git's version is asked at start, and the rows would wait for it. Git's own
    // answer takes a wrong guess back.
    if (!gitAvailableIfKnown().value_or(true))
        return false;
    // Git looks from its working folder, the real path.
    QString path = canonicalFilePath(folder);
    std::optional<FileAttributes> here = path.isEmpty() ? std::nullopt : statAttributesIfAny(path);
    if (!here)
        return false;
    const auto device = here->device;
    const uint32_t user = ::geteuid();
    while (true) {
        // Inside a git folder there is no work tree.
        if (path.endsWith(QLatin1String("/.git")))
            return false;
        const QString mark = (path == u"/" ? QString() : path) + QStringLiteral("/.git");
        if (const std::optional<FileAttributes> found = statAttributesIfAny(mark)) {
            // Git passes over a folder that is not a repository; a file names one elsewhere. Git
            // refuses a work tree of another owner.
            const bool repository = found->isRegularFile()
                || (found->isDirectory() && pathIsRegularFile(mark + QStringLiteral("/HEAD")));
            if (repository)
                return found->uid == user && here->uid == user;
        }
        if (path == u"/")
            return false;
        const qsizetype slash = path.lastIndexOf(u'/');
        path = slash <= 0 ? QStringLiteral("/") : path.left(slash);
        if (ceilings.contains(path))
            return false;
        // Git stops at the file system's edge.
        here = statAttributesIfAny(path);
        if (!here || here->device != device)
            return false;
    }
}

GitStatusSnapshot parseGitStatus(const QByteArray& output)
{
    GitStatusSnapshot snapshot;
    const QList<QByteArray> records = output.split('\0');
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QByteArray& record = records.at(i);
        if (record.size() < 3 || record.at(1) != ' ')
            continue;
        const char kind = record.at(0);
        if (kind == '#') {
            if (record.startsWith("# branch.head "))
                snapshot.branch = QString::fromUtf8(record.mid(14));
            continue;
        }
        GitStatusRecord entry;
        std::optional<QByteArray> path;
        if (kind == '?' || kind == '!') {
            path = record.mid(2);
            // An ignored folder comes with a trailing "/".
            if (path->size() > 1 && path->endsWith('/'))
                path->chop(1);
            entry.state = kind == '?' ? GitItemStatus {GitFileStatus::untracked, false, true}
                                      : GitItemStatus {GitFileStatus::ignored, false, false};
        } else if (kind == 'u' || kind == '1' || kind == '2') {
            if (record.size() < 5)
                continue;
            path = statusPathAfterFields(record, kind == 'u' ? 10 : kind == '1' ? 8 : 9);
            const QChar index = QLatin1Char(record.at(2));
            const QChar tree = QLatin1Char(record.at(3));
            const std::optional<GitFileStatus> status = gitStatusForCode(QString(index) + tree);
            if (!status)
                continue;
            entry.state.status = *status;
            entry.state.staged = kind != 'u' && index != u'.';
            entry.state.unstaged = kind == 'u' || tree != u'.';
            // The former path of a rename or copy is the next record.
            if (kind == '2') {
                if (++i >= records.size())
                    break;
                entry.originalPath = decodedFileName(records.at(i));
            }
        }
        if (!path || path->isEmpty())
            continue;
        entry.path = decodedFileName(*path);
        snapshot.records.append(std::move(entry));
    }
    return snapshot;
}

std::optional<GitStatusRead> readGitStatus(const QString& root, bool ignored)
{
    // Content filters the repository itself names are left out: their programs would run on a mere
    // look. Filters of the user's own settings (large-file storage) stay.
    GitRunOptions configOptions;
    configOptions.timeout = gitReadTimeout;
    const GitRunResult config
        = runGit({QStringLiteral("config"), QStringLiteral("--show-scope"), QStringLiteral("-z"),
                     QStringLiteral("--get-regexp"),
                     QStringLiteral("^(filter|remote)\\.|^status\\.showuntrackedfiles$")},
            root, configOptions);
    // Exit 1: no such setting.
    if (!config.ok && config.exitCode != 1)
        return std::nullopt;
    GitStatusRead read;
    bool untracked = true;
    GitRunOptions options;
    options.timeout = gitReadTimeout;
    QSet<QString> filters;
    // Records of scope, then name and value on two lines.
    const QList<QByteArray> fields = config.output.split('\0');
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        const QByteArray& scope = fields.at(i);
        const QByteArray& setting = fields.at(i + 1);
        const qsizetype lineBreak = setting.indexOf('\n');
        const QString name = QString::fromUtf8(lineBreak < 0 ? setting : setting.left(lineBreak));
        const QByteArray value
            = lineBreak < 0 ? QByteArray() : setting.mid(lineBreak + 1).trimmed().toLower();
        if (name.startsWith(u"remote.") && name.endsWith(u".url"))
            read.hasRemote = true;
        if (name.startsWith(u"filter.") && (scope == "local" || scope == "worktree")) {
            const qsizetype dot = name.lastIndexOf(u'.');
            if (dot > 7)
                filters.insert(name.mid(7, dot - 7));
        }
        if (name == u"status.showuntrackedfiles")
            untracked = !(value == "no" || value == "false" || value == "off" || value == "0");
    }
    for (const QString& driver : std::as_const(filters)) {
        for (const char* key : {"clean", "smudge", "process"})
            options.settings.append(
                {QStringLiteral("filter.%1.%2").arg(driver, QLatin1String(key)), QString()});
        options.settings.append({QStringLiteral("filter.%1.required").arg(driver), QStringLiteral("false")});
    }
    QStringList arguments {QStringLiteral("--no-optional-locks"), QStringLiteral("status"),
        QStringLiteral("--porcelain=v2"), QStringLiteral("-z"), QStringLiteral("--branch"),
        QStringLiteral("--ignore-submodules=dirty")};
    // A work tree over a whole home folder hides its untracked files: listing them would walk it all.
    arguments << (untracked ? QStringLiteral("--untracked-files=all")
                            : QStringLiteral("--untracked-files=no"));
    if (ignored && untracked)
        arguments << QStringLiteral("--ignored=matching");
    const GitRunResult status = runGit(arguments, root, options);
    if (!status.ok)
        return std::nullopt;
    read.snapshot = parseGitStatus(status.output);
    return read;
}

std::shared_ptr<GitRepo> loadGitRepo(const QString& root)
{
    const std::optional<GitStatusRead> read = readGitStatus(root, true);
    if (!read)
        return nullptr;
    auto repo = std::make_shared<GitRepo>();
    repo->root = root;
    repo->hasRemote = read->hasRemote;
    repo->branch = read->snapshot.branch == u"(detached)" ? QString() : read->snapshot.branch;
    QHash<QString, GitItemStatus>& states = repo->statusByRelPath;
    states.reserve(read->snapshot.records.size() * 2);
    for (const GitStatusRecord& record : std::as_const(read->snapshot.records)) {
        mergeGitState(states, record.path, record.state);
        // A folder holding an ignored file is not ignored itself.
        if (record.state.status == GitFileStatus::ignored)
            continue;
        for (qsizetype slash = record.path.lastIndexOf(u'/'); slash > 0;
             slash = record.path.lastIndexOf(u'/', slash - 1))
            mergeGitState(states, record.path.left(slash), record.state);
    }
    return repo;
}

bool gitFolderIsOnOtherVolume(const QString& folder)
{
    Volumes& volumes = Volumes::shared();
    if (volumes.isOnNetworkVolume(folder))
        return true;
    const std::optional<MountEntry> mount = volumes.mountForPath(folder);
    if (!mount || mount->mountPoint == u"/")
        return false;
    const std::optional<VolumeDeviceInfo> device = volumes.deviceInfo(mount->mountPoint);
    return device && device->removable;
}

FolderGitStatus readFolderGitStatus(const QString& folder, const std::function<void()>& inWorkTree)
{
    FolderGitStatus status;
    if (!gitAvailable())
        return status;
    const std::optional<GitFolderPlace> place = gitFolderPlace(folder);
    if (!place)
        return status;
    if (inWorkTree)
        inWorkTree();
    const QString& inRoot = place->prefix;
    status.repo = loadGitRepo(place->root);
    if (!status.repo)
        return status;
    for (auto it = status.repo->statusByRelPath.cbegin(); it != status.repo->statusByRelPath.cend(); ++it) {
        if (it.key().startsWith(inRoot) && it.key().indexOf(u'/', inRoot.size()) < 0)
            status.children.insert(it.key().mid(inRoot.size()), it.value());
    }
    return status;
}
