#include "model/operations/DocumentTemplates.h"

#include "model/operations/FileOperation.h"
#include "model/prefs/States.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include "OperationTestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Points the user's templates folder somewhere through user-dirs.dirs, as a desktop does.
class UserDirs
{
public:
    explicit UserDirs(const QByteArray& line)
        : m_path(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/user-dirs.dirs"))
    {
        QDir().mkpath(QFileInfo(m_path).path());
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write("# written by the test\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n" + line + "\n");
    }
    ~UserDirs() { QFile::remove(m_path); }

private:
    QString m_path;
};

} // namespace

TEST(DocumentTemplatesTest, theFolderComesFromUserDirsAsGLibReadsItAndTheHomeFolderTurnsTemplatesOff)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    struct Case
    {
        QByteArray line;
        std::optional<QString> folder;
    };
    // GLib keeps a folder it has read once for the life of the process, even when a later file no
    // longer sets it (as in every GTK program): the cases without a folder come first.
    const Case cases[] = {
        {"", home + QStringLiteral("/Templates")},
        // A relative path is passed over.
        {"XDG_TEMPLATES_DIR=\"relative/path\"", home + QStringLiteral("/Templates")},
        {"XDG_TEMPLATES_DIR=\"$HOME/Modèles\"", home + QStringLiteral("/Modèles")},
        {"XDG_TEMPLATES_DIR=\"/srv/shared/templates/\"", QStringLiteral("/srv/shared/templates")},
        {"XDG_TEMPLATES_DIR=\"$HOME/\"", std::nullopt},
        // "$HOME" starts the path whatever follows it.
        {"XDG_TEMPLATES_DIR=\"$HOMEwork/x\"", home + QStringLiteral("/work/x")},
        {"XDG_TEMPLATES_DIR=\"$HOME\"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        UserDirs dirs(c.line);
        EXPECT_EQ(DocumentTemplates::folder(), c.folder);
    }
}

TEST(DocumentTemplatesTest, visibleFilesWithAnExtensionOnePerFormatSortedByName)
{
    TempDir dir;
    dir.write(QStringLiteral("Text Document.txt"), "");
    dir.write(QStringLiteral("Spreadsheet.ods"), "ods");
    dir.write(QStringLiteral("Another Sheet.ods"), "first");
    dir.write(QStringLiteral(".hidden.odt"), "");
    dir.write(QStringLiteral("Makefile"), "");
    dir.write(QStringLiteral("trailing."), "");
    dir.mkdir(QStringLiteral("Folder.odp"));
    dir.write(QStringLiteral("elsewhere/Slides.odp"), "slides");
    dir.symlink(dir.filePath(QStringLiteral("elsewhere/Slides.odp")), QStringLiteral("Presentation.odp"));
    dir.symlink(dir.filePath(QStringLiteral("gone.odg")), QStringLiteral("Drawing.odg"));

    const QList<DocumentTemplate> templates = DocumentTemplates::list(dir.path());
    QStringList shown;
    for (const DocumentTemplate& entry : templates)
        shown.append(entry.title + QLatin1Char('|') + entry.format);
    EXPECT_EQ(shown,
        (QStringList {QStringLiteral("Another Sheet|ods"), QStringLiteral("Presentation|odp"),
            QStringLiteral("Text Document|txt")}));
    EXPECT_TRUE(DocumentTemplates::list(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

// A templates folder whose name is not UTF-8, beside the look-alike a conversion to text and back
// names: its own templates are listed, by paths that lead to them.
TEST(DocumentTemplatesTest, aTemplatesFolderWhoseNameIsNotUtf8ListsItsOwnTemplates)
{
    TempDir dir;
    const QString folder = dir.mkdir(decodedFileName("mod\xe8les"));
    dir.write(decodedFileName("mod\xe8les/Feuille\xe9.ods"), "PK mine");
    dir.write(displayedFileName(decodedFileName("mod\xe8les/Feuille\xe9.ods")), "PK look-alike");
    dir.write(displayedFileName(decodedFileName("mod\xe8les/Lettre.odt")), "PK look-alike");

    const QList<DocumentTemplate> templates = DocumentTemplates::list(folder);
    ASSERT_EQ(templates.size(), 1);
    EXPECT_EQ(templates.at(0).title, decodedFileName("Feuille\xe9"));
    EXPECT_EQ(opstest::readAll(templates.at(0).path), QByteArray("PK mine"));
}

TEST(DocumentTemplatesTest, aNewDocumentOfATemplatesFormatStartsAsACopyOfIt)
{
    TempDir dir;
    const QString templates = dir.mkdir(QStringLiteral("templates"));
    dir.write(QStringLiteral("templates/Spreadsheet.ods"), "PK spreadsheet");
    UserDirs dirs("XDG_TEMPLATES_DIR=\"" + templates.toUtf8() + "\"");
    States window;

    const QString made = dir.filePath(QStringLiteral("Budget.ods"));
    FileOperation::create(&window)->createEmptyFile(made);
    // The step can be undone once the file is written.
    ASSERT_TRUE(waitUntil([&] { return window.undoManager.canUndo(); }, 30s));
    EXPECT_EQ(opstest::readAll(made), QByteArray("PK spreadsheet"));
    window.undoManager.removeAllActions();

    // A format without a template still makes an empty file.
    const QString plain = dir.filePath(QStringLiteral("notes.xyz"));
    FileOperation::create(&window)->createEmptyFile(plain);
    ASSERT_TRUE(waitUntil([&] { return window.undoManager.canUndo(); }, 30s));
    EXPECT_EQ(opstest::readAll(plain), QByteArray());
}

// New Empty File makes an empty file even where the desktop has a template of its type; only New
// Document, where the user chose the template, starts from it.
TEST(DocumentTemplatesTest, newEmptyFileIsEmptyBesideADesktopTemplateOfItsType)
{
    TempDir dir;
    const QString templates = dir.mkdir(QStringLiteral("templates"));
    dir.write(QStringLiteral("templates/Letter.txt"), "Dear Sir or Madam,");
    UserDirs dirs("XDG_TEMPLATES_DIR=\"" + templates.toUtf8() + "\"");
    States window;

    const QString empty = dir.filePath(QStringLiteral("Untitled.txt"));
    FileOperation::create(&window)->createFileFromTemplate(QUrl::fromLocalFile(empty));
    ASSERT_TRUE(waitUntil([&] { return window.undoManager.canUndo(); }, 30s));
    EXPECT_EQ(opstest::readAll(empty), QByteArray());
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Create Empty File"));
    window.undoManager.removeAllActions();

    const QString document = dir.filePath(QStringLiteral("Reply.txt"));
    FileOperation::create(&window)->createEmptyFile(document);
    ASSERT_TRUE(waitUntil([&] { return window.undoManager.canUndo(); }, 30s));
    EXPECT_EQ(opstest::readAll(document), QByteArray("Dear Sir or Madam,"));
}
