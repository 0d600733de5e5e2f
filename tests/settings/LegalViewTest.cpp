/*
 * Checks the path from bundled markdown to the legal text on screen: splitting text into blocks,
 * turning inline marks into HTML, and loading the two shipped resources into a LegalView. The
 * first two tests are tables that feed one string at a time to parseLegalBlocks or inlineMarkdown
 * and compare the whole result, so a new syntax rule needs only a new row. The last test joins the
 * stages and reads the real resources, so it also fails when a shipped text loses a heading or
 * licence it expects.
 */
#include "settings/LegalView.h"

#include <gtest/gtest.h>

namespace {

using Kind = LegalBlock::Kind;

// Takes the text before the level, the reverse of the struct's own order, so that the rows below
// can leave out the level, which stays 0 for everything but headings.
LegalBlock block(Kind kind, const QString& text = QString(), int level = 0)
{
    return {kind, level, text};
}

std::string describe(const QList<LegalBlock>& blocks)
{
    QString out;
    // The text goes in last: a "%1" inside a legal text would otherwise be taken for a place
    // marker by a later arg(). A level 1 heading "Title" prints as its kind number followed by
    // "/1:Title", in brackets.
    for (const LegalBlock& b : blocks)
        out += QStringLiteral("[%1/%2:%3]").arg(int(b.kind)).arg(b.level).arg(b.text);
    return out.toStdString();
}

} // namespace

// The markers of the markdown subset, each tested on the trimmed line.
TEST(LegalView, theBlockParserKnowsItsMarkers)
{
    struct Row
    {
        QString text;
        QList<LegalBlock> blocks;
    };
    // Trimming comes first, so "# " has already lost its space when the heading marker is looked
    // for and stays the paragraph "#". A heading marker takes one space only: "####  Four" keeps
    // the second one. Quote lines are joined with a space, so the empty middle line of "> a\n>\n>
    // b" leaves two spaces, while paragraph lines keep their newline. Inside a fence nothing is
    // trimmed or parsed, the word after the opening marks is dropped, and a fence without an end
    // runs to the end of the text.
    const Row rows[] = {
        {QString(), {}},
        {QStringLiteral("\n\n"), {}},
        {QStringLiteral("# Title"), {block(Kind::heading, "Title", 1)}},
        {QStringLiteral("####  Four"), {block(Kind::heading, " Four", 4)}},
        {QStringLiteral("##### Five"), {block(Kind::paragraph, "##### Five")}},
        {QStringLiteral("#word"), {block(Kind::paragraph, "#word")}},
        {QStringLiteral("# "), {block(Kind::paragraph, "#")}},
        {QStringLiteral("---"), {block(Kind::rule)}},
        {QStringLiteral("   ---  \t"), {block(Kind::rule)}},
        {QStringLiteral("----"), {block(Kind::paragraph, "----")}},
        {QStringLiteral("***"), {block(Kind::paragraph, "***")}},
        {QStringLiteral("- item"), {block(Kind::bullet, "item")}},
        {QStringLiteral("-item"), {block(Kind::paragraph, "-item")}},
        {QStringLiteral("* item"), {block(Kind::paragraph, "* item")}},
        {QStringLiteral("- "), {block(Kind::paragraph, "-")}},
        {QStringLiteral(">>word"), {block(Kind::quote, "word")}},
        {QStringLiteral("> >word"), {block(Kind::quote, ">word")}},
        {QStringLiteral("> a\n>\n> b"), {block(Kind::quote, "a  b")}},
        {QStringLiteral("one\ntwo"), {block(Kind::paragraph, "one\ntwo")}},
        {QStringLiteral("one\n\ntwo"), {block(Kind::paragraph, "one"), block(Kind::paragraph, "two")}},
        {QStringLiteral("text\n- bullet\nmore"),
            {block(Kind::paragraph, "text"), block(Kind::bullet, "bullet"), block(Kind::paragraph, "more")}},
        {QStringLiteral("```"), {block(Kind::code, "")}},
        {QStringLiteral("```cpp\n  int a;\n# not a heading\n- nor a bullet\n```\nafter"),
            {block(Kind::code, "  int a;\n# not a heading\n- nor a bullet"),
                block(Kind::paragraph, "after")}},
        {QStringLiteral("before\n```\nno end\n\n- still code"),
            {block(Kind::paragraph, "before"), block(Kind::code, "no end\n\n- still code")}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(parseLegalBlocks(row.text), row.blocks)
            << row.text.toStdString() << " gave " << describe(parseLegalBlocks(row.text));
}

// Inline markdown becomes rich text; what is not markdown is escaped, and only web and mail addresses
// become links.
TEST(LegalView, inlineMarkdownIsEscapedAndLinksLeadOnlyToTheWeb)
{
    struct Row
    {
        QString text;
        QString html;
    };
    // Marks count by their surroundings: underscores inside a word and stars between spaces stay
    // as typed, as does a mark that is never closed. A code span is escaped but its stars are left
    // alone. A link target ends at the first ")", so "[x](javascript:alert(1))" has the target
    // "javascript:alert(1", which is refused; the label "x" remains and the second ")" follows as
    // plain text.
    const Row rows[] = {
        {QStringLiteral("plain <b> & \"text\""), QStringLiteral("plain &lt;b&gt; &amp; &quot;text&quot;")},
        {QStringLiteral("**strong** and *soft*"), QStringLiteral("<b>strong</b> and <i>soft</i>")},
        {QStringLiteral("__strong__ _soft_"), QStringLiteral("<b>strong</b> <i>soft</i>")},
        {QStringLiteral("snake_case_name"), QStringLiteral("snake_case_name")},
        {QStringLiteral("2 * 3 * 4"), QStringLiteral("2 * 3 * 4")},
        {QStringLiteral("**unclosed"), QStringLiteral("**unclosed")},
        {QStringLiteral("`a <b> **c**`"), QStringLiteral("<code>a &lt;b&gt; **c**</code>")},
        {QStringLiteral("\\*not\\*"), QStringLiteral("*not*")},
        {QStringLiteral("[Qt](https://www.qt.io)"), QStringLiteral("<a href=\"https://www.qt.io\">Qt</a>")},
        {QStringLiteral("[**bold** link](https://a.example/x?y=1&z=2)"),
            QStringLiteral("<a href=\"https://a.example/x?y=1&amp;z=2\"><b>bold</b> link</a>")},
        {QStringLiteral("[run](file:///bin/sh)"), QStringLiteral("run")},
        {QStringLiteral("[x](javascript:alert(1))"), QStringLiteral("x)")},
        {QStringLiteral("[half](open"), QStringLiteral("[half](open")},
        {QStringLiteral("two  spaces\nand a break"), QStringLiteral("two  spaces\nand a break")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(inlineMarkdown(row.text), row.html) << row.text.toStdString();
}

// The texts this build ships: both resources, the second after the first, naming the libraries the
// program links with their licences.
TEST(LegalView, theAcknowledgementsNameTheLibrariesAndTheirLicences)
{
    const std::optional<QString> first = loadBundleMarkdown(QStringLiteral("ACKNOWLEDGEMENTS"));
    const std::optional<QString> second = loadBundleMarkdown(QStringLiteral("ACKNOWLEDGEMENTS-Standalone"));
    // Must stop the test here on failure, since both optionals are dereferenced below.
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(loadBundleMarkdown(QStringLiteral("MISSING")));
    const QList<LegalBlock> blocks = loadAcknowledgementBlocks();
    // The blank line matters: with a single newline, the last paragraph of the first text and an
    // opening paragraph of the second would become one block.
    EXPECT_EQ(blocks, parseLegalBlocks(*first + QStringLiteral("\n\n") + *second));
    QStringList headings;
    for (const LegalBlock& b : blocks) {
        if (b.kind == Kind::heading)
            headings << b.text;
    }
    // The list's contains() compares whole headings, so each name must match its heading to the
    // letter, "Little CMS (lcms2)" with its brackets included.
    for (const char* library : {"Qt 6", "ICU", "libarchive", "libzip", "Exiv2", "Poppler", "TagLib",
             "Little CMS (lcms2)", "Tesseract", "ZBar", "libimobiledevice and libusbmuxd", "libplist"})
        EXPECT_TRUE(headings.contains(QString::fromLatin1(library))) << library;
    EXPECT_TRUE(headings.contains(QStringLiteral("Programs it runs")));
    EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(),
        [](const LegalBlock& b) { return b.kind == Kind::bullet && b.text.contains(u"LGPL 3.0"); }));

    LegalView view(blocks);
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("Licence: GNU LGPL 3.0")));
    // Bold marks must have been turned into formatting by now; any left in the plain text would be
    // seen by the reader.
    EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("**")));
}
