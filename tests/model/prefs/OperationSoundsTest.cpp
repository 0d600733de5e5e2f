/*
 * Drives the operation sounds through a recording output, so each test reads back as text what
 * would have been heard. The registered ids belong to the whole process; the fixture therefore
 * copies them before a test changes them and writes them back afterwards. Attention requests
 * arrive later than the sounds, which is why they are checked after the event loop has run.
 */
#include "model/prefs/OperationSounds.h"

#include "model/utilities/SharedObjects.h"
#include "platform/SystemSound.h"
#include "RecordingSoundOutput.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

namespace {

const OperationSound allSounds[] = {OperationSound::Delete, OperationSound::Done, OperationSound::Error,
    OperationSound::Question, OperationSound::Trash};

// Keeps the registered ids of the process as they were.
class OperationSoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (OperationSound sound : allSounds)
            saved[static_cast<int>(sound)] = registeredSoundIDs().id(sound);
    }
    void TearDown() override
    {
        for (OperationSound sound : allSounds)
            registeredSoundIDs().setID(sound, saved[static_cast<int>(sound)]);
    }

    RecordingSoundOutput output;
    // Indexed by the enum's numeric value, so the values of the five sounds must lie within 0 to
    // 4.
    quint32 saved[5] = {};
};

} // namespace

TEST_F(OperationSoundsTest, registersTheFiveOwnSounds)
{
    registerOperationSounds();
    QSet<quint32> ids;
    for (OperationSound sound : allSounds) {
        const quint32 id = registeredSoundIDs().id(sound);
        ASSERT_NE(id, 0u);
        ids.insert(id);
        QFile file(SystemSound::pathForID(id));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_EQ(file.read(4), QByteArray("RIFF"));
    }
    // A set drops duplicates, so a size of five proves that no two sounds share an id.
    EXPECT_EQ(ids.size(), 5);
}

TEST_F(OperationSoundsTest, ownSoundsPlayWhenRegisteredAndTheThemeStandsInOtherwise)
{
    // A registered id is played as it is, giving "own 70000", while id 0 falls back to the theme,
    // giving "system 1 complete" for Done.
    registeredSoundIDs().setID(OperationSound::Delete, 70000);
    registeredSoundIDs().setID(OperationSound::Done, 0);
    registeredSoundIDs().setID(OperationSound::Trash, 0);
    playDeleteSound();
    playDoneSound();
    playTrashSound();
    EXPECT_EQ(output.played(),
        QStringList({QStringLiteral("own 70000"), QStringLiteral("system 1 complete"),
            QStringLiteral("system 16 trash-empty")}));
    // Gives a late attention request time to arrive; without the wait, a count of zero would prove
    // nothing.
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_EQ(output.attentionRequests(), 0);
}

TEST_F(OperationSoundsTest, doneWithIdOneIsTheThemesCompletion)
{
    registeredSoundIDs().setID(OperationSound::Done, 1);
    playDoneSound();
    EXPECT_EQ(output.played(), QStringList({QStringLiteral("system 1 complete")}));
}

TEST_F(OperationSoundsTest, questionsAskForAttentionOnTheMainQueue)
{
    registeredSoundIDs().setID(OperationSound::Question, 0);
    playQuestionSound();
    EXPECT_EQ(output.played(), QStringList({QStringLiteral("system 4096 dialog-question")}));
    // Still zero right after the call, since the request is queued and not made directly.
    EXPECT_EQ(output.attentionRequests(), 0);
    EXPECT_TRUE(waitUntil([&] { return output.attentionRequests() == 1; }));
}
