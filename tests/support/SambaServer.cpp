/*
 * Brings up a private smbd and a private D-Bus session bus inside one folder, and takes both down
 * again. The state is static, so a process has one server at a time: `start` fills `root`, `port`,
 * `smbd` and `busPid`, and the other functions work from them. The steps of `start` build on each
 * other: folders, port, configuration, password, server, bus. Child processes are not tracked but
 * looked up in /proc, by parent id or command line.
 */
#include "support/SambaServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <signal.h>
#include <sys/mount.h>

QString SambaServer::start(const QString& where)
{
    QString failure;
    const QStringList needed {"smbd", "pdbedit", "dbus-daemon"};
    for (const QString& program : needed) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            failure = program + " is not installed";
    }
    if (!QFile::exists("/usr/libexec/gvfsd") || !QFile::exists("/usr/libexec/gvfsd-smb"))
        failure = "gvfs and its SMB backend are not installed";
    // Up to here nothing is written and no static is changed, so a machine without the programs
    // just gets the reason back.
    if (!failure.isEmpty())
        return failure;
    root = where;
    const auto write = [](const QString& name, const QByteArray& bytes) {
        QFile file(root + u'/' + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    for (const char* folder :
        {"lock", "state", "cache", "private", "ncalrpc", "pid", "run", "guest", "secret", "public"})
        QDir().mkpath(root + "/" + folder);
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write("guest/hello.txt", "hello");
    write("secret/s.txt", "s");
    // Qt's flags take one hex digit each for owner, user, group and others, so 0x7777 is mode
    // 0777: the shares are served as `nobody`, who has to get into folders another user made.
    QFile::setPermissions(root + "/guest", QFile::Permissions(0x7777));
    QFile::setPermissions(root + "/secret", QFile::Permissions(0x7777));
    QFile::setPermissions(root + "/public", QFile::Permissions(0x7777));
    // A port of our own: the test never touches another server.
    QTcpServer probe;
    // Without a port argument `listen` takes a free one from the system. It must be read before
    // `close`, after which `serverPort` gives 0.
    probe.listen(QHostAddress::LocalHost);
    port = probe.serverPort();
    probe.close();
    // A client logs in as alice and is mapped to the system account nobody, which is why `valid
    // users` and pdbedit name nobody.
    write("users.map", "nobody = alice\n");
    write("smb.conf",
        QString(R"([global]
  smb ports = %2
  interfaces = lo
  bind interfaces only = yes
  pid directory = %1/pid
  lock directory = %1/lock
  state directory = %1/state
  cache directory = %1/cache
  private dir = %1/private
  ncalrpc dir = %1/ncalrpc
  log file = %1/smbd.log
  passdb backend = tdbsam:%1/private/passdb.tdb
  username map = %1/users.map
  map to guest = Bad User
  guest account = nobody
  load printers = no
  disable spoolss = yes
  server role = standalone server
  server min protocol = SMB2
[guest]
  path = %1/guest
  guest ok = yes
  read only = yes
[secret]
  path = %1/secret
  valid users = nobody
  read only = yes
[public]
  path = %1/public
  guest ok = yes
  read only = no
  create mask = 0666
  directory mask = 0777
  force directory mode = 0777
)")
            .arg(root)
            .arg(port)
            .toUtf8());
    QProcess passwords;
    passwords.start("pdbedit", {"-s", root + "/smb.conf", "-a", "-u", "nobody", "-t"});
    // With -t pdbedit reads the password from standard input, then once more to confirm it.
    passwords.write("wonderland\nwonderland\n");
    passwords.closeWriteChannel();
    passwords.waitForFinished(20000);
    smbd = new QProcess();
    // In a process group of its own: smbd stops its children by signalling its group.
    smbd->start("smbd", {"-s", root + "/smb.conf", "-F"});
    // `waitForStarted` only tells that the program was launched; `waitForPort` waits until it
    // accepts connections. On failure `smbd` stays set, so `stop` can still end it.
    if (!smbd->waitForStarted(10000) || !waitForPort()) {
        failure = "smbd did not start: " + QString::fromUtf8(smbd->readAllStandardError());
        return failure;
    }
    // The session bus gvfs lives on, with its FUSE folder in our temporary folder.
    qputenv("XDG_RUNTIME_DIR", (root + "/run").toUtf8());
    QProcess bus;
    bus.start("dbus-daemon", {"--session", "--fork", "--print-address=1", "--print-pid=1"});
    // With --fork the launched process exits once the daemon is in the background, so this wait
    // ends while the bus lives on.
    bus.waitForFinished(10000);
    const QStringList lines = QString::fromUtf8(bus.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (lines.size() < 2) {
        failure = "no private session bus";
        return failure;
    }
    busPid = lines[1].toLongLong();
    qputenv("DBUS_SESSION_BUS_ADDRESS", lines[0].toUtf8());
    return failure;
}

bool SambaServer::waitForPort()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(100);
    }
    return false;
}

void SambaServer::stop()
{
    // gvfs's daemons are children of our bus: each is stopped by its id, the bus last.
    if (busPid > 0) {
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
            QFile stat("/proc/" + entry + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // Split at spaces, a line such as "812 (gvfsd) S 790 ..." has the parent's id in field
            // 3, here 790.
            const QList<QByteArray> fields = stat.readAll().split(' ');
            if (fields.size() > 3 && fields[3].toLongLong() == busPid)
                ::kill(pid_t(entry.toLongLong()), SIGTERM);
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ::kill(pid_t(busPid), SIGTERM);
    }
    if (!root.isEmpty())
        ::umount2(QFile::encodeName(root + "/run/gvfs").constData(), MNT_DETACH);
    if (smbd) {
        smbd->terminate();
        // After five seconds the wait gives up, and deleting a QProcess that still runs kills it.
        smbd->waitForFinished(5000);
        delete smbd;
    }
    // smbd starts its RPC helper on demand in a session of its own, which outlives smbd: it is found
    // by our configuration file on its command line, and its workers end with it.
    if (!root.isEmpty()) {
        // The arguments in cmdline are separated by NUL bytes and one must equal this text whole,
        // so servers with another configuration file are left alone.
        const QByteArray ours = QFile::encodeName("--configfile=" + root + "/smb.conf");
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
            QFile command("/proc/" + entry + "/cmdline");
            if (command.open(QIODevice::ReadOnly) && command.readAll().split('\0').contains(ours))
                ::kill(pid_t(entry.toLongLong()), SIGTERM);
        }
    }
    // Once these are cleared, a second `stop` does nothing and `setPaused` returns at once.
    root.clear();
    smbd = nullptr;
    busPid = 0;
}

QUrl SambaServer::share(const QString& name)
{
    return QUrl(QString("smb://127.0.0.1:%1/%2").arg(port).arg(name));
}

void SambaServer::setPaused(bool paused)
{
    if (!smbd)
        return;
    const qint64 server = smbd->processId();
    // The ids are collected before the first signal is sent: the server and its direct children,
    // not their children.
    QList<pid_t> pids {pid_t(server)};
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().split(' ');
        if (fields.size() > 3 && fields[3].toLongLong() == server)
            pids << pid_t(entry.toLongLong());
    }
    for (const pid_t pid : pids)
        ::kill(pid, paused ? SIGSTOP : SIGCONT);
}
