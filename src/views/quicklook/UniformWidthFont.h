#pragma once

#include <QFont>
#include <QStringList>

// Text shown in columns (a preview of a text file) needs a font whose glyphs really have one width.
// QFontInfo::fixedPitch() reports the font's own spacing flag, which some monospaced fonts (Noto
// Sans Mono) do not set, and says nothing of what a substituted font draws; these measure instead.

// Whether narrow and wide glyphs of the font (as it is matched on this machine) share one advance.
bool hasUniformAdvances(const QFont& font);

// The desktop's monospace families tried after the preferred font, most common first.
QStringList monospaceFallbackFamilies();

// `preferred` when its glyphs have one width; else, at its size, the first family of `fallbacks`
// and then of the installed fixed-pitch families whose glyphs do; `preferred` when none does.
QFont uniformWidthFont(const QFont& preferred, const QStringList& fallbacks = monospaceFallbackFamilies());
