/*
 * Picks a text's direction and wraps the text in invisible isolate characters where the
 * surrounding paragraph runs the other way. The quotation function applies this to each quoted
 * part of a message and copies the rest unchanged.
 */
#include "platform/TextDirection.h"

namespace {

constexpr QChar leftToRightIsolate(0x2066);
constexpr QChar rightToLeftIsolate(0x2067);
constexpr QChar popDirectionalIsolate(0x2069);

} // namespace

Qt::LayoutDirection textDirection(QStringView text)
{
    return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

QString isolatedText(const QString& text, Qt::LayoutDirection own)
{
    // Empty text gets no marks, so it stays empty for callers that test for that.
    if (text.isEmpty())
        return text;
    return (own == Qt::RightToLeft ? rightToLeftIsolate : leftToRightIsolate) + text + popDirectionalIsolate;
}

QString isolatedText(const QString& text)
{
    return isolatedText(text, textDirection(text));
}

QString directedText(const QString& text, Qt::LayoutDirection paragraph, Qt::LayoutDirection own)
{
    // A paragraph that takes its direction from its text already lays a whole text out in its own.
    if (paragraph == Qt::LayoutDirectionAuto || own == paragraph)
        return text;
    return isolatedText(text, own);
}

QString directedText(const QString& text, Qt::LayoutDirection paragraph)
{
    return directedText(text, paragraph, textDirection(text));
}

QString isolatedQuotations(const QString& message, Qt::LayoutDirection paragraph)
{
    QString result;
    // Each isolated quotation adds two characters, so the spare 8 hold four.
    result.reserve(message.size() + 8);
    qsizetype from = 0;
    while (from < message.size()) {
        const qsizetype open = message.indexOf(u'“', from);
        const qsizetype close = open < 0 ? -1 : message.indexOf(u'”', open + 1);
        // An opening quote without a closing one ends the search; the rest is appended as it
        // stands.
        if (close < 0)
            break;
        // This piece includes the opening quote, so the isolate marks land inside the quotes.
        result.append(QStringView(message).mid(from, open + 1 - from));
        result.append(directedText(message.mid(open + 1, close - open - 1), paragraph));
        result.append(u'”');
        from = close + 1;
    }
    result.append(QStringView(message).mid(from));
    return result;
}
