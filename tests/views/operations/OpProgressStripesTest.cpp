/*
 * Starts copies that clash with an existing file and follows them through the shared
 * ProgressCenter into a window's stripes, where the question sheet is found among the top-level
 * widgets and answered by a click. The last two tests build single stripes from a hand-made
 * ProgressEntry instead and check texts, buttons and widths. ProgressCenter::shared() serves the
 * whole process, so the fixture turns stripe mode on before a test and off after it, and then
 * waits for the entries to go. A test that starts a copy has to answer its question or cancel it,
 * because the copy does not end while the question is open.
 */
#include "views/operations/OpProgressStripes.h"

#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "model/operations/FileOperation.h"
#include "model/operations/ProgressCenter.h"
#include "views/operations/ProgressPanels.h"
#include "sheets/ConflictSheets.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QUrl stripeUrl(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// A file that cannot be opened reads as "<missing>", so a comparison with the expected content
// fails with a telling value and cannot be mistaken for an empty file.
QByteArray stripeRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Dialogs are top-level widgets even when they have a parent, so this finds the sheets of all
// windows at once. Hidden sheets are left out: one that was answered but not yet destroyed must
// not count as a question on screen.
QList<FileExistsSheet*> visibleConflictSheets()
{
    QList<FileExistsSheet*> sheets;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<FileExistsSheet*>(widget); sheet && sheet->isVisible())
            sheets.append(sheet);
    return sheets;
}

// A window of the test: its state and its stripes, shown.
struct StripeWindow
{
    // The key state is set before the stripes are built, so they find it in place from the start
    // and need no change signal to learn it.
    explicit StripeWindow(bool key)
    {
        state.setIsKeyWindow(key);
        auto* layout = new QVBoxLayout(&widget);
        stripes = new OpProgressStripes(&state, &widget);
        layout->addWidget(stripes);
        layout->addStretch(1);
        widget.resize(1000, 200);
        widget.show();
    }
    // Declared before the widget on purpose. Members are destroyed in reverse order, so the widget
    // and the stripes in it, which were given a pointer to this state, go first.
    States state;
    QWidget widget;
    // Owned by the widget as its child, so nothing here deletes it.
    OpProgressStripes* stripes = nullptr;
};

class OpProgressStripesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProgressPanels::install();
        ProgressCenter::shared().setStripeMode(true);
    }
    void TearDown() override
    {
        // Stripe mode goes off first, then up to 20 seconds are given for running operations to
        // end, so that their entries do not turn up in the next test. The fixture's folder still
        // exists during this wait, since members are destroyed only after TearDown.
        ProgressCenter::shared().setStripeMode(false);
        waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 20s);
    }

    // A copy into `target` whose only item meets an existing one there, so it waits on a question.
    std::shared_ptr<FileOperation> startClash(States* window, const QString& name)
    {
        // The source holds "new" and the existing item "old", so the content of out/ tells later
        // which answer was carried out: Skip leaves "old", Replace leaves "new". The function
        // returns while the copy is still under way, and the caller keeps the operation through
        // the returned pointer.
        const QString source = dir.write(QStringLiteral("in/") + name, "new");
        dir.write(QStringLiteral("out/") + name, "old");
        auto operation = FileOperation::create(window);
        operation->copy({{stripeUrl(source), stripeUrl(dir.filePath(QStringLiteral("out/") + name))}});
        return operation;
    }

    TempDir dir;
};

TEST_F(OpProgressStripesTest, aWindowShowsItsOwnOperationsAsStripesOnceTheyRunLongEnough)
{
    StripeWindow first(true);
    StripeWindow second(false);
    // Panels are counted as a difference from the start, so one left open by something else does
    // not disturb the result.
    const int panelsBefore = openProgressPanelCount();
    auto operation = startClash(&first.state, QStringLiteral("notes.txt"));
    // No event loop runs between the start of the copy and this check, so a stripe could be here
    // only if it had been added at once.
    EXPECT_TRUE(first.stripes->stripes().isEmpty()) << "nothing before the delay";
    ASSERT_TRUE(waitUntil([&] { return first.stripes->stripes().size() == 1; }, 5s));
    EXPECT_TRUE(first.stripes->isVisible());
    EXPECT_TRUE(second.stripes->stripes().isEmpty()) << "another window's operation is not shown";
    EXPECT_FALSE(second.stripes->isVisible());
    EXPECT_EQ(openProgressPanelCount(), panelsBefore) << "no floating panel in stripe mode";

    // The stripe asks the question in its own window and the click settles it.
    ASSERT_TRUE(waitUntil([] { return visibleConflictSheets().size() == 1; }, 10s));
    FileExistsSheet* sheet = visibleConflictSheets().first();
    // The sheet's parent ties the question to the window that started the copy, although the sheet
    // itself was found among all top-level widgets.
    EXPECT_EQ(sheet->parentWidget(), &first.widget);
    QTest::mouseClick(sheet->button(QStringLiteral("Keep Both")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return first.stripes->stripes().isEmpty(); }, 20s));
    EXPECT_FALSE(first.stripes->isVisible()) << "no empty row stays";
    // Keep Both puts the source beside the existing item, with " copy" set before the extension:
    // notes.txt becomes notes copy.txt.
    EXPECT_EQ(stripeRead(dir.filePath("out/notes copy.txt")), "new");
}

TEST_F(OpProgressStripesTest, anOperationWhoseWindowIsGoneShowsInTheKeyWindow)
{
    StripeWindow key(true);
    // Held by pointer so that the window's state can be destroyed while its operation lives on.
    auto gone = std::make_unique<States>();
    auto operation = startClash(gone.get(), QStringLiteral("orphan.txt"));
    // This happens before the stripe is due, so the operation has already lost its window when a
    // place for the stripe is chosen.
    gone.reset();
    ASSERT_TRUE(waitUntil([&] { return key.stripes->stripes().size() == 1; }, 5s));
    StripeWindow other(false);
    EXPECT_TRUE(other.stripes->stripes().isEmpty());
    // The old window gives up the key state before the new one takes it, so there are never two
    // key windows. The checks below run without waiting, so the stripe has to move within these
    // calls.
    key.state.setIsKeyWindow(false);
    other.state.setIsKeyWindow(true);
    EXPECT_TRUE(key.stripes->stripes().isEmpty()) << "it moves with the key window";
    EXPECT_EQ(other.stripes->stripes().size(), 1);
    // The question is still unanswered here. Cancelling the progress must be enough to end the
    // operation and remove its entry, with no click on a sheet.
    operation->operationProgress().progress.cancel();
    EXPECT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 20s));
}

TEST_F(OpProgressStripesTest, questionsOfTwoWindowsComeOneAfterAnother)
{
    StripeWindow first(true);
    StripeWindow second(false);
    auto one = startClash(&first.state, QStringLiteral("one.txt"));
    auto two = startClash(&second.state, QStringLiteral("two.txt"));
    // Both operations must be asking before sheets are counted. With only one of them at its
    // question, a single visible sheet would prove nothing about the order.
    ASSERT_TRUE(waitUntil([&] { return one->operationProgress().fileExists() && two->operationProgress().fileExists(); }, 10s));
    ASSERT_TRUE(waitUntil([] { return visibleConflictSheets().size() == 1; }, 10s));
    // Leaves time for a second sheet to come up, so that the count below would catch one that does
    // not wait its turn.
    spinEventLoop(100ms);
    ASSERT_EQ(visibleConflictSheets().size(), 1) << "one question on screen across all windows";
    FileExistsSheet* firstSheet = visibleConflictSheets().first();
    QTest::mouseClick(firstSheet->button(QStringLiteral("Skip")), Qt::LeftButton);
    // The pointer is compared because a count of one would also be met by the first sheet while it
    // is still visible. The list is fetched anew on each try, since the sheets change while the
    // event loop runs.
    ASSERT_TRUE(waitUntil([&] {
        const auto sheets = visibleConflictSheets();
        return sheets.size() == 1 && sheets.first() != firstSheet;
    }, 10s)) << "the second question comes once the first is settled";
    QTest::mouseClick(visibleConflictSheets().first()->button(QStringLiteral("Skip")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 20s));
    // Skip leaves the existing items as they were, in both windows.
    EXPECT_EQ(stripeRead(dir.filePath("out/one.txt")), "old");
    EXPECT_EQ(stripeRead(dir.filePath("out/two.txt")), "old");
}

TEST_F(OpProgressStripesTest, switchingBackToPanelsHandsAnOpenQuestionToThePanel)
{
    StripeWindow window(true);
    const int panelsBefore = openProgressPanelCount();
    auto operation = startClash(&window.state, QStringLiteral("handed.txt"));
    ASSERT_TRUE(waitUntil([] { return visibleConflictSheets().size() == 1; }, 10s));
    // value(0) gives a null pointer for an empty list, which the next line reports, where first()
    // must not be called on an empty list.
    OpProgressStripe* stripe = window.stripes->stripes().value(0);
    ASSERT_TRUE(stripe);
    // The expand button switches the mode for the whole ProgressCenter, not just for this stripe.
    // The five checks that follow run without waiting, so mode, sheet owner, stripes and panel
    // must all have changed by the time the click returns.
    QTest::mouseClick(stripe->expandButton(), Qt::LeftButton);
    EXPECT_FALSE(ProgressCenter::shared().stripeMode());
    EXPECT_FALSE(ProgressCenter::shared().sheetOwner().has_value());
    EXPECT_TRUE(window.stripes->stripes().isEmpty());
    EXPECT_EQ(openProgressPanelCount(), panelsBefore + 1);
    EXPECT_FALSE(operation->isCancelled) << "the question was put away, not answered";
    // The panel asks the same question again, and its answer is the one that counts.
    ASSERT_TRUE(waitUntil([] { return visibleConflictSheets().size() == 1; }, 10s));
    QTest::mouseClick(visibleConflictSheets().first()->button(QStringLiteral("Replace")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 20s));
    EXPECT_EQ(stripeRead(dir.filePath("out/handed.txt")), "new");
}

// One state of the progress and what the stripe shows for it. A total of 0 stands for an unknown
// amount. `pausable` and `cancel` are both input and expectation: the pause button is visible just
// when pausing is possible, and the cancel button is disabled once it was clicked.
struct StatusCase
{
    const char* name;
    int64_t total;
    int64_t completed;
    bool pausable;
    bool cancel;
    QString status;
};

TEST_F(OpProgressStripesTest, statusTextBarAndButtonsFollowTheProgress)
{
    const std::vector<StatusCase> cases {
        {"unknown total", 0, 0, false, false, QStringLiteral("In progress...")},
        {"past the total", 100, 120, true, false, QStringLiteral("Finishing, please wait...")},
        {"under way", 1000, 420, true, false, QStringLiteral("42%")},
        {"cancelled", 1000, 420, true, true, QStringLiteral("Cancelling...")},
    };
    States window;
    for (const StatusCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The entry is made by hand and its operation is never started, so no running copy changes
        // the numbers set below.
        auto entry = std::make_shared<ProgressEntry>();
        entry->operation = FileOperation::create(&window);
        Progress& progress = entry->operation->operationProgress().progress;
        progress.setTotalUnitCount(testCase.total);
        progress.setCompletedUnitCount(testCase.completed);
        progress.setPausable(testCase.pausable);
        OpProgressStripe stripe(entry);
        stripe.resize(1000, OpProgressStripe::stripeHeight);
        stripe.show();
        // The cancelled case has the same numbers as the one under way, which shows that
        // "Cancelling..." takes the place of the percentage.
        if (testCase.cancel)
            QTest::mouseClick(stripe.cancelButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return stripe.statusLabel()->text() == testCase.status; }))
            << stripe.statusLabel()->text().toStdString();
        EXPECT_EQ(stripe.pauseButton()->isVisible(), testCase.pausable);
        EXPECT_EQ(stripe.cancelButton()->isEnabled(), !testCase.cancel);
        // An unknown total is handled apart, also because the expected value in the other branch
        // divides by it. A QProgressBar whose minimum and maximum are both 0 shows a busy
        // indicator.
        if (testCase.total == 0) {
            EXPECT_EQ(stripe.bar()->maximum(), 0) << "a busy indicator";
            EXPECT_EQ(stripe.bar()->width(), 20);
        } else {
            EXPECT_EQ(stripe.bar()->width(), 120);
            // The bar counts in thousandths and stops at its end: 420 of 1000 gives 420, and 120
            // of 100 is first held to 100 and gives 1000.
            EXPECT_EQ(stripe.bar()->value(), int(std::min(testCase.completed, testCase.total) * 1000 / testCase.total));
        }
        EXPECT_EQ(stripe.height(), OpProgressStripe::stripeHeight);
    }
}

struct WidthCase
{
    int width;
    bool verbose;
    bool bytes;
    // "" none, "counts" the two byte counts, "description" the progress's description.
    const char* expected;
};

// The byte text at each width; with ARVENZO_SCREENSHOTS set to a folder the stripes are also saved
// there as pictures to look at.
TEST_F(OpProgressStripesTest, byteTextFollowsTheStripesWidth)
{
    // The widths sit on both sides of the two steps: no byte text up to 639, the counts from 640
    // to 900, the description from 901. The last two rows show that width alone is not enough, as
    // verbose and bytes must both be on.
    const std::vector<WidthCase> cases {
        {639, true, true, ""},
        {640, true, true, "counts"},
        {900, true, true, "counts"},
        {901, true, true, "description"},
        {1200, true, true, "description"},
        {1200, false, true, ""},
        {1200, true, false, ""},
    };
    States window;
    const QString shots = qEnvironmentVariable("ARVENZO_SCREENSHOTS");
    for (const WidthCase& testCase : cases) {
        SCOPED_TRACE(testCase.width);
        auto entry = std::make_shared<ProgressEntry>();
        entry->operation = FileOperation::create(&window);
        entry->iconSystemImage = QStringLiteral("doc.on.doc");
        OperationProgress& record = entry->operation->operationProgress();
        record.setTitle(QStringLiteral("Copying item 3 of 12"));
        record.setFileName(QStringLiteral("A rather long holiday photograph name from the summer.jpeg"));
        record.setVerbose(testCase.verbose);
        // The figures agree with each other: 900,000,000 of 1,500,000,000 bytes are left, which at
        // 85,000,000 a second takes about 10.6 seconds, given as 11.
        record.progress.setTotalUnitCount(1'500'000'000);
        record.progress.setCompletedUnitCount(600'000'000);
        record.progress.setThroughput(85'000'000);
        record.progress.setEstimatedTimeRemaining(11);
        record.progress.setPausable(true);
        record.setShowBytes(testCase.bytes);
        QWidget holder;
        auto* layout = new QVBoxLayout(&holder);
        // Without margins the stripe gets exactly the holder's width. Any margin would shift the
        // steps under test, so that 640 would no longer reach 640.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* stripe = new OpProgressStripe(entry, &holder);
        layout->addWidget(stripe);
        holder.resize(testCase.width, OpProgressStripe::stripeHeight);
        holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
        // Lets updates and layout work still queued after the window is exposed run before
        // anything is measured.
        spinEventLoop(30ms);
        EXPECT_EQ(stripe->stripeWidth(), testCase.width);
        const QString text = stripe->byteText();
        // Copied into a std::string so that == below compares the characters and not two pointers.
        const std::string expected = testCase.expected;
        if (expected.empty()) {
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
            EXPECT_FALSE(stripe->byteLabel()->isVisible());
        } else if (expected == "counts") {
            EXPECT_TRUE(text.contains(QStringLiteral(" / "))) << text.toStdString();
            EXPECT_TRUE(stripe->byteLabel()->isVisible());
        } else {
            EXPECT_EQ(text, record.progress.localizedAdditionalDescription());
        }
        // The status and the byte text are never cut; the title and the file name give way, elided.
        for (QLabel* label : {stripe->statusLabel(), stripe->byteLabel()}) {
            // A label narrower than its size hint cuts its text. One pixel is allowed for
            // rounding.
            if (label->isVisible())
                EXPECT_LE(label->sizeHint().width(), label->width() + 1) << label->text().toStdString();
        }
        EXPECT_GE(stripe->titleLabel()->width(), 60);
        // The file name tells the cases apart: 1200 wide without verbose gives
        // stripe-1200-quiet.png, without bytes stripe-1200-items.png.
        if (!shots.isEmpty())
            EXPECT_TRUE(holder.grab().save(shots + QStringLiteral("/stripe-%1%2%3.png")
                                                     .arg(testCase.width)
                                                     .arg(testCase.verbose ? "" : "-quiet")
                                                     .arg(testCase.bytes ? "" : "-items")));
    }
}

} // namespace
