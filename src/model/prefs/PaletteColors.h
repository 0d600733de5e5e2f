#pragma once

#include <QColor>
#include <QPalette>

#include <array>
#include <optional>

// A colour of the colour palettes. Most follow the light or dark appearance by themselves; the text
// and accent colours come from the application's palette, so they follow the desktop theme.
struct PaletteColor
{
    QColor light;
    QColor dark;
    // Taken from the application palette instead of the fixed pair.
    std::optional<QPalette::ColorRole> role;

    // The colour under the given appearance.
    QColor resolved(bool darkAppearance) const;
    // The colour under the application's appearance now. Main thread.
    QColor current() const;
};

// Whether the application draws with a dark appearance (its window colour is dark). Main thread.
bool isDarkAppearance();

// The 18 colours a stored colour index stands for (0 is clear, 17 the accent colour). Built once;
// any thread may read the table, resolving a colour needs the main thread.
const std::array<PaletteColor, 18>& paletteColors();
// The same table with entry 0 replaced by the theme colour ("themeColorIndex") read at the first
// call; main thread for that first call.
const std::array<PaletteColor, 18>& themedPaletteColors();

// A stored colour index as the palettes read it: outside 0 to 17 it is 17, the accent colour.
int paletteIndex(qint64 stored);

// The theme colour: the palette entry at "themeColorIndex"; an index outside the palette counts as
// the default (17, the desktop's accent colour). Main thread.
QColor themeColor();
