/*
 * Feeds keystrokes with made-up times to a TypeSelectController and checks which name each one
 * lands on. The controller is given the names, the focus and the time on each call, and a match
 * becomes the focus for the next call. Results therefore depend on the order of the keystrokes and
 * the seconds between them, without real waiting.
 */
#include "views/common/TypeSelect.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using Outcome = TypeSelectController::Outcome;

struct Typist
{
    QStringList names;
    std::optional<int> focused;
    TypeSelectController controller;

    // Types `text` at `time` seconds; a match moves the focus there, as the views do.
    TypeSelectController::Result type(
        const QString& text, double time, Qt::KeyboardModifiers modifiers = {}, bool repeat = false)
    {
        const auto result = controller.handle(
            {text, modifiers, repeat, time}, int(names.size()), [&](int p) { return names.at(p); }, focused);
        if (result.outcome == Outcome::Match)
            focused = result.position;
        return result;
    }
};

} // namespace

TEST(TypeSelect, oneLetterMovesOnAndMoreLettersRefine)
{
    Typist typist {{"Apple", "Bag", "Banana", "Berry", "Cherry"}, {}, {}};
    struct Step
    {
        const char* text;
        double time;
        int position;
    };
    // Keys a second apart build one word: B, Ba, Ban goes from Bag to Banana. After two seconds
    // the word starts afresh, so B moves on from Banana to Berry, and the next b goes round past
    // the end to Bag.
    for (const Step& step : {Step {"B", 1000, 1}, Step {"a", 1001, 1}, Step {"N", 1002, 2},
             Step {"B", 1004, 3}, Step {"b", 1006, 1}}) {
        const auto result = typist.type(QString::fromLatin1(step.text), step.time);
        EXPECT_EQ(result.outcome, Outcome::Match) << step.text;
        EXPECT_EQ(result.position, step.position) << step.text << " at " << step.time;
    }
}

TEST(TypeSelect, accentsAndCaseAreIgnoredAndOtherKeysPassOn)
{
    Typist typist {{"apple", "Éclair", "zoo"}, {}, {}};
    EXPECT_EQ(typist.type("e", 1000).position, 1);
    EXPECT_EQ(typist.type("x", 1000.5).outcome, Outcome::NoMatch);
    EXPECT_EQ(typist.controller.buffer(), "ex");
    for (const QString& key : {QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("\r"), QString()})
        EXPECT_EQ(typist.type(key, 1010).outcome, Outcome::Ignored);
    EXPECT_EQ(typist.type("z", 1020, Qt::ControlModifier).outcome, Outcome::Ignored);
    EXPECT_EQ(typist.type("z", 1020, {}, true).outcome, Outcome::Ignored);
    // Ignored keys leave the typed text alone, even many seconds after the last letter.
    EXPECT_EQ(typist.controller.buffer(), "ex");
    // A focus beyond a list that shrank is taken round.
    typist.focused = 7;
    EXPECT_EQ(typist.type("a", 1030).position, 0);

    Typist empty;
    EXPECT_EQ(empty.type("a", 1000).outcome, Outcome::NoMatch);
    EXPECT_EQ(empty.controller.buffer(), "a");
}
