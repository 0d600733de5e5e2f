#pragma once

#include <QString>
#include <QStringView>

// How a name, a date or a size is laid out: in its own direction, not in that of the view, the
// label or the sentence around it, as the Unicode bidirectional algorithm does for a paragraph of
// its own. Any thread.

// The direction `text` reads in: that of its first strong character (a letter of a left-to-right
// or a right-to-left script; text inside isolates is skipped), left to right when it has none, as
// "--help", "123.txt" and a name that starts with an emoji.
Qt::LayoutDirection textDirection(QStringView text);

// `text` between the isolate of `own` direction (LRI or RLI) and PDI, so that it keeps that order
// inside other text: a name in a sentence, a name laid out in a paragraph of the other direction.
QString isolatedText(const QString& text, Qt::LayoutDirection own);
// The same in the text's own direction.
QString isolatedText(const QString& text);

// `text` to be laid out alone in a paragraph of direction `paragraph` (a view's cell, a label):
// isolated when its own direction is the other one, unchanged otherwise. "--help" in a
// right-to-left row stays "--help" instead of becoming "help--".
QString directedText(const QString& text, Qt::LayoutDirection paragraph);
// The same for a line of a longer text whose direction is `own` (a line of a wrapped name).
QString directedText(const QString& text, Qt::LayoutDirection paragraph, Qt::LayoutDirection own);

// `message`, laid out in a paragraph of direction `paragraph`, with the text of each of its
// quotations (between “ and ”, the quotes a message puts around a name) directed as above.
QString isolatedQuotations(const QString& message, Qt::LayoutDirection paragraph);
