/*
 * Runs cut and trash commands against trashes of the test's own and checks the alerts that follow
 * and what each answer does to files, clipboard and the list of cut items. An alert is modal and
 * blocks the call that raised it, so an AlertAnswerer made beforehand polls with a timer, records
 * the box and presses a button or key. By the time the command or poll returns, the alert is
 * settled and the test can look at what was seen. The questions, the preference and the clipboard
 * are shared by the process, so TearDown puts them back.
 */
#include "views/operations/TrashAlerts.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "model/operations/FileOperation.h"
#include "model/operations/Updater.h"
#include "platform/Pasteboard.h"
#include "support/OperationRuns.h"
#include "support/OwnTrashes.h"
#include "support/PrivateVolume.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QUrl alertTestURL(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// Answers every alert that comes up while it lives: records what it showed, then presses a button by
// its text, or the Return or Escape key. With ARVENZO_SCREENSHOT_DIR set, each alert is saved there.
class AlertAnswerer
{
public:
    // Holds copies of what the box showed, because the test looks at them after the box has been
    // closed.
    struct Seen
    {
        QString text;
        QString informative;
        QStringList buttons;
        QString defaultButton;
        bool fits = true;
    };

    explicit AlertAnswerer(QString press, QString shotName = {})
        : m_press(std::move(press))
        , m_shotName(std::move(shotName))
    {
        // A modal box runs an event loop of its own, in which this timer goes on firing; that is
        // how a box can be answered while the test waits inside the call. The lambda uses `this`,
        // which is sound because the timer is a member and ends with the object.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start(10);
    }

    QList<Seen> seen;

private:
    void answer()
    {
        // On most ticks there is nothing to answer, and a box that is not visible yet is left for
        // a later tick, when its sizes can be measured.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        Seen alert {box->text(), box->informativeText(), {}, {}, true};
        for (QAbstractButton* button : box->buttons()) {
            alert.buttons.append(button->text());
            // A label shorter than its text is cut off.
            alert.fits = alert.fits && button->width() >= button->sizeHint().width();
        }
        // The order of a message box's buttons depends on the platform's style, so they are
        // compared sorted.
        alert.buttons.sort();
        if (box->defaultButton())
            alert.defaultButton = box->defaultButton()->text();
        alert.fits = alert.fits && box->width() >= box->minimumSizeHint().width();
        const QString folder = qEnvironmentVariable("ARVENZO_SCREENSHOT_DIR");
        if (!folder.isEmpty() && !m_shotName.isEmpty()) {
            QDir().mkpath(folder);
            // The number is the count of alerts seen before this one, so the first picture of
            // "trash-unavailable" is trash-unavailable-0.png.
            box->grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, m_shotName).arg(seen.size()));
        }
        // Recorded before the press, which may let the waiting call go on. If a press does not
        // close the box, the next tick records it again, and the tests' counts of alerts show it.
        seen.append(alert);
        // The two keys go to the box and not to a button, so the outcome shows which button it
        // takes as its default and which for Escape. Any other text is looked for among the
        // buttons, and one that matches none presses nothing.
        if (m_press == QLatin1String("Return"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (m_press == QLatin1String("Escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            for (QAbstractButton* button : box->buttons())
                if (button->text() == m_press)
                    button->click();
    }

    QString m_press;
    QString m_shotName;
    QTimer m_timer;
};

// A home Trash and a private trash of the test's own, the real alerts installed.
class TrashAlertsTest : public ::testing::Test
{
protected:
    void SetUp() override { installTrashAlerts(); }
    void TearDown() override
    {
        // An empty function takes away the installed question, so that no later test is stopped by
        // an alert nobody answers.
        Updater::setReplacedClipboardQuestion({});
        FileOperation::setTrashQuestion({});
        Preferences::shared().setUsePrivateTrash(true);
        Pasteboard::general().clear();
    }

    // Runs one command of a new operation to its end.
    bool runCommand(const std::function<void(FileOperation&)>& command)
    {
        return runOperationCommand(window, command);
    }

    QString homeTrashFiles() const { return trashes.homeTrashFiles; }

    TempDir dir;
    // The order of these members matters: they are initialised from top to bottom, the trashes
    // from dir and privateTrash from the trashes.
    OwnTrashes trashes {dir};
    States window;
    const QString privateTrash = trashes.privateTrash;
};

} // namespace

TEST_F(TrashAlertsTest, clipboardReplacedRestoresTheCutOrLeavesTheNewClipboardAndTheItemsInTheTrash)
{
    struct Case
    {
        const char* press;
        bool restores;
    };
    // Return must act like Restore Clipboard and Escape like Proceed, so each outcome is reached
    // once by button and once by key.
    for (const Case& c : {Case {"Restore Clipboard", true}, Case {"Return", true}, Case {"Proceed", false},
             Case {"Escape", false}}) {
        SCOPED_TRACE(c.press);
        // Written anew in each round, since the cut moves it to the Trash and neither answer
        // brings it back.
        const QString item = dir.write(QStringLiteral("cut/notes.txt"), "notes");
        Updater watcher;
        ASSERT_TRUE(runCommand([&](FileOperation& operation) { operation.cutViaTrash({alertTestURL(item)}, false); }));
        ASSERT_EQ(cutToTrashItems().size(), 1);
        // The second half of the pair is where the item lies in the Trash.
        const QUrl trashed = cutToTrashItems().first().second;
        EXPECT_EQ(trashed, alertTestURL(homeTrashFiles() + "/notes.txt"));

        AlertAnswerer answerer(QString::fromLatin1(c.press), QStringLiteral("clipboard-replaced"));
        // The first poll sees the clipboard as the cut left it. Only the text written after it is
        // a replacement to ask about.
        watcher.pollPasteboard();
        EXPECT_TRUE(answerer.seen.isEmpty()) << "the cut's own clipboard is no replacement";
        Pasteboard::general().writeText(QStringLiteral("something else"));
        watcher.pollPasteboard();
        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_EQ(answerer.seen[0].text, QStringLiteral("Clipboard Replaced"));
        EXPECT_EQ(answerer.seen[0].informative,
            QStringLiteral("The clipboard was replaced while items cut to Trash were waiting to be pasted. Those "
                           "items remain in Trash."));
        EXPECT_EQ(answerer.seen[0].buttons, (QStringList {"Proceed", "Restore Clipboard"}));
        EXPECT_EQ(answerer.seen[0].defaultButton, QStringLiteral("Restore Clipboard"));
        EXPECT_TRUE(answerer.seen[0].fits);

        EXPECT_FALSE(pathExists(item));
        EXPECT_EQ(fileContents(homeTrashFiles() + "/notes.txt"), "notes");
        // Tells whether the watcher now counts the clipboard as holding files, which must fit the
        // answer just given.
        EXPECT_EQ(watcher.hasFileURL(), c.restores);
        if (c.restores) {
            EXPECT_EQ(Pasteboard::general().fileURLs(), QList<QUrl> {trashed});
            EXPECT_EQ(cutToTrashItems().size(), 1) << "a later paste still takes the item out of the Trash";
        } else {
            EXPECT_EQ(Pasteboard::general().text(), QStringLiteral("something else"));
            EXPECT_TRUE(cutToTrashItems().isEmpty());
        }
        watcher.pollPasteboard();
        EXPECT_EQ(answerer.seen.size(), 1) << "asked once";
        // Clears the file, its .trashinfo record and the list of cut items, so that the next
        // round's item can take the name notes.txt in the Trash again and the list again holds
        // just one.
        QFile::remove(homeTrashFiles() + "/notes.txt");
        QFile::remove(dir.filePath(QStringLiteral("data/Trash/info/notes.txt.trashinfo")));
        cutToTrashItems().clear();
    }
}

TEST_F(TrashAlertsTest, anItemNoTrashTakesIsDeletedOnlyWhenTheUserSaysSo)
{
    PrivateVolume volume;
    ASSERT_TRUE(volume.isMounted());
    // The volume's own trash would be a folder of this name with the user's id. A plain file in
    // its place keeps that folder from being made.
    volume.write(QStringLiteral(".Trash-") + QString::number(::getuid()), "a file, not a folder");
    // With the private trash off as well, no trash is left to take the items, and the user has to
    // be asked.
    Preferences::shared().setUsePrivateTrash(false);
    struct Case
    {
        const char* press;
        int items;
        int questions;
        bool itemsStay;
    };
    // With two items, Skip settles only the item asked about, so a second question follows, while
    // Delete All answers for both and Cancel ends the operation at the first.
    const Case cases[] = {
        {"Return", 2, 1, true}, // Cancel: the operation ends
        {"Escape", 1, 1, true},
        {"Skip", 2, 2, true},
        {"Delete All", 2, 1, false},
        {"Delete Permanently", 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        QList<QUrl> urls;
        for (int index = 0; index < c.items; ++index)
            urls.append(alertTestURL(volume.write(QStringLiteral("item%1.txt").arg(index), "x")));
        AlertAnswerer answerer(QString::fromLatin1(c.press), QStringLiteral("trash-unavailable"));
        ASSERT_TRUE(runCommand([&](FileOperation& operation) { operation.moveToTrash(urls); }));
        // Asserted, because first() below needs at least one recorded alert.
        ASSERT_EQ(answerer.seen.size(), c.questions);
        const AlertAnswerer::Seen& alert = answerer.seen.first();
        EXPECT_EQ(alert.text, QStringLiteral("Trash Is Unavailable for This Location"));
        EXPECT_EQ(alert.informative,
            QStringLiteral("“item0.txt” could not be moved to Trash. You can permanently delete it instead, but "
                           "this cannot be undone."));
        // Skip and Delete All are offered only when there is more than one item. The lists are in
        // alphabetical order to match the sorted record.
        const QStringList buttons = c.items > 1
            ? QStringList {"Cancel", "Delete All", "Delete Permanently", "Skip"}
            : QStringList {"Cancel", "Delete Permanently"};
        EXPECT_EQ(alert.buttons, buttons);
        EXPECT_EQ(alert.defaultButton, QStringLiteral("Cancel")) << "Return never deletes";
        EXPECT_TRUE(alert.fits);
        for (const QUrl& url : urls)
            EXPECT_EQ(pathExists(url.toLocalFile()), c.itemsStay) << url.toLocalFile().toStdString();
        EXPECT_FALSE(window.undoManager.canUndo()) << "nothing went to a trash";
        // Removes what the answer left, so the next case starts with fresh files. For those
        // already deleted, remove() just returns false.
        for (const QUrl& url : urls)
            QFile::remove(url.toLocalFile());
    }
}

TEST_F(TrashAlertsTest, cutItemsThatCannotGoBackStayInThePrivateTrashAndTheUserIsTold)
{
    PrivateVolume volume;
    ASSERT_TRUE(volume.isMounted());
    // The volume cannot have a trash folder of its own, so the cut items go to the private trash,
    // where taken.txt is looked for at the end.
    volume.write(QStringLiteral(".Trash-") + QString::number(::getuid()), "a file, not a folder");
    const QString back = volume.write(QStringLiteral("cut/back.txt"), "back");
    const QString taken = volume.write(QStringLiteral("cut/taken.txt"), "cut");
    ASSERT_TRUE(runCommand([&](FileOperation& operation) {
        operation.cutViaTrash({alertTestURL(back), alertTestURL(taken)}, false);
    }));
    ASSERT_EQ(cutToTrashItems().size(), 2);
    // Another file takes the place of the cut one, so of the two items only back.txt can return.
    volume.write(QStringLiteral("cut/taken.txt"), "made since");

    AlertAnswerer answerer(QStringLiteral("OK"), QStringLiteral("cut-items-stayed"));
    returnUnpastedCutItemsAndTell(true);
    // One alert, which names only the item that stayed; back.txt returns without a word.
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("“taken.txt” Was Not Put Back"));
    EXPECT_EQ(answerer.seen[0].informative,
        QStringLiteral("It was cut to the Trash and not pasted. It could not go back to “%1”: an item of that name "
                       "is there now, or the folder is gone. It stays in the Trash.")
            .arg(volume.filePath(QStringLiteral("cut"))));
    EXPECT_TRUE(answerer.seen[0].fits);
    EXPECT_EQ(fileContents(back), "back");
    // The newer file at the old place is not overwritten, and the cut one keeps its content in the
    // trash.
    EXPECT_EQ(fileContents(taken), "made since");
    EXPECT_EQ(fileContents(privateTrash + "/taken.txt"), "cut");
    EXPECT_FALSE(pathExists(privateTrash + "/back.txt"));
    // The item that stayed in the trash is off the list too, which is why the second call below
    // has nothing to tell.
    EXPECT_TRUE(cutToTrashItems().isEmpty());
    EXPECT_TRUE(Pasteboard::general().fileURLs().isEmpty()) << "the clipboard no longer offers the cut";

    // Nothing waits any more: nothing more is said.
    returnUnpastedCutItemsAndTell(true);
    EXPECT_EQ(answerer.seen.size(), 1);
}
