/*
 * Checks the path of an error from the exception to the window: its class gives a code, domain and
 * text, the permission test picks the message, and the report reaches the States object that
 * keyWindowStates() points to. Reports are queued, even from the main thread, so the tests run the
 * event loop before reading the result. The spy on showErrorChanged tells them when a report has
 * arrived. Without a window, the recorded sound and attention request are what remains to be
 * observed.
 */
#include "model/prefs/ErrorReporting.h"

#include "model/prefs/States.h"
#include "model/utilities/MyError.h"
#include "model/utilities/SharedObjects.h"
#include "platform/SystemError.h"
#include "RecordingSoundOutput.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// Must equal the two paragraphs of noPermissionParagraphs() joined by a blank line, and also the
// text shown in the window for permission errors.
const QString noPermissionText = QStringLiteral(
    "Arvenzo does not have permission to access this folder.\n\nIf you previously had access to it, "
    "try relaunching the app to restore it.");

class ErrorReportingTest : public ::testing::Test
{
protected:
    void SetUp() override { keyWindowStates() = &states; }
    // Detaches the window state while the fixture's States object is still alive.
    void TearDown() override { keyWindowStates() = nullptr; }

    // Runs the main queue until the report arrived in the window.
    QString reportedText(int reports = 1)
    {
        // The number is the total of notifications since the fixture was built, not of new ones.
        // EXPECT is used because a fatal assertion cannot return from a function that has a
        // result.
        EXPECT_TRUE(waitUntil([&] { return spy.count() >= reports; }));
        return states.errorText;
    }

    RecordingSoundOutput sounds;
    States states;
    // Declared after states, so it is destroyed before the object it watches.
    QSignalSpy spy {&states, &States::showErrorChanged};
};

} // namespace

TEST(MyErrorTest, classesReportTheirCodesAndDomains)
{
    const MyError plain(QStringLiteral("plain"));
    const MyNoFileError missing(QStringLiteral("missing"));
    const MyForbiddenError forbidden(QStringLiteral("forbidden"));
    const struct
    {
        // A reference keeps the derived class intact; a MyError value here would slice it and lose
        // the subclass's code and domain.
        const MyError& error;
        int code;
        QString domain;
        QString text;
    } cases[] = {
        {plain, 10000, QStringLiteral("Arvenzo_Pro.MyError"), QStringLiteral("plain")},
        {missing, 261, QStringLiteral("Arvenzo_Pro.MyNoFileError"), QStringLiteral("missing")},
        {forbidden, 257, QStringLiteral("Arvenzo_Pro.MyForbiddenError"), QStringLiteral("forbidden")},
    };
    for (const auto& c : cases) {
        const BridgedError bridged = bridgedError(c.error);
        EXPECT_EQ(bridged.code, c.code);
        EXPECT_EQ(bridged.domain, c.domain);
        EXPECT_EQ(bridged.localizedDescription, c.text);
        EXPECT_EQ(c.error.errorDescription(), c.text);
        EXPECT_STREQ(c.error.what(), c.text.toUtf8().constData());
    }
}

TEST(MyErrorTest, errorsAreCaughtAsTheirBaseClass)
{
    try {
        // The handler takes the base class by reference, so code() still gives 261 and not the
        // 10000 of a plain MyError.
        throw MyNoFileError(QStringLiteral("gone"));
    } catch (const MyError& error) {
        EXPECT_EQ(error.code(), 261);
        EXPECT_EQ(error.text(), QStringLiteral("gone"));
    }
}

// Domain and code decide together: EACCES counts in the POSIX domain but not in the Cocoa one.
// MyForbiddenError has code 257 as well, but under its own domain, so it is not a permission error
// and keeps its own text.
TEST(ErrorReportingPermissionTest, onlyRefusedReadsAndPosixPermissionCodesArePermissionErrors)
{
    const struct
    {
        std::shared_ptr<std::exception> error;
        bool expected;
    } cases[] = {
        {std::make_shared<SystemError>(SystemError::cocoaDomain, 257, QStringLiteral("d")), true},
        {std::make_shared<SystemError>(SystemError::posixDomain, EPERM, QStringLiteral("d")), true},
        {std::make_shared<SystemError>(SystemError::posixDomain, EACCES, QStringLiteral("d")), true},
        {std::make_shared<SystemError>(SystemError::posixDomain, ENOENT, QStringLiteral("d")), false},
        {std::make_shared<SystemError>(SystemError::cocoaDomain, 513, QStringLiteral("d")), false},
        {std::make_shared<SystemError>(SystemError::cocoaDomain, EACCES, QStringLiteral("d")), false},
        {std::make_shared<MyForbiddenError>(QStringLiteral("no")), false},
        {std::make_shared<std::runtime_error>("boom"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPermissionError(*c.error), c.expected) << c.error->what();
}

TEST(ErrorReportingPermissionTest, noPermissionMessageHasTwoParagraphs)
{
    const QStringList paragraphs = noPermissionParagraphs();
    ASSERT_EQ(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs.join(QStringLiteral("\n\n")), noPermissionText);
}

TEST(ErrorReportingQuoteTest, quotesWithTheLocalesMarks)
{
    EXPECT_EQ(quotedForLocale(QStringLiteral("a"), QLocale(QLocale::English, QLocale::UnitedStates)),
        QStringLiteral("\u201ca\u201d"));
    // The German closing mark is the same character as the English opening one, so the marks have
    // to be chosen as a pair.
    EXPECT_EQ(quotedForLocale(QStringLiteral("a"), QLocale(QLocale::German, QLocale::Germany)),
        QStringLiteral("\u201ea\u201c"));
}

TEST_F(ErrorReportingTest, messagesFollowThePermissionTest)
{
    const struct
    {
        std::shared_ptr<std::exception> error;
        QString expected;
    } cases[] = {
        {std::make_shared<SystemError>(SystemError::cocoaDomain, 257, QStringLiteral("own")),
            noPermissionText},
        {std::make_shared<SystemError>(SystemError::posixDomain, EACCES, QStringLiteral("own")),
            noPermissionText},
        {std::make_shared<SystemError>(SystemError::posixDomain, ENOENT, QStringLiteral("No such file")),
            QStringLiteral("No such file")},
        {std::make_shared<MyForbiddenError>(QStringLiteral("The app made this file.")),
            QStringLiteral("The app made this file.")},
        {std::make_shared<std::runtime_error>("boom"), QStringLiteral("boom")},
    };
    // Counts notifications, not cases. The first case waits for 1 and its reset makes 2, so the
    // second case waits for 3.
    int reports = 0;
    for (const auto& c : cases) {
        showError(*c.error);
        EXPECT_EQ(reportedText(++reports), c.expected);
        EXPECT_TRUE(states.showError());
        states.setShowError(false);
        ++reports; // resetting the flag is a change too
    }
}

TEST_F(ErrorReportingTest, reportIsQueuedEvenOnTheMainThread)
{
    showError(MyError(QStringLiteral("later")));
    // The event loop has not run yet, so nothing has arrived. The MyError was a temporary and is
    // already destroyed, so the queued report has to carry its own text.
    EXPECT_TRUE(states.errorText.isEmpty());
    EXPECT_FALSE(states.showError());
    EXPECT_EQ(reportedText(), QStringLiteral("later"));
}

TEST_F(ErrorReportingTest, reportsFromAnotherThreadArriveInOrder)
{
    std::thread worker([] {
        showError(std::make_exception_ptr(MyError(QStringLiteral("first"))));
        showErrorText(QStringLiteral("second"));
    });
    // Both reports are queued before the main thread starts waiting, which leaves their order to
    // the queue alone.
    worker.join();
    // The window keeps the latest text, so "second" shows that the reports were not swapped. The
    // flag is not lowered in between, yet two notifications are expected.
    EXPECT_EQ(reportedText(2), QStringLiteral("second"));
}

TEST_F(ErrorReportingTest, emptyTextMeansTheGitCommandFailed)
{
    // A null text is replaced by a fixed message, so the window never shows an empty error here.
    showErrorText(QString());
    EXPECT_EQ(reportedText(), QStringLiteral("The git command failed."));
}

TEST_F(ErrorReportingTest, errorSoundAndAttentionWithoutAWindow)
{
    keyWindowStates() = nullptr;
    showErrorText(QStringLiteral("nobody sees this"));
    // The spy stays silent without a window, so the attention request is the signal to wait for.
    ASSERT_TRUE(waitUntil([&] { return sounds.attentionRequests() == 1; }));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(states.errorText.isEmpty());
    EXPECT_EQ(sounds.played().size(), 1);
}

TEST_F(ErrorReportingTest, closedWindowIsForgotten)
{
    auto transient = std::make_unique<States>();
    keyWindowStates() = transient.get();
    transient.reset();
    // The pointer clears itself when the States object is destroyed, so a later report takes the
    // path without a window instead of reaching a dead object.
    EXPECT_TRUE(keyWindowStates().isNull());
    showErrorText(QStringLiteral("after close"));
    EXPECT_TRUE(waitUntil([&] { return sounds.attentionRequests() == 1; }));
}
