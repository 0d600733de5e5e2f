/*
 * Checks which direction a text reads in, and that wrapping it in Unicode isolates keeps its order
 * inside a paragraph of the other direction. Orders are compared as they appear on screen:
 * visualOrder lays the text out with Qt and reads the characters back by position. The cases go
 * from finding the direction, through directing whole texts and wrapped lines, to the names quoted
 * in a message.
 */
#include "platform/TextDirection.h"

#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The characters of `text` (the isolates left out) in the order a paragraph of `direction` shows
// them, from left to right.
QString visualOrder(const QString& text, Qt::LayoutDirection direction)
{
    QTextLayout layout(text, QFont());
    QTextOption option;
    // The direction is fixed here; left on automatic, Qt would take it from the text and the
    // paragraph asked for would not matter.
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    // The line is wide enough to hold every text tried here. On a second line x would start over,
    // and the sort below would mix the two lines.
    layout.createLine().setLineWidth(100000);
    layout.endLayout();
    QList<std::pair<qreal, QChar>> placed;
    for (int i = 0; i < text.size(); ++i) {
        // Isolates and direction marks are format characters. Without them a directed text can be
        // compared with the plain one.
        if (text[i].category() == QChar::Other_Format)
            continue;
        // The loop goes by UTF-16 unit, so 😀 takes two rounds; a unit without a glyph position is
        // left out.
        const QList<QGlyphRun> runs = layout.glyphRuns(i, 1);
        if (!runs.isEmpty() && !runs.first().positions().isEmpty())
            placed.append({runs.first().positions().first().x(), text[i]});
    }
    // Characters at the same x keep the order they have in the text.
    std::stable_sort(
        placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString order;
    for (const auto& [x, c] : placed)
        order += c;
    return order;
}

} // namespace

TEST(TextDirection, aTextReadsInTheDirectionOfItsFirstStrongCharacter)
{
    struct Case
    {
        QString text;
        Qt::LayoutDirection direction;
    };
    const QString rlm(QChar(0x200F));
    for (const Case& c : {
             // Digits, punctuation and emoji are not strong, so the search passes over them: "2024
             // תקציב.xlsx" is decided by its ת, "123.txt" by its t. With no strong character at
             // all, as in "1/2" or an empty text, the answer is left-to-right.
             Case {QStringLiteral("--help"), Qt::LeftToRight},
             Case {QStringLiteral("-rf.txt"), Qt::LeftToRight},
             Case {QStringLiteral("#hash.txt"), Qt::LeftToRight},
             Case {QStringLiteral("😀 smile.txt"), Qt::LeftToRight},
             Case {QStringLiteral("😀"), Qt::LeftToRight},
             Case {QStringLiteral("report-שלום-2.txt"), Qt::LeftToRight},
             Case {QStringLiteral("שלום.txt"), Qt::RightToLeft},
             Case {QStringLiteral("123.txt"), Qt::LeftToRight},
             Case {QStringLiteral("2024 תקציב.xlsx"), Qt::RightToLeft},
             Case {QStringLiteral("تقرير.txt"), Qt::RightToLeft},
             Case {QStringLiteral("15 בינו׳ 2025, 9:05"), Qt::RightToLeft},
             Case {QStringLiteral("15/01/2025, 09:05"), Qt::LeftToRight},
             Case {QStringLiteral("1.2 MB"), Qt::LeftToRight},
             // A right-to-left mark is strong; text inside an isolate is not looked at.
             Case {rlm + QStringLiteral("123"), Qt::RightToLeft},
             Case {QChar(0x2067) + QStringLiteral("שלום") + QChar(0x2069) + QStringLiteral(" abc"),
                 Qt::LeftToRight},
             Case {QString(), Qt::LeftToRight},
         }) {
        EXPECT_EQ(textDirection(c.text), c.direction) << c.text.toStdString();
    }
}

TEST(TextDirection, aDirectedTextKeepsItsOwnOrderInAParagraphOfEitherDirection)
{
    for (const QString& text : {QStringLiteral("--help"), QStringLiteral("-rf.txt"),
             QStringLiteral("#hash.txt"), QStringLiteral("😀 smile.txt"), QStringLiteral("report-שלום-2.txt"),
             QStringLiteral("שלום.txt"), QStringLiteral("123.txt"), QStringLiteral("15 בינו׳ 2025, 9:05"),
             QStringLiteral("15/01/2025, 09:05")}) {
        // The reference is the text in a paragraph of its own direction, where it needs no
        // isolates.
        const QString alone = visualOrder(text, textDirection(text));
        for (const Qt::LayoutDirection paragraph : {Qt::LeftToRight, Qt::RightToLeft}) {
            const QString directed = directedText(text, paragraph);
            EXPECT_EQ(visualOrder(directed, paragraph), alone)
                << text.toStdString() << " in " << int(paragraph);
            // Only a text of the other direction is changed.
            EXPECT_EQ(directed == text, textDirection(text) == paragraph) << text.toStdString();
        }
    }
    // The day stays beside its month, not split from it by the time, in a left-to-right paragraph.
    const QString date = QStringLiteral("15 בינו׳ 2025, 9:05");
    // The expected string is written from left to right as seen: the month's letters come
    // reversed, while the digits of 15 keep their order.
    EXPECT_TRUE(visualOrder(directedText(date, Qt::LeftToRight), Qt::LeftToRight)
                    .endsWith(QStringLiteral("׳וניב 15")));
    // Undirected, the leading 15 takes the paragraph's direction and moves to the far left, away
    // from the month.
    EXPECT_FALSE(visualOrder(date, Qt::LeftToRight).endsWith(QStringLiteral("׳וניב 15")));
    // A right-to-left paragraph takes "--help" as "help--" unless it is directed.
    EXPECT_EQ(visualOrder(QStringLiteral("--help"), Qt::RightToLeft), QStringLiteral("help--"));
}

// The third argument gives the direction of the whole text in place of the line's own. By itself
// "-2.txt" would count as left-to-right because of its t and stay unchanged in a left-to-right
// paragraph; as part of a right-to-left name it is shown as "txt.2-".
TEST(TextDirection, aLineOfAWrappedTextKeepsTheDirectionOfTheWholeText)
{
    // The second line of a Hebrew name has no strong character of its own.
    EXPECT_EQ(visualOrder(
                  directedText(QStringLiteral("-2.txt"), Qt::LeftToRight, Qt::RightToLeft), Qt::LeftToRight),
        visualOrder(QStringLiteral("-2.txt"), Qt::RightToLeft));
    EXPECT_EQ(
        directedText(QStringLiteral("-2.txt"), Qt::RightToLeft, Qt::RightToLeft), QStringLiteral("-2.txt"));
    // The direction passed in decides the isolate, even for Latin letters; an empty text gets
    // none.
    EXPECT_EQ(isolatedText(QStringLiteral("abc"), Qt::RightToLeft),
        QChar(0x2067) + QStringLiteral("abc") + QChar(0x2069));
    EXPECT_EQ(isolatedText(QString()), QString());
}

TEST(TextDirection, theNamesAMessageQuotesAreDirected)
{
    const QChar lri(0x2066), rli(0x2067), pdi(0x2069);
    struct Case
    {
        QString message;
        Qt::LayoutDirection paragraph;
        QString shown;
    };
    for (const Case& c : {
             // The isolates go inside the quotation marks, which stay part of the sentence. Each
             // quotation is judged by itself: in "“a” and “שלום”" only the Hebrew name differs
             // from the paragraph and is wrapped.
             Case {QStringLiteral("Delete “--help” permanently?"), Qt::RightToLeft,
                 QStringLiteral("Delete “") + lri + QStringLiteral("--help") + pdi
                     + QStringLiteral("” permanently?")},
             Case {QStringLiteral("Delete “--help” permanently?"), Qt::LeftToRight,
                 QStringLiteral("Delete “--help” permanently?")},
             Case {QStringLiteral("“a” and “שלום”"), Qt::LeftToRight,
                 QStringLiteral("“a” and “") + rli + QStringLiteral("שלום") + pdi + QStringLiteral("”")},
             // A quotation that is not closed is left as it is.
             Case {QStringLiteral("“--help"), Qt::RightToLeft, QStringLiteral("“--help")},
             Case {QString(), Qt::RightToLeft, QString()},
         }) {
        EXPECT_EQ(isolatedQuotations(c.message, c.paragraph), c.shown) << c.message.toStdString();
    }
}
