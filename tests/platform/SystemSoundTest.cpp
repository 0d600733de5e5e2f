#include "platform/SystemSound.h"

#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {

// A tenth of a second of 16-bit mono silence.
QByteArray silentWav()
{
    const quint32 rate = 8000;
    const quint32 dataSize = rate / 10 * 2;
    QByteArray wav;
    auto u32 = [&](quint32 v) {
        v = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char*>(&v), 4);
    };
    auto u16 = [&](quint16 v) {
        v = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char*>(&v), 2);
    };
    wav.append("RIFF");
    u32(36 + dataSize);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(dataSize);
    wav.append(QByteArray(dataSize, 0));
    return wav;
}

} // namespace

TEST(SystemSoundTest, registersOnlyExistingFilesUnderFreshIds)
{
    TempDir dir;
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
    EXPECT_EQ(SystemSound::pathForID(12345), QString());
}

TEST(SystemSoundTest, playingOwnUnknownAndThemeSoundsIsHarmless)
{
    TempDir dir;
    const quint32 done = SystemSound::create(dir.write(QStringLiteral("done.wav"), silentWav()));
    SystemSound::play(done);
    SystemSound::play(999999);
    SystemSound::play(SystemSound::completeSoundID);
    SystemSound::playThemeSound(QStringLiteral("dialog-question"));
    SystemSound::playThemeSound(QString());
    spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_EQ(SystemSound::themeEventForID(999999), QString());
}
