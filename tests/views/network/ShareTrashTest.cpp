#include "views/operations/TrashAlerts.h"

#include "model/files/MergedListings.h"
#include "model/network/SambaShares.h"
#include "model/operations/FileOperation.h"
#include "model/operations/TrashContents.h"
#include "model/prefs/States.h"
#include "platform/FileSystem.h"
#include "support/OperationRuns.h"
#include "support/OwnTrashes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Move to Trash on the writable share as a user mounts it (through gvfs), with the real alerts: its
// server has no Trash, so an item can only go to the private trash on this computer, and only with
// the user's word.
class ShareTrash : public PublicShare
{
protected:
    void SetUp() override
    {
        PublicShare::SetUp();
        installTrashAlerts();
    }
    void TearDown() override
    {
        FileOperation::setTrashQuestion({});
        FileOperation::setPrivateTrashQuestion({});
    }

    // Runs one command of a new operation to its end.
    bool runCommand(const std::function<void(FileOperation&)>& command)
    {
        return runOperationCommand(window, command);
    }

    // Answers the alerts that come up while it lives by the button `press` (or the Return key), and
    // keeps what they said. With ARVENZO_SCREENSHOT_DIR set, the first is saved there.
    struct Answerer
    {
        explicit Answerer(QString pressing)
            : press(std::move(pressing))
        {
            QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
            timer.start(10);
        }
        void answer()
        {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts.append(box->text() + u' ' + box->informativeText());
            buttons.clear();
            for (QAbstractButton* button : box->buttons())
                buttons.append(button->text());
            buttons.sort();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            const QString folder = qEnvironmentVariable("ARVENZO_SCREENSHOT_DIR");
            if (!folder.isEmpty() && texts.size() == 1)
                box->grab().save(folder + "/share-trash-question.png");
            if (press == u"Return") {
                QTest::keyClick(box, Qt::Key_Return);
                return;
            }
            for (QAbstractButton* button : box->buttons())
                if (button->text() == press)
                    button->click();
        }
        QString press;
        QTimer timer;
        QStringList texts;
        QStringList buttons;
        QString defaultButton;
    };

    TempDir dir;
    OwnTrashes trashes {dir};
    States window;
};

TEST_F(ShareTrash, anItemLeavesTheServerForThePrivateTrashOnlyWhenTheUserSaysSo)
{
    const struct
    {
        const char* press;
        bool staysOnServer;
        bool inPrivateTrash;
    } cases[] = {
        {"Cancel", true, false},
        {"Return", true, false},
        {"Delete", false, false},
        {"Move to Arvenzo’s Trash", false, true},
    };
    const QString onServer = publicOnServer() + "/old-notes.txt";
    const QString item = mounted + "/old-notes.txt";
    const QString kept = trashes.privateTrash + "/old-notes.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        QFile notes(onServer);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("remember the milk");
        notes.close();
        ASSERT_TRUE(waitUntil([&] { return pathExists(item); }));

        Answerer answers(QString::fromUtf8(c.press));
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        ASSERT_TRUE(
            runCommand([&](FileOperation& operation) { operation.moveToTrash({localFileURL(item)}); }));
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_EQ(answers.texts.first(),
            "“old-notes.txt” can’t be moved to the Trash of “public on 127.0.0.1”. Keep it in Arvenzo’s own "
            "Trash on this computer, or delete it immediately?");
        EXPECT_EQ(answers.buttons, (QStringList {"Cancel", "Delete", "Move to Arvenzo’s Trash"}));
        EXPECT_EQ(answers.defaultButton, "Cancel");
        EXPECT_EQ(QFile::exists(onServer), c.staysOnServer);
        EXPECT_EQ(fileContents(kept) == "remember the milk", c.inPrivateTrash);
        if (!c.inPrivateTrash)
            continue;

        // Kept with its record: the Trash shows where it came from and when, and Put Back finds it.
        const std::optional<TrashRecord> record = trashRecordOfItem(kept);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->originalPath, item);
        EXPECT_GE(record->deletionDate, before);
        EXPECT_LE(record->deletionDate, QDateTime::currentDateTime().addSecs(1));
        EXPECT_EQ(putBackPlace(localFileURL(kept)), localFileURL(item));

        const PairList pairs = takePutBackPairs({localFileURL(kept)});
        ASSERT_EQ(pairs.size(), 1);
        ASSERT_TRUE(runCommand([&](FileOperation& operation) { operation.putBack(pairs); }));
        EXPECT_EQ(fileContents(onServer), "remember the milk");
        EXPECT_FALSE(pathExists(kept));
        EXPECT_FALSE(trashRecordOfItem(kept));
        EXPECT_EQ(QDir(trashes.privateTrash + " Info").entryList(QDir::Files), QStringList());
    }
}

} // namespace
