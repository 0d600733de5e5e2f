/*
 * Drives the two password prompts as a user would, with key presses, and checks the returned
 * value. Each prompt blocks its caller until it is closed, so a timer started beforehand has to
 * find the open dialog and answer it from within the dialog's own event loop. An accepted prompt
 * returns the typed text and a cancelled one returns no value.
 */
#include "operations/widgets/ArchivePasswordPrompt.h"

#include "model/utilities/ModalDepth.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers the prompt once it shows, while it lives: types `typed` and presses Return, or Escape when
// there is none; records the label and whether the field hides what is typed. With
// ARVENZO_SCREENSHOT_DIR set, the prompt is saved there.
class PasswordPromptAnswerer
{
public:
    explicit PasswordPromptAnswerer(std::optional<QString> typed)
        : m_typed(std::move(typed))
    {
        // Must be running before the prompt opens, as the caller gets no further until the prompt
        // closes. The connection ends with the timer, which is a member, so it cannot outlive this
        // object.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start(10);
    }

    QString label;
    bool hidesText = false;

private:
    void answer()
    {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        // Until the dialog is on screen the timer simply tries again 10 ms later.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before any key is sent, so a later tick cannot answer a second time.
        m_timer.stop();
        label = dialog->labelText();
        auto* field = dialog->findChild<QLineEdit*>();
        hidesText = field && field->echoMode() == QLineEdit::Password;
        const QString folder = qEnvironmentVariable("ARVENZO_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            dialog->grab().save(folder + QStringLiteral("/archive-password.png"));
        }
        if (m_typed && field) {
            QTest::keyClicks(field, *m_typed);
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            // Also taken when no input field was found, so that a changed dialog leads to a failed
            // check instead of a prompt that waits forever.
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    }

    std::optional<QString> m_typed;
    QTimer m_timer;
};

} // namespace

TEST(ArchivePasswordPrompt, givesWhatWasTypedOrNothingWhenCancelled)
{
    struct Case
    {
        std::optional<QString> typed;
        bool wrongBefore;
        const char* labelStart;
    };
    const QList<Case> cases {
        {QStringLiteral("open sesame"), false, "“plans.zip” is protected by a password."},
        {QStringLiteral("second try"), true, "The password for “plans.zip” is incorrect."},
        {std::nullopt, false, "“plans.zip” is protected by a password."},
    };
    for (const Case& c : cases) {
        PasswordPromptAnswerer answerer(c.typed);
        const std::optional<QString> answer
            = askArchivePasswordForExtraction(QStringLiteral("plans.zip"), c.wrongBefore);
        EXPECT_TRUE(answerer.label.startsWith(QString::fromUtf8(c.labelStart)))
            << answerer.label.toStdString();
        EXPECT_TRUE(answerer.hidesText);
        EXPECT_EQ(answer, c.typed);
        // The counter is read under its lock. Zero after each round shows that the prompt gave
        // back its modal level, whether it was accepted or cancelled.
        std::lock_guard guard(modalDepthLock());
        EXPECT_EQ(modalDepthCounter(), 0);
    }
}

// The password of a new archive is typed twice; the button compresses only while both agree.
TEST(ArchivePasswordPrompt, aNewArchivesPasswordMustBeTypedTwiceAlike)
{
    struct Case
    {
        QString password;
        QString verify;
        bool accepted;
    };
    // The last row shows that agreement alone is not enough: two empty fields are equal, yet the
    // button stays disabled.
    const QList<Case> cases {
        {QStringLiteral("s3cret"), QStringLiteral("s3cret"), true},
        {QStringLiteral("s3cret"), QStringLiteral("secret"), false},
        {QString(), QString(), false},
    };
    for (const Case& c : cases) {
        bool buttonEnabled = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            timer.stop();
            auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("password"));
            auto* verify = dialog->findChild<QLineEdit*>(QStringLiteral("verify"));
            ASSERT_TRUE(password && verify);
            EXPECT_EQ(password->echoMode(), QLineEdit::Password);
            QTest::keyClicks(password, c.password);
            QTest::keyClicks(verify, c.verify);
            // The button is found by its text, and its state is kept in a local because Return may
            // close the dialog right after.
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == QLatin1String("Compress"))
                    buttonEnabled = button->isEnabled();
            QTest::keyClick(verify, Qt::Key_Return);
            // Return on a disabled default button does nothing: Escape then ends the prompt.
            if (dialog->isVisible())
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        timer.start(10);
        const std::optional<QString> answer = askPasswordForNewArchive(QStringLiteral("Work.zip"));
        EXPECT_EQ(buttonEnabled, c.accepted) << c.verify.toStdString();
        // An accepted prompt gives the password; the mismatched and the empty pair both end
        // through Escape and give no value, not an empty string.
        EXPECT_EQ(answer, c.accepted ? std::optional<QString>(c.password) : std::nullopt);
    }
}
