/*
 * Turns a small part of Markdown into a page shown in a text browser. Text is handled in two
 * stages: parseLegalBlocks cuts it line by line into blocks and leaves inline marks alone, and
 * pageHtml later gives each block its frame and passes the text through inlineHtml, except for
 * code, which is only escaped. LegalView keeps the blocks, not the HTML, so that it can build the
 * page again when the palette or font changes. Both bundled texts are joined before parsing and
 * end up as one list.
 */
#include "settings/LegalView.h"

#include <QEvent>
#include <QFile>
#include <QUrl>

namespace {

const QString codeFence = QStringLiteral("```");

// Covers the whole Unicode class of space separators, so a no-break space is trimmed as well. A
// carriage return or line feed is not in that class.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The line without its spaces and tabs at either end; line breaks are not trimmed.
QString trimmedLine(const QString& line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isBlank(line.at(start)))
        ++start;
    while (end > start && isBlank(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

// A relative link has no scheme and fails here, as does one such as file:. inlineHtml then keeps
// the label and drops the link, which matters because the view passes clicked links on to the
// desktop.
bool linkLeadsSomewhere(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"https" || scheme == u"http" || scheme == u"mailto");
}

// The position of the closing `delimiter` after `from`, with text between; -1 without one. A single
// delimiter is not taken from a doubled one.
qsizetype closingDelimiter(const QString& text, qsizetype from, const QString& delimiter)
{
    // The search starts one past `from`, so at - 1 below is a valid index as long as `from` is not
    // negative. Callers pass the position of the opening delimiter's last character.
    for (qsizetype at = from + 1; at + delimiter.size() <= text.size(); ++at) {
        // A backslash takes the next character with it, so an escaped delimiter does not close the
        // emphasis.
        if (text.at(at) == u'\\') {
            ++at;
            continue;
        }
        if (text.mid(at, delimiter.size()) != delimiter)
            continue;
        // In *a**b* the star at 2 is followed by another, so both are passed over and the closing
        // one is found at 5. The inner text is then a**b.
        if (delimiter.size() == 1 && at + 1 < text.size() && text.at(at + 1) == delimiter.at(0)) {
            ++at;
            continue;
        }
        // Emphasis does not close after a space, and an underscore does not close inside a word.
        if (isBlank(text.at(at - 1)))
            continue;
        const qsizetype after = at + delimiter.size();
        if (delimiter.at(0) == u'_' && after < text.size() && text.at(after).isLetterOrNumber())
            continue;
        return at;
    }
    return -1;
}

// Walks the text once from left to right; each branch either uses up a whole construct and moves i
// past it, or falls through to the plain character at the end. Labels and emphasised text are
// handled by calling itself on the inner part, which is shorter each time. What is copied from the
// text is escaped on the way out.
QString inlineHtml(const QString& text)
{
    QString html;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size() && text.at(i + 1).unicode() < 128 && text.at(i + 1).isPunct()) {
            html += QString(text.at(i + 1)).toHtmlEscaped();
            i += 2;
            continue;
        }
        if (c == u'`') {
            qsizetype run = 0;
            while (i + run < text.size() && text.at(i + run) == u'`')
                ++run;
            const QString ticks(run, u'`');
            // A code span closes at the next run of as many backticks as opened it. In ``a`b`` the
            // opening run is 2, the single backtick at 3 does not match, and the close at 5 leaves
            // a`b as the code. Without a close, the whole run is shown as text.
            const qsizetype close = text.indexOf(ticks, i + run);
            if (close >= 0) {
                html += QStringLiteral("<code>%1</code>")
                            .arg(text.mid(i + run, close - i - run).toHtmlEscaped());
                i = close + run;
            } else {
                html += ticks;
                i += run;
            }
            continue;
        }
        if (c == u'[') {
            // The label ends at the first ] and the address at the first ) after it. If either is
            // missing, or no ( follows the label directly, the [ is treated as an ordinary
            // character.
            const qsizetype closeText = text.indexOf(u']', i + 1);
            if (closeText > i && closeText + 1 < text.size() && text.at(closeText + 1) == u'(') {
                const qsizetype closeUrl = text.indexOf(u')', closeText + 2);
                if (closeUrl > closeText) {
                    const QString label = inlineHtml(text.mid(i + 1, closeText - i - 1));
                    const QUrl url(text.mid(closeText + 2, closeUrl - closeText - 2).trimmed());
                    // Both values go into one arg() call, which fills the places in a single pass.
                    // A %1 or %2 inside the address or label is thus left as text, which chained
                    // calls would not ensure.
                    html += linkLeadsSomewhere(url)
                        ? QStringLiteral("<a href=\"%1\">%2</a>")
                              .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), label)
                        : label;
                    i = closeUrl + 1;
                    continue;
                }
            }
        }
        if (c == u'*' || c == u'_') {
            const bool doubled = i + 1 < text.size() && text.at(i + 1) == c;
            const QString delimiter = doubled ? QString(2, c) : QString(c);
            const qsizetype innerStart = i + delimiter.size();
            // An opening delimiter is followed by text, and an underscore does not open inside a word.
            const bool canOpen = innerStart < text.size() && !isBlank(text.at(innerStart))
                && !(c == u'_' && i > 0 && text.at(i - 1).isLetterOrNumber());
            // In snake_case the underscore follows a letter, cannot open, and is written out. In
            // _a_b_ the one at 2 cannot close because b follows it, so the close is at 4 and the
            // inner text is a_b.
            const qsizetype close = canOpen ? closingDelimiter(text, innerStart - 1, delimiter) : -1;
            if (close > innerStart) {
                const QString tag = doubled ? QStringLiteral("b") : QStringLiteral("i");
                html += QStringLiteral("<%1>%2</%1>")
                            .arg(tag, inlineHtml(text.mid(innerStart, close - innerStart)));
                i = close + delimiter.size();
                continue;
            }
            // Both characters of a double delimiter are written at once, so the second is not
            // tried again as a single opener.
            html += delimiter;
            i += delimiter.size();
            continue;
        }
        html += QString(c).toHtmlEscaped();
        ++i;
    }
    return html;
}

} // namespace

// Cuts the text into blocks. Plain lines gather in `pending` until something else ends the
// paragraph, so every other kind has to call flush() before it appends, or the paragraph would
// land after the block that follows it.
QList<LegalBlock> parseLegalBlocks(const QString& text)
{
    QList<LegalBlock> blocks;
    QStringList pending;
    const auto flush = [&] {
        if (pending.isEmpty())
            return;
        // The lines are joined with line breaks, which the page's pre-wrap style keeps visible.
        blocks.append({LegalBlock::Kind::paragraph, 0, pending.join(u'\n')});
        pending.clear();
    };
    const QStringList lines = text.split(u'\n');
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString t = trimmedLine(lines.at(i));
        if (t.startsWith(codeFence)) {
            flush();
            QStringList code;
            // Code lines are taken untrimmed, so their indentation stays, and anything after the
            // opening fence on its line is dropped. Without a closing fence the code runs to the
            // end of the text; i then lies past the last line and the loop ends.
            qsizetype next = i + 1;
            while (next < lines.size() && !trimmedLine(lines.at(next)).startsWith(codeFence))
                code.append(lines.at(next++));
            blocks.append({LegalBlock::Kind::code, 0, code.join(u'\n')});
            i = next + 1;
            continue;
        }
        if (t.isEmpty()) {
            flush();
            ++i;
            continue;
        }
        if (t == u"---") {
            flush();
            blocks.append({LegalBlock::Kind::rule, 0, QString()});
            ++i;
            continue;
        }
        bool heading = false;
        for (int level = 4; level >= 1 && !heading; --level) {
            // The space is part of the prefix, so "## Title" matches level 2 alone. Five marks, or
            // marks without a following space, match no level and the line becomes part of a
            // paragraph.
            const QString prefix = QString(level, u'#') + u' ';
            if (t.startsWith(prefix)) {
                flush();
                blocks.append({LegalBlock::Kind::heading, level, t.mid(prefix.size())});
                heading = true;
            }
        }
        if (heading) {
            ++i;
            continue;
        }
        if (t.startsWith(u"- ")) {
            flush();
            blocks.append({LegalBlock::Kind::bullet, 0, t.mid(2)});
            ++i;
            continue;
        }
        if (t.startsWith(u'>')) {
            flush();
            QStringList pieces;
            // Takes all quoted lines in a row into one block. The first line is known to start
            // with >, so i moves on at least once. Nested marks are removed together, so ">> a"
            // and "> b" become "a b".
            while (i < lines.size()) {
                QString quoted = trimmedLine(lines.at(i));
                if (!quoted.startsWith(u'>'))
                    break;
                qsizetype markers = 0;
                while (markers < quoted.size() && quoted.at(markers) == u'>')
                    ++markers;
                pieces.append(trimmedLine(quoted.mid(markers)));
                ++i;
            }
            blocks.append({LegalBlock::Kind::quote, 0, pieces.join(u' ')});
            continue;
        }
        pending.append(t);
        ++i;
    }
    flush();
    return blocks;
}

std::optional<QString> loadBundleMarkdown(const QString& name)
{
    // The name is put into a path among the resources built into the program; a name without a
    // resource gives nullopt and not an empty text.
    QFile file(QStringLiteral(":/acknowledgements/%1.md").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

QList<LegalBlock> loadAcknowledgementBlocks()
{
    QString text = loadBundleMarkdown(QStringLiteral("ACKNOWLEDGEMENTS")).value_or(QString());
    // Either text may be missing. The blank line between them ends the last paragraph of the
    // first, which would otherwise run on into the second.
    if (const std::optional<QString> standalone
        = loadBundleMarkdown(QStringLiteral("ACKNOWLEDGEMENTS-Standalone")))
        text += QStringLiteral("\n\n") + *standalone;
    return parseLegalBlocks(text);
}

QString inlineMarkdown(const QString& text)
{
    return inlineHtml(text);
}

LegalView::LegalView(QList<LegalBlock> blocks, QWidget* parent)
    : QTextBrowser(parent)
    , m_blocks(std::move(blocks))
{
    setObjectName(QStringLiteral("legalView"));
    setOpenExternalLinks(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    document()->setDocumentMargin(20);
    render();
}

// Makes the whole page from its arguments alone, without touching a view. `secondary` colours the
// quotes and, at lower opacity, the quote bar and the plate behind code.
QString LegalView::pageHtml(const QList<LegalBlock>& blocks, qreal basePointSize, const QColor& secondary)
{
    // The sizes against an 11-point body text, scaled to the desktop's font.
    const auto pt
        = [basePointSize](qreal size) { return QString::number(size * basePointSize / 11.0, 'f', 2); };
    const QString faint = secondary.name(QColor::HexRgb);
    QColor plate = secondary;
    plate.setAlphaF(0.12f);
    QColor bar = secondary;
    bar.setAlphaF(0.4f);
    QString html = QStringLiteral("<html><body style=\"font-size:%1pt\">").arg(pt(11));
    for (const LegalBlock& block : blocks) {
        switch (block.kind) {
        case LegalBlock::Kind::heading: {
            static constexpr qreal sizes[] = {20, 16, 13.5, 12};
            // The clamp keeps level - 1 within the four sizes, even for a block that was not made
            // by the parser.
            const int level = std::clamp(block.level, 1, 4);
            html += QStringLiteral("<p style=\"font-size:%1pt; font-weight:%2; margin-top:%3px; "
                                   "margin-bottom:8px\">%4</p>")
                        .arg(pt(sizes[level - 1]), level <= 2 ? QStringLiteral("700") : QStringLiteral("600"),
                            QString::number(level < 3 ? 18 : 10), inlineHtml(block.text));
            break;
        }
        case LegalBlock::Kind::paragraph:
            html += QStringLiteral("<p style=\"white-space:pre-wrap; margin-bottom:8px\">%1</p>")
                        .arg(inlineHtml(block.text));
            break;
        case LegalBlock::Kind::bullet:
            html += QStringLiteral(
                "<table cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:4px; margin-bottom:4px\"><tr>"
                "<td width=\"14\">%1</td><td style=\"white-space:pre-wrap\">%2</td>"
                "</tr></table>")
                        .arg(QStringLiteral("\u2022"), inlineHtml(block.text));
            break;
        case LegalBlock::Kind::quote:
            html += QStringLiteral(
                "<table cellspacing=\"0\" cellpadding=\"0\" style=\"margin-bottom:8px\"><tr>"
                "<td width=\"3\" bgcolor=\"%1\"></td><td width=\"10\"></td>"
                "<td style=\"color:%2; font-size:%3pt; white-space:pre-wrap\">%4</td>"
                "</tr></table>")
                        .arg(bar.name(QColor::HexArgb), faint, pt(10.5), inlineHtml(block.text));
            break;
        case LegalBlock::Kind::code:
            html
                += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"10\" bgcolor=\"%1\" "
                                  "style=\"margin-bottom:8px\"><tr><td><pre style=\"font-size:%2pt; "
                                  "margin:0\">%3</pre></td></tr></table>")
                       .arg(plate.name(QColor::HexArgb), pt(10), block.text.toHtmlEscaped());
            break;
        case LegalBlock::Kind::rule:
            html += QStringLiteral("<hr style=\"margin-top:4px; margin-bottom:12px\"/>");
            break;
        }
    }
    return html + QStringLiteral("</body></html>");
}

void LegalView::changeEvent(QEvent* event)
{
    // The base class handles the event first, so render() works with the view already updated.
    QTextBrowser::changeEvent(event);
    // The colours of the page follow a change between light and dark.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        render();
}

void LegalView::render()
{
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    // pointSizeF() is -1 for a font whose size is set in pixels, so 10 points stand in for it.
    setHtml(pageHtml(m_blocks, font().pointSizeF() > 0 ? font().pointSizeF() : 10.0, secondary));
}
