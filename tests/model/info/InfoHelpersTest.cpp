/*
 * Checks three independent helpers: turning text into a number, joining rows by label, and a keyed
 * background task whose older runs are dropped. The number test changes the numeric locale of the
 * whole process while it runs. The task test turns the event loop itself, since nothing else here
 * would deliver the results.
 */
#include "model/info/InfoTasks.h"
#include "model/info/VolumeInfo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <clocale>
#include <thread>

namespace {

TEST(InfoHelpers, numbersFromTextTakeTheWholeTextInTheCLocale)
{
    // Hexadecimal and exponent forms count as numbers, while a space on either side refuses the
    // text.
    const struct
    {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"123", 123},
        {"1e3", 1000},
        {"0x10", 16},
        {"-2.5", -2.5},
        {"", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"12abc", std::nullopt},
        {"1,5", std::nullopt},
        {"abc", std::nullopt},
    };
    // A decimal comma in the process's locale changes nothing.
    const char* before = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const auto& c : cases)
        EXPECT_EQ(doubleFromString(QString::fromUtf8(c.text)), c.value) << c.text;
    std::setlocale(LC_NUMERIC, before ? "C" : "C");
}

TEST(InfoHelpers, sectionRowsJoinDifferentValuesOfOneLabelOnNewLines)
{
    using Pairs = QList<std::pair<QString, QString>>;
    EXPECT_TRUE(makeSectionDictionary({}).isEmpty());
    // Equal values under one label are kept once, so no "A\nA" appears.
    EXPECT_EQ(makeSectionDictionary(Pairs {{"Author", "A"}, {"Author", "A"}}).value("Author"), "A");
    EXPECT_EQ(
        makeSectionDictionary(Pairs {{"Author", "A"}, {"Author", "B"}, {"Author", "C"}}).value("Author"),
        "A\nB\nC");
}

TEST(InfoHelpers, keyedTaskDeliversOnlyTheLatestRun)
{
    KeyedTask task;
    QObject context;
    QList<int> delivered;
    for (int run = 1; run <= 3; ++run) {
        task.start<int>(
            &context,
            [run](const TaskHandle&) {
                // The first run ends last.
                if (run == 1)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return run;
            },
            [&delivered](int value) { delivered << value; });
    }
    // Waits the full 600 ms instead of stopping at the first delivery: run 1 ends after about 100
    // ms, and a late value from it must have time to show up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(delivered, QList<int> {3});
}

} // namespace
