/*
 * Follows a request in its two steps: parseCommandLine turns arguments into AppRequests, and
 * resolveRequest turns one AppRequest into the windows to open. The first step is tested with
 * made-up paths against the working folder "/work", the second against real folders, links and
 * archives in a TempDir. Failures are reported as values: the parser returns an error text, the
 * resolver an error name and a message, which can come together with targets.
 */
#include "app/AppRequests.h"

#include "platform/FileSystem.h"

#include "support/TempDir.h"

#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

// GoogleTest finds PrintTo through the namespace of its argument's type, so both overloads stand
// in the global namespace; inside the unnamed one below they would not be found and failures would
// not use them.
void PrintTo(const AppRequest& request, std::ostream* out)
{
    *out << "{kind " << static_cast<int>(request.kind) << ": " << request.items.join(", ").toStdString()
         << "}";
}

void PrintTo(const WindowTarget& target, std::ostream* out)
{
    *out << "{" << (target.defaultFolder ? "default " : "") << target.folder.toStdString() << " ["
         << target.selection.join(", ").toStdString() << "]}";
}

namespace {

using Kind = AppRequest::Kind;

AppRequest request(Kind kind, const QStringList& items = {})
{
    AppRequest r;
    r.kind = kind;
    r.items = items;
    return r;
}

// Leaves defaultFolder at its initial value, so an expected target built here stands for a named
// folder.
WindowTarget folderTarget(const QString& folder, const QStringList& selection = {}, bool showInfo = false)
{
    WindowTarget t;
    t.folder = folder;
    t.selection = selection;
    t.showInfo = showInfo;
    return t;
}

} // namespace

TEST(AppRequests, commandLineNamesItsRequestsWithAbsolutePaths)
{
    struct Case
    {
        QStringList arguments;
        QList<AppRequest> expected;
    };
    // Relative names are joined to "/work", and a row with both --reveal and --open gives two
    // requests in the order typed. A file URL is passed on as text, still encoded, while the app's
    // own URLs are turned into paths here: "/srv/a/../b/" becomes "/srv/b/" with its last slash
    // kept. "%23" decodes to "#", and the path "/#" asks for a new window, not for a folder of
    // that name.
    const Case cases[] = {
        {{"arvenzo"}, {request(Kind::NewWindow)}},
        {{"arvenzo", "--new-window"}, {request(Kind::NewWindow)}},
        {{"arvenzo", "docs", "/srv/a"}, {request(Kind::Show, {"/work/docs", "/srv/a"})}},
        {{"arvenzo", "--reveal", "notes.txt", "--open", "/srv/a.zip"},
            {request(Kind::Reveal, {"/work/notes.txt"}), request(Kind::Open, {"/srv/a.zip"})}},
        {{"arvenzo", "file:///srv/data%20set"}, {request(Kind::Show, {"file:///srv/data%20set"})}},
        {{"arvenzo", "arvenzoreveal:///srv/a/b.txt"}, {request(Kind::Reveal, {"/srv/a/b.txt"})}},
        {{"arvenzo", "arvenzo:///srv/a/../b/"}, {request(Kind::Show, {"/srv/b/"})}},
        {{"arvenzo", "arvenzo:///%23"}, {request(Kind::NewWindow)}},
        // "--" ends the options: a folder may be called "--new-window".
        {{"arvenzo", "--", "--new-window"}, {request(Kind::Show, {"/work/--new-window"})}},
        {{"arvenzo", "--service"}, {}},
    };
    for (const Case& c : cases) {
        const CommandLineRequests parsed = parseCommandLine(c.arguments, "/work");
        EXPECT_TRUE(parsed.error.isEmpty()) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.requests, c.expected) << c.arguments.join(' ').toStdString();
    }
    // With --service the list of requests is empty and there is no error, so this flag is what
    // tells such a start from one with nothing to do.
    EXPECT_TRUE(parseCommandLine({"arvenzo", "--service"}, "/work").startedByBus);
}

TEST(AppRequests, commandLineRefusesWhatItCannotShow)
{
    // In order: an option without its item, an unknown option, a foreign scheme, a host other than
    // this machine, and "%00", which decodes to a NUL that no path can hold. One bad argument must
    // leave no requests at all.
    for (const QStringList& arguments : QList<QStringList> {
             {"arvenzo", "--reveal"},
             {"arvenzo", "--frobnicate"},
             {"arvenzo", "https://example.com/a"},
             {"arvenzo", "arvenzo://otherhost/srv"},
             {"arvenzo", "arvenzo:///srv/a%00b"},
         }) {
        const CommandLineRequests parsed = parseCommandLine(arguments, "/work");
        EXPECT_FALSE(parsed.error.isEmpty()) << arguments.join(' ').toStdString();
        EXPECT_TRUE(parsed.requests.isEmpty()) << arguments.join(' ').toStdString();
    }
}

// The tree that the resolver tests share in shape but not on disk: GoogleTest builds a new fixture
// for each test. The members are initialized in the order they are declared, so dir must stay
// first, and folder must stay ahead of the files written into it.
class ResolveRequestTest : public ::testing::Test
{
protected:
    TempDir dir;
    QString folder = dir.mkdir("Folder");
    QString file = dir.write("Folder/notes.txt", "text");
    QString other = dir.write("Folder/other.txt", "text");
    QString archive = dir.write("bundle.zip", "PK");
    QString link = dir.symlink(dir.filePath("Folder"), "link-to-folder");
    QString fileLink = dir.symlink(dir.filePath("Folder/notes.txt"), "link-to-notes");
    QString dangling = dir.symlink(dir.filePath("gone"), "dangling");
    // A link that names itself: following it never ends, so it can only be shown as an entry of
    // its folder.
    QString loop = dir.symlink(dir.filePath("loop"), "loop");
    // A folder whose name is not UTF-8, beside the look-alike a U+FFFD in its place names.
    QString latin = makeFolder("dossier\xe9");
    // EF BF BD is U+FFFD in UTF-8, the character that a decoder puts in place of a byte it cannot
    // read. If the E9 byte were lost that way, a request for the first folder would land on this
    // one.
    QString lookAlike = makeFolder("dossier\xef\xbf\xbd");

    QString makeFolder(const QByteArray& name)
    {
        // The name is joined and made as bytes; passing it through a QString built from UTF-8
        // would already have replaced the E9.
        const QByteArray path = encodedFileName(dir.path()) + '/' + name;
        EXPECT_EQ(::mkdir(path.constData(), 0700), 0);
        return decodedFileName(path);
    }
};

TEST_F(ResolveRequestTest, itemsBecomeWindowsByTheirKind)
{
    struct Case
    {
        AppRequest request;
        QList<WindowTarget> expected;
    };
    const QString root = dir.path();
    // Open shows a folder's or archive's contents, while Reveal selects the item in the folder
    // around it: for the same folder, Open gives the folder itself and Reveal gives root with the
    // folder selected. Show decides by item, so a folder together with a file inside it gives one
    // window on that folder with the file selected. Properties gives the same target as Reveal
    // with showInfo set.
    const Case cases[] = {
        {request(Kind::Open, {folder}), {folderTarget(folder)}},
        {request(Kind::Open, {archive}), {folderTarget(archive)}},
        // A trailing "/" makes nothing a folder; the file system does.
        {request(Kind::Open, {folder + "/"}), {folderTarget(folder)}},
        {request(Kind::Open, {QUrl::fromLocalFile(folder).toString()}), {folderTarget(folder)}},
        // Percent-encoded bytes that are not UTF-8 name that folder, never the look-alike.
        {request(Kind::Open, {localFileURL(latin).toString(QUrl::FullyEncoded)}), {folderTarget(latin)}},
        {request(Kind::Open, {localFileURL(lookAlike).toString(QUrl::FullyEncoded)}), {folderTarget(lookAlike)}},
        {request(Kind::Open, {link}), {folderTarget(folder)}},
        {request(Kind::Reveal, {file}), {folderTarget(folder, {file})}},
        // Reveal shows a link itself in its own folder, working, dangling or a loop; only the folders
        // above it are resolved.
        {request(Kind::Reveal, {fileLink}), {folderTarget(root, {fileLink})}},
        {request(Kind::Reveal, {dangling}), {folderTarget(root, {dangling})}},
        {request(Kind::Reveal, {loop}), {folderTarget(root, {loop})}},
        {request(Kind::Reveal, {link + "/notes.txt"}), {folderTarget(folder, {file})}},
        {request(Kind::Properties, {dangling}), {folderTarget(root, {dangling}, true)}},
        {request(Kind::Reveal, {folder}), {folderTarget(root, {folder})}},
        {request(Kind::Reveal, {root + "/Folder/../Folder/notes.txt"}), {folderTarget(folder, {file})}},
        // Duplicates count once; items of one folder share a window.
        {request(Kind::Reveal, {file, file, other}), {folderTarget(folder, {file, other})}},
        {request(Kind::Show, {folder, file}), {folderTarget(folder, {file})}},
        {request(Kind::Show, {archive}), {folderTarget(archive)}},
    };
    for (const Case& c : cases) {
        const ResolvedRequest resolved = resolveRequest(c.request);
        EXPECT_TRUE(resolved.errorName.isEmpty())
            << c.request.items.join(' ').toStdString() << ": " << resolved.errorMessage.toStdString();
        EXPECT_EQ(resolved.targets, c.expected) << c.request.items.join(' ').toStdString();
    }
}

TEST_F(ResolveRequestTest, badItemsAreRefusedWithAReason)
{
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case
    {
        AppRequest request;
        const char* errorName;
    };
    // "%FF%FE" is not UTF-8 but is still a possible file name, so it is looked for and not found;
    // "%FF%00" holds a NUL and is refused as an argument. Relative paths are refused as well,
    // since joining them to a working folder is the parser's part. The path through notes.txt
    // counts as not found because a file has nothing inside it.
    const Case cases[] = {
        {request(Kind::Open, {file}), AppErrors::notFolderOrArchive},
        {request(Kind::Open, {fifo}), AppErrors::notFolderOrArchive},
        {request(Kind::Open, {dir.filePath("missing")}), AppErrors::notFound},
        {request(Kind::Reveal, {dir.filePath("Folder/notes.txt/inside")}), AppErrors::notFound},
        {request(Kind::Open, {"relative/path"}), AppErrors::invalidArgument},
        {request(Kind::Open, {"../up"}), AppErrors::invalidArgument},
        {request(Kind::Open, {"https://example.com/"}), AppErrors::invalidArgument},
        {request(Kind::Open, {"file://otherhost/srv"}), AppErrors::invalidArgument},
        {request(Kind::Open, {"file:///srv/%FF%FE"}), AppErrors::notFound},
        {request(Kind::Open, {"file:///srv/%FF%00"}), AppErrors::invalidArgument},
        {request(Kind::Open, {QString("/srv/a") + QChar(0) + "b"}), AppErrors::invalidArgument},
        {request(Kind::Reveal, {}), AppErrors::invalidArgument},
    };
    for (const Case& c : cases) {
        const ResolvedRequest resolved = resolveRequest(c.request);
        // Made a std::string so that the text is compared; two char pointers would be compared by
        // address.
        EXPECT_EQ(resolved.errorName.toStdString(), c.errorName) << c.request.items.join(' ').toStdString();
        EXPECT_FALSE(resolved.errorMessage.isEmpty());
        EXPECT_TRUE(resolved.targets.isEmpty()) << c.request.items.join(' ').toStdString();
    }
    // A FIFO can be revealed: nothing opens or reads it.
    EXPECT_EQ(resolveRequest(request(Kind::Reveal, {fifo})).targets,
        QList<WindowTarget> {folderTarget(dir.path(), {fifo})});
}

TEST_F(ResolveRequestTest, goodItemsOpenEvenWhenOthersFailAndTheFailureIsStillReported)
{
    // One request carries both outcomes: the folder gets its window, and the error names the plain
    // file that Open cannot show.
    const ResolvedRequest resolved = resolveRequest(request(Kind::Open, {folder, file}));
    EXPECT_EQ(resolved.targets, QList<WindowTarget> {folderTarget(folder)});
    EXPECT_EQ(resolved.errorName.toStdString(), AppErrors::notFolderOrArchive);
    EXPECT_TRUE(resolved.errorMessage.contains(file));
}

TEST_F(ResolveRequestTest, oneRequestOpensAtMostTheStatedNumberOfWindows)
{
    QStringList folders;
    // The loop includes the limit itself, so it makes one folder too many. That gives no windows
    // at all rather than the first ones up to the limit; with the last folder taken off, every one
    // opens.
    for (int i = 0; i <= maximumWindowsPerRequest; ++i)
        folders << dir.mkdir(QStringLiteral("many/%1").arg(i));
    const ResolvedRequest tooMany = resolveRequest(request(Kind::Open, folders));
    EXPECT_EQ(tooMany.errorName.toStdString(), AppErrors::tooMany);
    EXPECT_TRUE(tooMany.targets.isEmpty());

    folders.removeLast();
    EXPECT_EQ(resolveRequest(request(Kind::Open, folders)).targets.size(), maximumWindowsPerRequest);

    // Thousands of items in one folder are one window.
    QStringList items;
    for (int i = 0; i < 3000; ++i)
        items << dir.filePath("Folder/notes.txt");
    EXPECT_EQ(resolveRequest(request(Kind::Reveal, items)).targets.size(), 1);
    items.clear();
    // The item limit counts the items as sent, before duplicates are merged: this list is a single
    // file repeated one time over the limit, and it is refused although it would need only one
    // window.
    for (int i = 0; i <= maximumItemsPerRequest; ++i)
        items << file;
    EXPECT_EQ(resolveRequest(request(Kind::Reveal, items)).errorName.toStdString(), AppErrors::tooMany);
}

// The one kind here that resolves without items; an empty Reveal is refused above as an invalid
// argument.
TEST(AppRequests, newWindowNeedsNoItems)
{
    const ResolvedRequest resolved = resolveRequest(request(Kind::NewWindow));
    ASSERT_EQ(resolved.targets.size(), 1);
    EXPECT_TRUE(resolved.targets.first().defaultFolder);
    EXPECT_TRUE(resolved.errorName.isEmpty());
}
