#pragma once

#include <QList>
#include <QString>
#include <QTextBrowser>

#include <optional>

// One block of the acknowledgements text, which is written in a small part of markdown.
struct LegalBlock
{
    enum class Kind { heading, paragraph, bullet, quote, code, rule };
    Kind kind = Kind::paragraph;
    // Headings: 1 to 4.
    int level = 0;
    // The block's text without its markers; code as it stands.
    QString text;

    friend bool operator==(const LegalBlock&, const LegalBlock&) = default;
};

// Splits a text into blocks: code between two fences of three backquotes, "---" rules, headings of one
// to four "#" and a space, bullets ("- "), quotes (">", consecutive lines joined by spaces), and
// paragraphs of consecutive other lines (joined by line feeds); blank lines only end blocks. Every
// marker is tested on the line with its spaces and tabs trimmed. Never fails.
QList<LegalBlock> parseLegalBlocks(const QString& text);

// The text of the resource ":/acknowledgements/NAME.md" as UTF-8; none when it is missing.
std::optional<QString> loadBundleMarkdown(const QString& name);
// The blocks of "ACKNOWLEDGEMENTS" followed by those of "ACKNOWLEDGEMENTS-Standalone"; either may be
// missing.
QList<LegalBlock> loadAcknowledgementBlocks();

// A block's text with its inline markdown as rich text: *emphasis*, **strong**, `code`, backslash
// escapes and [links](address), which lead somewhere only for http, https and mailto addresses. Line
// breaks and runs of spaces stay. Everything else is escaped.
QString inlineMarkdown(const QString& text);

// The page of the acknowledgements: the blocks one under another on the text background, selectable,
// scrolling; links open in the desktop's browser.
class LegalView : public QTextBrowser
{
    Q_OBJECT

public:
    explicit LegalView(QList<LegalBlock> blocks, QWidget* parent = nullptr);
    const QList<LegalBlock>& blocks() const { return m_blocks; }

    // The page as rich text, with sizes for a body font of `basePointSize`.
    static QString pageHtml(const QList<LegalBlock>& blocks, qreal basePointSize, const QColor& secondary);

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();

    QList<LegalBlock> m_blocks;
};
