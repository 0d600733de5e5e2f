/*
 * Checks the helper's parts without starting a bus: which paths it takes, how it opens them, which
 * options it reads, what its polkit policy says and how its system files get installed. The path
 * rules are tested twice, first as text through checkPath and then against the real file system
 * through openItem, where pseudo file systems and links come into play. The policy is read from
 * the source resources. The install tests share a fixture that builds a data folder and a target
 * layout in /tmp, and what they can show depends on whether they run as root.
 */
#include "helper/HelperInstall.h"
#include "helper/HelperPaths.h"
#include "helper/HelperProtocol.h"
#include "helper/HelperService.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// One row of the path table: a path and whether checkPath should take it.
struct PathCase
{
    // Also becomes the test's name, so labels must stay different after every character other than
    // a letter or digit has turned into an underscore.
    const char* label;
    QByteArray path;
    bool accepted;
};

class HelperPathCheck : public ::testing::TestWithParam<PathCase>
{ };

TEST_P(HelperPathCheck, AcceptsOnlyAbsoluteNormalisedPaths)
{
    const PathCase& c = GetParam();
    // No value means the path is accepted; otherwise the value is the reason, which must not be
    // empty.
    const std::optional<QString> refusal = HelperPaths::checkPath(c.path);
    EXPECT_EQ(!refusal.has_value(), c.accepted) << c.label;
    if (refusal) {
        EXPECT_FALSE(refusal->isEmpty());
    }
}

// The lengths sit on the limits. A last name of 255 bytes passes and one of 256 does not. The
// single name of 4,095 bytes breaks the name limit as well, so the row in short names tests the
// total alone: 20 times 201 bytes, a slash and 75 more make 4,096. The NUL row gives its size of
// 10, since a plain C string would end at the NUL.
INSTANTIATE_TEST_SUITE_P(Table, HelperPathCheck,
    ::testing::Values(PathCase {"plain", "/srv/data/file", true},
        PathCase {"not UTF-8", QByteArray("/srv/caf\xe9"), true},
        PathCase {"longest", "/" + QByteArray(254, 'a') + "/" + QByteArray(4095 - 256 - 1, 'b').left(255), true},
        PathCase {"empty", "", false}, PathCase {"relative", "srv/data", false},
        PathCase {"root itself", "/", false}, PathCase {"dot dot", "/srv/../etc/shadow", false},
        PathCase {"dot", "/srv/./data", false}, PathCase {"trailing slash", "/srv/data/", false},
        PathCase {"double slash", "/srv//data", false},
        PathCase {"NUL byte", QByteArray("/srv/da\0ta", 10), false},
        PathCase {"4,096 bytes", "/" + QByteArray(4095, 'a'), false},
        PathCase {"4,096 bytes in short names", ("/" + QByteArray(200, 'n')).repeated(20) + "/" + QByteArray(75, 'x'), false},
        PathCase {"name over 255 bytes", "/srv/" + QByteArray(256, 'n'), false}),
    [](const ::testing::TestParamInfo<PathCase>& info) {
        // GoogleTest takes only letters, digits and underscores in these names: "4,096 bytes"
        // becomes "4_096_bytes".
        return QString::fromLatin1(info.param.label).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_")).toStdString();
    });

TEST(HelperPaths, RefusesItemsOnPseudoFileSystems)
{
    // The bare "/proc" is refused too, so the check covers the mount point itself and not just
    // what lies below it.
    for (const QByteArray& path : {QByteArray("/proc/self/environ"), QByteArray("/sys/kernel"), QByteArray("/proc")}) {
        try {
            // Caught by hand instead of with EXPECT_THROW, because the refusal's text is checked
            // too: it has to name the path.
            HelperPaths::openItem(path);
            ADD_FAILURE() << path.constData() << " was opened";
        } catch (const HelperPaths::Refusal& refusal) {
            EXPECT_TRUE(refusal.text.contains(QString::fromLatin1(path))) << refusal.text.toStdString();
        }
    }
}

TEST(HelperPaths, RefusesALinkOnTheWayButNotAsTheLastComponent)
{
    TempDir dir;
    dir.mkdir(QStringLiteral("real"));
    dir.symlink(dir.filePath(QStringLiteral("real")), QStringLiteral("link"));
    // The link stands for a folder here, so following it would lead the helper elsewhere; "item"
    // need not exist for the refusal.
    EXPECT_THROW(HelperPaths::openItem(QFile::encodeName(dir.filePath(QStringLiteral("link/item")))),
        HelperPaths::Refusal);
    // As the last component the link is not followed: the result is its parent folder, held open,
    // and the link's own name.
    const HelperPaths::OpenedItem item = HelperPaths::openItem(QFile::encodeName(dir.filePath(QStringLiteral("link"))));
    EXPECT_EQ(item.name, QByteArray("link"));
    EXPECT_TRUE(item.folder.isValid());
}

TEST(HelperConfig, TakesTheTestOptionsAndNothingElse)
{
    HelperConfig config;
    ASSERT_TRUE(HelperConfig::fromArguments(
        {QStringLiteral("--client=/opt/test"), QStringLiteral("--idle-exit-ms=250"), QStringLiteral("--authority-timeout-ms=40")},
        config));
    EXPECT_EQ(config.clients, QStringList {QStringLiteral("/opt/test")});
    EXPECT_EQ(config.idleInterval.count(), 250);
    EXPECT_EQ(config.authorityTimeout.count(), 40);
    // One bad option of each sort: a client path that is not absolute, a zero interval, a value
    // that is no number, an unknown option and an option without its value.
    for (const QString& bad : {QStringLiteral("--client=relative"), QStringLiteral("--idle-exit-ms=0"),
             QStringLiteral("--idle-exit-ms=soon"), QStringLiteral("--verbose"), QStringLiteral("--client")}) {
        HelperConfig other;
        EXPECT_FALSE(HelperConfig::fromArguments({bad}, other)) << bad.toStdString();
    }
}

// The polkit actions as polkitd reads them: the ids, the prompts, and admin authentication, kept a
// while for file operations, asked each time for the command-line launcher.
TEST(HelperSystemFiles, PolkitPolicyDefinesTheFileOperationAndLauncherActions)
{
    QFile file(QStringLiteral(ARVENZO_HELPER_RESOURCES "/") + ArvenzoHelperProtocol::polkitPolicyFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // Keyed by action id. QMap keeps its keys sorted, so the comparison of keys() below expects
    // the file operation's id to sort before the launcher's, whatever their order in the XML.
    QMap<QString, QString> messages;
    QMap<QString, QMap<QString, QString>> defaults;
    QString currentAction;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("action")) {
            currentAction = xml.attributes().value(QLatin1String("id")).toString();
        } else if (xml.name() == QLatin1String("message") && !currentAction.isEmpty()) {
            messages[currentAction] = xml.readElementText();
        } else if (xml.name().startsWith(QLatin1String("allow_"))) {
            // Copied first, because readElementText moves the reader on to the closing tag.
            const QString key = xml.name().toString();
            defaults[currentAction].insert(key, xml.readElementText());
        }
    }
    // A syntax error also ends the loop above, so a broken file would otherwise look like one that
    // merely lacks some actions.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(messages.keys(),
        (QStringList {ArvenzoHelperProtocol::fileOpAction, ArvenzoHelperProtocol::launcherAction}));
    EXPECT_EQ(messages.value(ArvenzoHelperProtocol::fileOpAction),
        QStringLiteral(
            "Arvenzo Pro is trying to perform a file operation that requires administrator privileges."));
    for (const char* key : {"allow_active", "allow_inactive", "allow_any"}) {
        EXPECT_EQ(defaults[ArvenzoHelperProtocol::fileOpAction].value(QString::fromLatin1(key)),
            QStringLiteral("auth_admin_keep"));
        EXPECT_EQ(defaults[ArvenzoHelperProtocol::launcherAction].value(QString::fromLatin1(key)),
            QStringLiteral("auth_admin"));
    }
}

// Gives each install test a data folder with the three files, each holding its own name and "
// contents", so that a file copied to the wrong place would show.
class HelperInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data = dir.mkdir(QStringLiteral("data"));
        for (const QString& name : {QString(ArvenzoHelperProtocol::serviceFileName), QString(ArvenzoHelperProtocol::busPolicyFileName),
                 QString(ArvenzoHelperProtocol::polkitPolicyFileName)})
            dir.write(QStringLiteral("data/") + name, name.toUtf8() + " contents");
        layout = {data, dir.filePath(QStringLiteral("system/dbus-1/system-services")),
            dir.filePath(QStringLiteral("system/dbus-1/system.d")), dir.filePath(QStringLiteral("system/polkit-1/actions"))};
        // Only the parents are made; the last folder of each target path is left for the install
        // to create.
        QDir().mkpath(dir.filePath(QStringLiteral("system/dbus-1")));
        QDir().mkpath(dir.filePath(QStringLiteral("system/polkit-1")));
    }

    // A file that cannot be read gives an empty array, which never equals the non-empty contents
    // expected below.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Directly in /tmp (root's, sticky): the install accepts only folders others cannot change.
    TempDir dir {QStringLiteral("/tmp")};
    QString data;
    HelperInstall::Layout layout;
};

TEST_F(HelperInstallTest, CopiesTheThreeFilesWhereTheBusAndPolkitReadThem)
{
    const QString failure = HelperInstall::installSystemFiles(layout);
    // Ownership decides the outcome: run by another user, the fixture's files are not root's and
    // the whole install must be refused, leaving nothing in place.
    if (::geteuid() != 0) {
        // Files that are not root's are never installed.
        EXPECT_FALSE(failure.isEmpty());
        EXPECT_FALSE(QFile::exists(layout.serviceFolder + QLatin1Char('/') + ArvenzoHelperProtocol::serviceFileName));
        return;
    }
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(read(layout.serviceFolder + QLatin1Char('/') + ArvenzoHelperProtocol::serviceFileName),
        QByteArray(ArvenzoHelperProtocol::serviceFileName.data()) + " contents");
    EXPECT_EQ(read(layout.busPolicyFolder + QLatin1Char('/') + ArvenzoHelperProtocol::busPolicyFileName),
        QByteArray(ArvenzoHelperProtocol::busPolicyFileName.data()) + " contents");
    const QString policy = layout.polkitActionsFolder + QLatin1Char('/') + ArvenzoHelperProtocol::polkitPolicyFileName;
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(policy).constData(), &info), 0);
    // The mask takes in the setuid, setgid and sticky bits, so none of them may be set either.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(HelperInstallTest, RefusesDataOthersCouldHaveWritten)
{
    ::chmod(QFile::encodeName(data).constData(), 0777);
    // Run by another user, the install is refused over ownership already; the open mode of the
    // folder decides the result only when the test runs as root.
    const QString failure = HelperInstall::installSystemFiles(layout);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_FALSE(QFile::exists(layout.busPolicyFolder + QLatin1Char('/') + ArvenzoHelperProtocol::busPolicyFileName));
}

TEST_F(HelperInstallTest, RefusesALinkInPlaceOfAFile)
{
    ::chmod(QFile::encodeName(data).constData(), 0755);
    // The real file has to go first, as a link cannot be made under a name already taken.
    QFile::remove(data + QLatin1Char('/') + ArvenzoHelperProtocol::busPolicyFileName);
    dir.write(QStringLiteral("elsewhere.conf"), "<busconfig/>");
    dir.symlink(dir.filePath(QStringLiteral("elsewhere.conf")), QStringLiteral("data/") + ArvenzoHelperProtocol::busPolicyFileName);
    EXPECT_FALSE(HelperInstall::installSystemFiles(layout).isEmpty());
    EXPECT_FALSE(QFile::exists(layout.busPolicyFolder + QLatin1Char('/') + ArvenzoHelperProtocol::busPolicyFileName));
}

} // namespace
