/*
 * Measures glyph advances to tell whether a font keeps text in columns, and searches other
 * families when the preferred one does not. Each candidate is built from the preferred font and
 * passes the same measurement before it is returned.
 */
#include "views/quicklook/UniformWidthFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include <cmath>

namespace {

// Narrow, wide and punctuation glyphs: a proportional font differs somewhere among them.
constexpr char16_t sample[] = u"iIl1.,:;|!mMwW@_0O ";

// A font of `family` as `model` is, but for its family.
QFont withFamily(const QFont& model, const QString& family)
{
    QFont font(model);
    // Replaces the whole family list, so no family of the model is matched ahead of this one.
    font.setFamilies({family});
    font.setStyleHint(QFont::Monospace, QFont::PreferMatch);
    font.setFixedPitch(true);
    return font;
}

} // namespace

bool hasUniformAdvances(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QChar(u'M'));
    // Without a usable width for M there is nothing to compare with.
    if (width <= 0)
        return false;
    for (const char16_t* glyph = sample; *glyph; ++glyph) {
        // The tolerance absorbs rounding: 8.004 against 8 passes, while an i of 4 against an M of
        // 8 fails.
        if (std::abs(metrics.horizontalAdvance(QChar(*glyph)) - width) > 0.01)
            return false;
    }
    return true;
}

QStringList monospaceFallbackFamilies()
{
    return {QStringLiteral("monospace"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"),
        QStringLiteral("Liberation Mono"), QStringLiteral("Ubuntu Mono"), QStringLiteral("Source Code Pro"),
        QStringLiteral("Hack"), QStringLiteral("FreeMono"), QStringLiteral("Courier New")};
}

QFont uniformWidthFont(const QFont& preferred, const QStringList& fallbacks)
{
    if (hasUniformAdvances(preferred))
        return preferred;
    // The given order is kept, and installed families are appended without repeating one.
    QStringList candidates = fallbacks;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family) && !candidates.contains(family))
            candidates.append(family);
    }
    for (const QString& family : candidates) {
        const QFont font = withFamily(preferred, family);
        if (hasUniformAdvances(font))
            return font;
    }
    return preferred;
}
