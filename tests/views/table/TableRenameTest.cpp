#include "views/area/FilesViewFixture.h"

#include "model/dirs/DirMonitor2.h"
#include "model/utilities/SharedObjects.h"
#include "views/common/MyTextField.h"

#include <QApplication>
#include <QFileInfo>

// Renaming in the table's name cells, driven with keys and clicks over a real folder.
class TableRenameTest : public FilesViewFixture
{
protected:
    void SetUp() override
    {
        // Change notices of the renames reach the shown folder through the shared monitor.
        if (!DirMonitor2::shared())
            DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/")));
    }
    void TearDown() override
    {
        keyWindowStates() = nullptr;
        Preferences::shared().storage().remove(QStringLiteral("showExtension"));
        Preferences::shared().storage().remove(QStringLiteral("return"));
        FilesViewFixture::TearDown();
    }

    void show()
    {
        showFolder(temp.path());
        keyWindowStates() = states.get();
        table()->setFocus();
    }

    // The open rename field; a closed one is hidden until it is deleted.
    MyTextField* field() const
    {
        for (MyTextField* editor : table()->findChildren<MyTextField*>()) {
            if (editor->isVisible())
                return editor;
        }
        return nullptr;
    }

    // Selects the row of `name` and presses F2; the open field.
    MyTextField* startRename(const QString& name)
    {
        // A reload the last edit held back can replace the rows between the click and the key; the
        // next try starts after the double-click interval, so it is never taken for an open.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!waitUntil([&] { return rowOf(name) >= 0; }))
                return nullptr;
            clickRow(rowOf(name));
            QTest::keyClick(table(), Qt::Key_F2);
            if (waitUntil([&] { return field() != nullptr; }, std::chrono::milliseconds(1000)))
                return field();
        }
        return nullptr;
    }

    void typeName(MyTextField* editor, const QString& text)
    {
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        // Key events carry ASCII only; other text arrives as input would.
        if (text.toLatin1() == text.toUtf8())
            QTest::keyClicks(editor, text);
        else
            editor->insert(text);
    }

    bool exists(const QString& name) const { return QFileInfo::exists(temp.filePath(name)); }
};

TEST_F(TableRenameTest, editingShowsTheWholeNameWithTheStemSelected)
{
    struct Case
    {
        QString name;
        QString selected;
    };
    const QList<Case> cases {
        {QStringLiteral("report.final.pdf"), QStringLiteral("report.final")},
        {QStringLiteral("Makefile"), QStringLiteral("Makefile")},
        {QStringLiteral(".profile"), QString()},
    };
    for (const Case& c : cases)
        temp.write(c.name);
    show();
    states->setShowHiddenFiles(true);
    ASSERT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral(".profile")); }));
    for (const Case& c : cases) {
        MyTextField* editor = startRename(c.name);
        ASSERT_NE(editor, nullptr) << c.name.toStdString();
        EXPECT_EQ(editor->text(), c.name);
        EXPECT_EQ(editor->selectedText(), c.selected) << c.name.toStdString();
        if (c.selected.isEmpty()) {
            EXPECT_EQ(editor->cursorPosition(), 0);
        }
        EXPECT_TRUE(table()->isEditing);
        EXPECT_FALSE(states->fileViewAcceptsUpdates);
        // Escape leaves the name as it was.
        QTest::keyClick(editor, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return field() == nullptr; }));
        EXPECT_TRUE(exists(c.name));
        EXPECT_FALSE(table()->isEditing);
        EXPECT_TRUE(states->fileViewAcceptsUpdates);
    }
}

TEST_F(TableRenameTest, returnRenamesToTheTypedNameColonIncludedAndSelectsTheItem)
{
    temp.write(QStringLiteral("report.pdf"), "r");
    temp.write(QStringLiteral("other.txt"));
    show();
    MyTextField* editor = startRename(QStringLiteral("report.pdf"));
    ASSERT_NE(editor, nullptr);
    typeName(editor, QStringLiteral("a:b c.pdf"));
    QTest::keyClick(editor, Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral("a:b c.pdf")); }));
    EXPECT_TRUE(exists(QStringLiteral("a:b c.pdf")));
    EXPECT_FALSE(exists(QStringLiteral("report.pdf")));
    EXPECT_FALSE(rowNames().contains(QStringLiteral("report.pdf")));
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {QStringLiteral("a:b c.pdf")}; }));
    EXPECT_TRUE(states->fileViewAcceptsUpdates);
    EXPECT_FALSE(table()->isEditing);
}

TEST_F(TableRenameTest, aNameThatIsTakenIsNeverReplaced)
{
    temp.write(QStringLiteral("a.txt"), "first");
    temp.write(QStringLiteral("b.txt"), "second");
    show();
    MyTextField* editor = startRename(QStringLiteral("a.txt"));
    ASSERT_NE(editor, nullptr);
    typeName(editor, QStringLiteral("b.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return states->showError(); }));
    QFile b(temp.filePath(QStringLiteral("b.txt")));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), QByteArray("second"));
    EXPECT_TRUE(exists(QStringLiteral("a.txt")));
}

// A name the file system cannot take is refused, saying why: a name longer than the 255 bytes a name
// holds (as the file system counts them, two for an "é") is too long, not empty.
TEST_F(TableRenameTest, unusableNamesAreRefusedSayingWhy)
{
    temp.write(QStringLiteral("report.pdf"));
    show();
    const QString prefix = QStringLiteral("Unable to rename “report.pdf”: ");
    const QString tooLong = prefix + QStringLiteral("The name is too long: a name holds at most 255 bytes.");
    const QString dots = prefix + QStringLiteral("A name cannot be “.” or “..”.");
    const struct
    {
        QString typed;
        QString error;
    } cases[] {
        {QString(), prefix + QStringLiteral("The new name cannot be empty.")},
        {QStringLiteral("."), dots},
        {QStringLiteral(".."), dots},
        {QStringLiteral("a/b.pdf"), prefix + QStringLiteral("A name cannot contain “/”.")},
        {QString(256, u'x'), tooLong},
        {QString(128, QChar(0x00e9)), tooLong},
        {QString(85, QChar(0x20AC)) + u'x', tooLong},
    };
    for (const auto& c : cases) {
        const QString& text = c.typed;
        states->setShowError(false);
        MyTextField* editor = startRename(QStringLiteral("report.pdf"));
        ASSERT_NE(editor, nullptr);
        typeName(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return states->showError(); })) << text.size();
        EXPECT_EQ(states->errorText, c.error);
        ASSERT_TRUE(waitUntil([&] { return field() == nullptr; }));
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList {QStringLiteral("report.pdf")});
        EXPECT_TRUE(states->fileViewAcceptsUpdates);
    }
}

TEST_F(TableRenameTest, clickingAnotherRowCommitsAndLeavesThatRowSelected)
{
    temp.write(QStringLiteral("a.txt"));
    temp.write(QStringLiteral("b.txt"));
    show();
    MyTextField* editor = startRename(QStringLiteral("a.txt"));
    ASSERT_NE(editor, nullptr);
    typeName(editor, QStringLiteral("z.txt"));
    clickRow(rowOf(QStringLiteral("b.txt")));
    ASSERT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral("z.txt")); }));
    EXPECT_TRUE(exists(QStringLiteral("z.txt")));
    QTest::qWait(50);
    EXPECT_EQ(selectedNames(), QStringList {QStringLiteral("b.txt")});
}

TEST_F(TableRenameTest, aHiddenExtensionShowsWhileEditingAndTheFolderWaitsForTheEdit)
{
    Preferences::shared().setShowExtension(ShowExtension::Hide);
    temp.write(QStringLiteral("Report.pdf"), "%PDF-1.4\n");
    show();
    const int row = rowOf(QStringLiteral("Report.pdf"));
    ASSERT_GE(row, 0);
    ASSERT_EQ(model()->index(row, 0).data().toString(), QStringLiteral("Report"));
    MyTextField* editor = startRename(QStringLiteral("Report.pdf"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Report.pdf"));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("Report"));

    // A change during the edit is read once the edit is over.
    temp.write(QStringLiteral("new.txt"));
    DirMonitor2::fireShared(QUrl::fromLocalFile(temp.path()));
    QTest::qWait(200);
    EXPECT_FALSE(rowNames().contains(QStringLiteral("new.txt")));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(editor->text(), QStringLiteral("Report"));
    ASSERT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral("new.txt")); }));
}

TEST_F(TableRenameTest, whoMayEditAName)
{
    States searching(Preferences::shared());
    startAt(searching, folderNode(temp.path()));
    searching.setIsSearching(true);
    States window(Preferences::shared());
    startAt(window, folderNode(temp.path()));
    const QString docs = QStringLiteral("Documents");
    struct Case
    {
        const States* states;
        std::optional<QString> full;
        std::optional<QString> shown;
        bool editable;
    };
    const QList<Case> cases {
        {&window, QStringLiteral("a.txt"), QStringLiteral("a"), true},
        {nullptr, QStringLiteral("a.txt"), QStringLiteral("a.txt"), false},
        {&searching, QStringLiteral("a.txt"), QStringLiteral("a.txt"), false},
        {&window, std::nullopt, QStringLiteral("a.txt"), false},
        {&window, docs, QStringLiteral("Dokumente"), false},
        {&window, docs, std::nullopt, false},
        {&window, docs, docs, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MyTextField::mayEdit(c.states, c.full, c.shown), c.editable)
            << c.full.value_or("-").toStdString() << " " << c.shown.value_or("-").toStdString();

    // Only what no name can hold is refused: every other character is a name's own.
    for (const QString& usable : {QStringLiteral("a:b"), QStringLiteral("line\nbreak"),
             QStringLiteral("tab\there\r"), QStringLiteral("x\u2028y\u200Bz"), QStringLiteral(" spaced "),
             QString(255, u'x'), QString(127, QChar(0x00e9)) + u'x'})
        EXPECT_FALSE(MyTextField::refusal(QStringLiteral("old"), usable)) << usable.toStdString();
    for (const QString& refused :
        {QString(), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("a\0b"), QString(256, u'x')})
        EXPECT_TRUE(MyTextField::refusal(QStringLiteral("old"), refused)) << refused.toStdString();
}

TEST_F(TableRenameTest, searchingARightClickAndReturnDecideWhetherEditingStarts)
{
    temp.write(QStringLiteral("a.txt"));
    show();
    const int row = rowOf(QStringLiteral("a.txt"));
    clickRow(row);
    // A secondary click on the selected name never opens the field.
    QTest::mouseClick(table()->viewport(), Qt::RightButton, {}, cellCenter(row));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(field(), nullptr);

    states->setIsSearching(true);
    EXPECT_FALSE(table()->beginRename(row));
    EXPECT_EQ(field(), nullptr);
    states->setIsSearching(false);

    // Return renames when the setting gives it that job.
    Preferences::shared().setRetKey(0);
    QTest::keyClick(table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return field() != nullptr; }));
    QTest::keyClick(field(), Qt::Key_Escape);
}

TEST_F(TableRenameTest, theFieldLaysTheNameOutInItsOwnDirectionInARightToLeftTable)
{
    temp.write(QStringLiteral("--help"));
    show();
    view->setLayoutDirection(Qt::RightToLeft);
    MyTextField* editor = startRename(QStringLiteral("--help"));
    ASSERT_TRUE(editor);
    // Read left to right, the name's start is its left end.
    const int middle = editor->height() / 2;
    EXPECT_EQ(editor->cursorPositionAt(QPoint(1, middle)), 0);
    EXPECT_EQ(editor->cursorPositionAt(QPoint(editor->width() - 2, middle)), 6);
    // Typed Hebrew reads from the right.
    typeName(editor, QStringLiteral("שלום"));
    EXPECT_EQ(editor->cursorPositionAt(QPoint(editor->width() - 2, middle)), 0);
    QTest::keyClick(editor, Qt::Key_Escape);
}

// The field is as wide as the name needs, past the name column and up to the view's edge, on the
// side the name runs to, and follows the typed name.
TEST_F(TableRenameTest, theFieldIsAsWideAsTheNameNeedsUpToTheViewsWidth)
{
    const QString longName = QStringLiteral("a name that needs more room than its narrow column gives.txt");
    temp.write(longName);
    show();
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(int(direction));
        view->setLayoutDirection(direction);
        // The other columns take the table's room; the name column keeps its own narrow width.
        QHeaderView* header = table()->horizontalHeader();
        const int name = TableDataSource::columnOfId(QStringLiteral("fileName"));
        table()->setNameColumnWidth(150);
        const int kind = TableDataSource::columnOfId(QStringLiteral("fileType"));
        header->resizeSection(kind, header->sectionSize(kind) + table()->viewport()->width());
        QCoreApplication::processEvents();
        ASSERT_EQ(header->sectionSize(name), 150);
        MyTextField* editor = startRename(longName);
        ASSERT_TRUE(editor);
        const QRect cell = table()->visualRect(model()->index(rowOf(longName), name));
        const QRect shown = editor->geometry();
        EXPECT_GT(shown.width(), cell.width());
        EXPECT_GE(shown.width(), editor->fontMetrics().horizontalAdvance(longName));
        if (direction == Qt::LeftToRight)
            EXPECT_GE(shown.left(), cell.left());
        else
            EXPECT_LE(shown.right(), cell.right());
        // A longer name takes the view's whole width beyond the name's start, not more.
        editor->insert(longName + longName + longName);
        QCoreApplication::processEvents();
        const QRect grown = editor->geometry();
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(grown.left(), shown.left());
            EXPECT_EQ(grown.right(), table()->viewport()->width() - 1);
        } else {
            EXPECT_EQ(grown.right(), shown.right());
            EXPECT_EQ(grown.left(), 0);
        }
        QTest::keyClick(editor, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return field() == nullptr; }));
    }
}
