/*
 * Checks that ids given out for sound files lead back to their paths, and that asking to play an
 * id or theme name nobody knows does no harm. The id 0 stands for failure throughout.
 */
#include "platform/SystemSound.h"

#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

TEST(SystemSoundTest, registersOnlyExistingFilesUnderFreshIds)
{
    TempDir dir;
    // Four bytes are no playable sound: an id depends on the file existing, not on its content.
    const QString a = dir.write(QStringLiteral("a.wav"), QByteArray("RIFF"));
    const QString b = dir.write(QStringLiteral("b.wav"), QByteArray("RIFF"));
    EXPECT_EQ(SystemSound::create(dir.filePath(QStringLiteral("missing.wav"))), 0u);
    EXPECT_EQ(SystemSound::create(QString()), 0u);
    const quint32 first = SystemSound::create(a);
    const quint32 second = SystemSound::create(b);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    for (quint32 wellKnown :
        {SystemSound::completeSoundID, SystemSound::trashSoundID, SystemSound::alertSoundID}) {
        EXPECT_NE(first, wellKnown);
        EXPECT_FALSE(SystemSound::themeEventForID(wellKnown).isEmpty());
    }
    EXPECT_EQ(SystemSound::pathForID(first), a);
    // An id not handed out gives an empty path.
    EXPECT_EQ(SystemSound::pathForID(12345), QString());
}

// Our own files are not played here: the machine has no sound card, and Qt's sample cache keeps
// what it loaded until the process ends.
TEST(SystemSoundTest, playingUnknownAndThemeSoundsIsHarmless)
{
    SystemSound::play(999999);
    SystemSound::play(SystemSound::completeSoundID);
    SystemSound::playThemeSound(QStringLiteral("dialog-question"));
    SystemSound::playThemeSound(QString());
    // Events run for a moment, so that whatever the calls left for the event loop happens inside
    // this test.
    spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_EQ(SystemSound::themeEventForID(999999), QString());
}
