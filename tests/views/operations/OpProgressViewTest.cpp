/*
 * Checks the floating progress panel, its status line and the sheets that put an operation's
 * questions to the user. Some tests run a copy and wait for its sheet or panel to appear, while
 * others fill the OperationProgress record of an operation that is never started and build the
 * view or sheet from it directly. Answers travel the other way, from a click or key to the
 * operation's flags and, for a running copy, to its finished signal. File faults are set for the
 * whole process, so the fixture resets them after each test.
 */
#include "views/operations/OpProgressView.h"

#include "model/files/FileItem.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "model/operations/FileOperation.h"
#include "model/operations/ProgressCenter.h"
#include "views/operations/NoAccessSheet.h"
#include "views/operations/ProgressPanels.h"
#include "platform/FileRoutines.h"
#include "sheets/ConflictSheets.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"
#include "views/operations/FloatingPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <future>

using namespace std::chrono_literals;

namespace {

QUrl url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives the first visible top-level widget of the wanted class, or null, so it can be polled until
// one comes up. It serves for FloatingPanel as well as for sheets; qobject_cast needs a class with
// the Q_OBJECT macro.
template <typename Sheet> Sheet* openSheet()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<Sheet*>(widget); sheet && sheet->isVisible())
            return sheet;
    return nullptr;
}

class OpProgressViewTest : public ::testing::Test
{
protected:
    void SetUp() override { ProgressPanels::install(); }
    // Without this, the copy method and the block hook set by the test of the Stop question would
    // still hold for the copies of later tests.
    void TearDown() override { FileFaults::reset(); }

    TempDir dir;
    States window;
};

TEST_F(OpProgressViewTest, aConflictIsAnsweredInThePanelsSheetByClicking)
{
    const QString source = dir.write(QStringLiteral("in/notes.txt"), "new");
    const QString target = dir.mkdir(QStringLiteral("out"));
    dir.write(QStringLiteral("out/notes.txt"), "old");
    auto operation = FileOperation::create(&window);
    bool finished = false;
    // Connected before copy() is called, so the signal cannot be missed however soon the operation
    // ends.
    QObject::connect(operation.get(), &FileOperation::finished, [&] { finished = true; });
    const int panelsBefore = openProgressPanelCount();
    operation->copy({{url(source), url(target + "/notes.txt")}});

    FileExistsSheet* sheet = nullptr;
    // The assignment inside the condition keeps the sheet that ended the wait, so it need not be
    // looked up again.
    ASSERT_TRUE(waitUntil([&] { return (sheet = openSheet<FileExistsSheet>()) != nullptr; }, 20s));
    EXPECT_EQ(openProgressPanelCount(), panelsBefore + 1) << "the panel is up while the question is";
    EXPECT_EQ(sheet->applyToAll(), nullptr) << "one item: no apply-to-all";
    // Asserted, because the next line would click on a null pointer if the button were not there.
    ASSERT_NE(sheet->button(QStringLiteral("Keep Both")), nullptr);
    QTest::mouseClick(sheet->button(QStringLiteral("Keep Both")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return finished; }, 20s));
    EXPECT_EQ(readAll(target + "/notes copy.txt"), "new");
    EXPECT_EQ(readAll(target + "/notes.txt"), "old");
    // The panel may close a little after the finished signal, so the count is waited for.
    EXPECT_TRUE(waitUntil([&] { return openProgressPanelCount() == panelsBefore; }, 5s));
}

TEST_F(OpProgressViewTest, returnInAConflictSheetCancelsTheOperation)
{
    const QString target = dir.mkdir(QStringLiteral("out"));
    PairList pairs;
    // Two clashing items: this makes apply-to-all appear, and it lets the end of the test show
    // that cancelling at the first question spares the second item too.
    for (const char* name : {"a.txt", "b.txt"}) {
        pairs.append({url(dir.write(QStringLiteral("in/") + name, "new")), url(target + "/" + name)});
        dir.write(QStringLiteral("out/") + name, "old");
    }
    auto operation = FileOperation::create(&window);
    bool finished = false;
    QObject::connect(operation.get(), &FileOperation::finished, [&] { finished = true; });
    operation->copy(pairs);
    FileExistsSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = openSheet<FileExistsSheet>()) != nullptr; }, 20s));
    ASSERT_NE(sheet->applyToAll(), nullptr) << "several items: apply-to-all is offered";
    // A plain QDialog is rejected by Escape. Here the key must leave the sheet open and the
    // operation waiting.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible()) << "Escape answers nothing";
    // Return stands for Cancel, so a key pressed by habit overwrites nothing.
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return finished; }, 20s));
    EXPECT_TRUE(operation->isCancelled);
    EXPECT_EQ(readAll(target + "/a.txt"), "old");
    EXPECT_EQ(readAll(target + "/b.txt"), "old");
}

TEST_F(OpProgressViewTest, permissionSheetOffersTheButtonsItsStateAllows)
{
    // The three flags are set on the record before the sheet is built; `buttons` and `hint` are
    // what the sheet must then show.
    struct Case
    {
        bool manyItems;
        bool escalatable;
        bool needsSetup;
        QStringList buttons;
        bool hint;
    };
    // Many items add Skip All, and an escalatable error turns Retry into Retry as Administrator.
    // The hint needs both escalatable and needsSetup: the second row has only the setup flag and
    // shows none.
    const std::vector<Case> cases {
        {false, false, false, {"Skip", "Retry", "Cancel"}, false},
        {true, false, true, {"Skip", "Skip All", "Retry", "Cancel"}, false},
        {true, true, false, {"Skip", "Skip All", "Retry as Administrator", "Cancel"}, false},
        {false, true, true, {"Skip", "Retry as Administrator", "Cancel"}, true},
    };
    for (const Case& testCase : cases) {
        auto operation = FileOperation::create(&window);
        OperationProgress& progress = operation->operationProgress();
        progress.setManyItems(testCase.manyItems);
        progress.setEscalatable(testCase.escalatable);
        progress.setHelperNeedsSetup(testCase.needsSetup);
        progress.setErrorTitle(QStringLiteral("Error while copying"));
        progress.setError(QStringLiteral("You don’t have permission."));
        NoAccessSheet sheet(operation);
        QStringList shown;
        // The texts are not sorted, so the comparison also covers the order in which findChildren
        // returns the buttons.
        for (QPushButton* button : sheet.findChildren<QPushButton*>())
            shown.append(button->text());
        EXPECT_EQ(shown, testCase.buttons);
        bool hasHint = false;
        for (QLabel* label : sheet.findChildren<QLabel*>())
            hasHint = hasHint || label->text().contains(QStringLiteral("administrator password"));
        EXPECT_EQ(hasHint, testCase.hint);
    }
}

TEST_F(OpProgressViewTest, permissionSheetAnswersWriteTheOperationsFlags)
{
    // Nothing is started. The flags below put the operation by hand into the state of one that is
    // paused on a permission error.
    auto operation = FileOperation::create(&window);
    operation->operationProgress().setManyItems(true);
    operation->isPaused = true;
    operation->operationProgress().setNoAccess(true);
    {
        NoAccessSheet sheet(operation);
        sheet.show();
        QTest::mouseClick(sheet.button(QStringLiteral("Skip All")), Qt::LeftButton);
    }
    // An answer does three things: it records the choice, ends the pause and takes back the
    // question. These checks run after the sheet was destroyed, so they also show that destroying
    // an answered sheet does not cancel the operation.
    EXPECT_TRUE(operation->skipAllOnError);
    EXPECT_FALSE(operation->isPaused);
    EXPECT_FALSE(operation->operationProgress().noAccess());
    EXPECT_FALSE(operation->isCancelled);
    {
        // The same operation gets a second sheet, as its cancelled flag is still unset and any
        // change to it must come from this close.
        NoAccessSheet sheet(operation);
        sheet.show();
        sheet.close();
    }
    EXPECT_TRUE(operation->isCancelled) << "a sheet closed without an answer stops the operation";
}

// The states are piled up and not reset between the checks, so the test also fixes which text
// wins: cancelling over paused by the user, that over pausing, that over finishing, and that over
// the percentage.
TEST_F(OpProgressViewTest, statusLineFollowsTheOperation)
{
    auto operation = FileOperation::create(&window);
    OperationProgress& progress = operation->operationProgress();
    OpProgressView view(operation, QStringLiteral("doc.on.doc"));
    EXPECT_EQ(view.statusText(), QStringLiteral("In progress..."));
    progress.progress.setTotalUnitCount(200);
    progress.progress.setCompletedUnitCount(100);
    // 100 of 200 units is 50 percent, shown with two decimals. The decimal sign and the percent
    // sign come from the locale, so the expected text is built from it too.
    EXPECT_EQ(view.statusText(), QLocale().toString(50.0, 'f', 2) + QLocale().percent());
    progress.progress.setCompletedUnitCount(250);
    EXPECT_EQ(view.statusText(), QStringLiteral("Finishing, please wait..."));
    progress.progress.setPausable(true);
    progress.progress.pause();
    spinEventLoop(10ms);
    EXPECT_EQ(view.statusText(), QStringLiteral("Finishing current item..."));
    // The progress is paused already. This flag alone turns "Finishing current item..." into
    // "Operation paused".
    progress.setIsUserPaused(true);
    EXPECT_EQ(view.statusText(), QStringLiteral("Operation paused"));
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
    spinEventLoop(10ms);
    EXPECT_EQ(view.statusText(), QStringLiteral("Cancelling..."));
    EXPECT_FALSE(view.cancelButton()->isEnabled());
}

// The panel and each question as a user sees them: nothing clipped. With ARVENZO_SCREENSHOTS set to a
// folder, each is also saved there as a picture to look at.
TEST_F(OpProgressViewTest, panelAndQuestionsShowTheirTextsWhole)
{
    // Never started: all that the panel and the sheets show is set by hand below, enough to fill
    // each text they have.
    auto operation = FileOperation::create(&window);
    OperationProgress& progress = operation->operationProgress();
    progress.setTitle(QStringLiteral("Copying item 3 of 12"));
    progress.setFileName(QStringLiteral("A rather long holiday photograph name from the summer.jpeg"));
    progress.progress.setTotalUnitCount(1'500'000'000);
    progress.progress.setCompletedUnitCount(600'000'000);
    progress.progress.setThroughput(85'000'000);
    progress.progress.setEstimatedTimeRemaining(11);
    progress.progress.setPausable(true);
    progress.setShowBytes(true);
    progress.setManyItems(true);
    progress.setErrorTitle(QStringLiteral("Error while copying"));
    progress.setError(
        QStringLiteral("An item named “notes.txt” already exists in this location. Do you want to "
                       "replace it with the one you’re copying?"));
    progress.setEscalatable(true);
    progress.setHelperNeedsSetup(true);
    // The two items are real files of one name in two folders, as in a true clash, with different
    // contents and sizes.
    progress.setOldItem(FileItem::fromLocalUrl(url(dir.write(QStringLiteral("out/notes.txt"), "old notes"))));
    progress.setNewItem(
        FileItem::fromLocalUrl(url(dir.write(QStringLiteral("in/notes.txt"), "newer notes"))));
    const QString shots = qEnvironmentVariable("ARVENZO_SCREENSHOTS");

    FloatingPanel panel;
    // The panel is on the stack and is the view's parent, so the view goes with it.
    auto* view = new OpProgressView(operation, QStringLiteral("doc.on.doc"), &panel);
    panel.setContentView(view);
    panel.placeOnScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    spinEventLoop(50ms);
    EXPECT_GE(panel.width(), 640);
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty())
            EXPECT_LE(label->sizeHint().width(), label->width() + 1) << label->text().toStdString();
    }
    // The bar counts in thousandths: 600,000,000 of 1,500,000,000 is 0.4, so 400.
    EXPECT_EQ(view->bar()->value(), 400);
    std::vector<std::pair<QString, QWidget*>> pictures {{QStringLiteral("progress-panel"), &panel}};

    // The sheets as a user with a large desktop font sees them.
    const QFont savedFont = QApplication::font();
    QFont large = savedFont;
    large.setPointSizeF(savedFont.pointSizeF() * 1.6);
    // Set before the sheets are built, so that they are laid out with the large font from the
    // start.
    QApplication::setFont(large);
    // Puts the font back when the test function is left. A failing ASSERT returns from the
    // function early, and the application's font would otherwise stay large for the tests after
    // this one.
    struct FontBack
    {
        QFont font;
        ~FontBack() { QApplication::setFont(font); }
    } fontBack {savedFont};
    NoAccessSheet noAccess(operation);
    FileExistsSheet fileExists(operation);
    DirExistsSheet dirExists(operation);
    for (QDialog* sheet : std::initializer_list<QDialog*> {&noAccess, &fileExists, &dirExists}) {
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        for (QPushButton* button : sheet->findChildren<QPushButton*>())
            EXPECT_LE(button->sizeHint().width(), button->width() + 1) << button->text().toStdString();
        // The two items' names, sizes and whole dates.
        if (sheet != &noAccess) {
            for (QLabel* label : sheet->findChildren<QLabel*>()) {
                if (label->isVisible() && !label->text().isEmpty())
                    EXPECT_LE(label->sizeHint().width(), label->width() + 1) << label->text().toStdString();
            }
        }
    }
    // A name clash is asked as a question about the item, not titled as an error.
    EXPECT_EQ(fileExists.windowTitle(), QStringLiteral("Replace file “notes.txt”?"));
    EXPECT_EQ(dirExists.windowTitle(), QStringLiteral("Merge folder “notes.txt”?"));
    // The names become file names of the pictures. The pointers are to local objects, which all
    // live until the function ends.
    pictures.insert(pictures.end(),
        {{QStringLiteral("no-access"), &noAccess}, {QStringLiteral("file-exists"), &fileExists},
            {QStringLiteral("folder-exists"), &dirExists}});
    if (!shots.isEmpty()) {
        for (const auto& [name, widget] : pictures)
            EXPECT_TRUE(widget->grab().save(shots + u'/' + name + QStringLiteral(".png")));
    }
    // Hidden and not closed, because closing the permission sheet without an answer cancels the
    // operation.
    for (QDialog* sheet : std::initializer_list<QDialog*> {&noAccess, &fileExists, &dirExists})
        sheet->hide();
}

} // namespace

// Holds a copy in its middle so that its panel can be closed while it runs, first answering
// Continue and then Stop. The copy waits at a block on a future that the test fulfils only after
// Stop was clicked.
TEST_F(OpProgressViewTest, closingTheRunningOperationsPanelAsksWhetherToStopIt)
{
    const QString source = dir.write(QStringLiteral("in/big.bin"), QByteArray(4 << 20, 'x'));
    const QString target = dir.mkdir(QStringLiteral("out"));
    // If an ASSERT leaves the test early, the promise is destroyed unfulfilled, which makes the
    // future ready as well, so the copy is not left waiting for good.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The hook below acts at a block of the copy, so the copy is made to go by reading and
    // writing.
    FileFaults::forceMethod(FileRoutines::CopyMethod::ReadWrite);
    // The lambda holds its own copy of the shared future and so does not depend on the local
    // variable.
    FileFaults::atBlock(1, [released] { released.wait(); });
    auto operation = FileOperation::create(&window);
    bool finished = false;
    QObject::connect(operation.get(), &FileOperation::finished, [&] { finished = true; });
    operation->copy({{url(source), url(target + "/big.bin")}});
    FloatingPanel* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = openSheet<FloatingPanel>()) != nullptr; }, 20s));
    // Looked up anew at every use, since the box disappears after an answer and a second close
    // brings up another.
    const auto question = [&] { return panel->findChild<QMessageBox*>(QStringLiteral("stopQuestion")); };
    // Call this only while a question is open, as the result of question() is used without a
    // check.
    const auto answer = [&](const QString& text) {
        for (QAbstractButton* button : question()->buttons())
            if (button->text() == text)
                QTest::mouseClick(button, Qt::LeftButton);
    };

    // Continue: the panel and the operation go on.
    EXPECT_FALSE(panel->close());
    // close() returned false, so the close was refused and the call did not wait for an answer.
    // The question is then waited for separately.
    ASSERT_TRUE(waitUntil([&] { return question() && question()->isVisible(); }, 5s));
    answer(QStringLiteral("Continue"));
    // Waits until the box no longer exists as a child of the panel, not just until it is hidden.
    // Otherwise the second round could find the old one.
    EXPECT_TRUE(waitUntil([&] { return !question(); }, 5s));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(operation->isCancelled);
    EXPECT_FALSE(finished);

    // Stop: the operation is cancelled and its end closes the panel.
    EXPECT_FALSE(panel->close());
    ASSERT_TRUE(waitUntil([&] { return question() && question()->isVisible(); }, 5s));
    answer(QStringLiteral("Stop"));
    // Released only after Stop was clicked, so the copy finds itself cancelled when it goes on.
    // The other way round it could finish first.
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return finished; }, 20s));
    EXPECT_TRUE(operation->isCancelled);
    // Either a partial file or none at all will do: a missing file reads as "<missing>", which
    // differs from the full 4 MiB too.
    EXPECT_NE(readAll(target + "/big.bin"), QByteArray(4 << 20, 'x'));
}

// An error about an item whose name has 255 bytes and no space shows the whole name, wrapped within
// the sheet, its ending included.
TEST_F(OpProgressViewTest, anErrorSheetWrapsALongNameAnywhere)
{
    auto operation = FileOperation::create(&window);
    OperationProgress& progress = operation->operationProgress();
    // 244 letters and the 11 characters of "-ending.txt" make 255.
    const QString name = QString(244, u'n') + QStringLiteral("-ending.txt");
    progress.setErrorTitle(QStringLiteral("Error while copying"));
    progress.setError(QStringLiteral("The item “%1” could not be copied: File name too long.").arg(name));
    NoAccessSheet sheet(operation);
    QLabel* message = nullptr;
    // The label is found by its text. It may hold zero-width spaces, U+200B, at which a line can
    // break without a visible gap, so they are taken out of a copy before it is compared with the
    // error.
    for (QLabel* label : sheet.findChildren<QLabel*>()) {
        if (QString(label->text()).remove(QChar(0x200B)) == progress.error())
            message = label;
    }
    ASSERT_TRUE(message);
    // Measures the text as drawn at the label's width, with a height limit too large to matter.
    // Word wrap breaks only where the text allows it, so a name without break points would come
    // out wider than the label.
    const QRect drawn = QFontMetrics(message->font())
                            .boundingRect(QRect(0, 0, message->width(), 100000), Qt::TextWordWrap, message->text());
    EXPECT_LE(drawn.width(), message->width());
    // The minimum height has to hold all wrapped lines, or the layout could squeeze the label and
    // cut off the last ones, where the name ends.
    EXPECT_LE(drawn.height(), message->minimumHeight());
}
