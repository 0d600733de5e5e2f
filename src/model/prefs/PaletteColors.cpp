/*
 * Keeps the colour palette as a table of light and dark pairs and turns an entry into the colour
 * to draw now. Entries with a palette role ask the application's palette; the rest pick one of
 * their pair by the current appearance. The theme colour is found through the stored index, which
 * is brought into range before it selects an entry.
 */
#include "model/prefs/PaletteColors.h"

#include "model/prefs/Preferences.h"

#include <QGuiApplication>

namespace {

PaletteColor fixed(QColor light, QColor dark)
{
    return PaletteColor {light, dark, std::nullopt};
}

PaletteColor themed(QPalette::ColorRole role, QColor light, QColor dark)
{
    return PaletteColor {light, dark, role};
}

} // namespace

QColor PaletteColor::resolved(bool darkAppearance) const
{
    return darkAppearance ? dark : light;
}

QColor PaletteColor::current() const
{
    // Without a GUI application there is no palette to ask, so a themed entry falls through to its
    // fixed pair; isDarkAppearance then answers false and the light value is returned.
    if (role && qGuiApp)
        return QGuiApplication::palette().color(*role);
    return resolved(isDarkAppearance());
}

bool isDarkAppearance()
{
    if (!qGuiApp)
        return false;
    const QPalette palette = QGuiApplication::palette();
    // Compares background with text instead of using a fixed threshold: a window lightness of 40
    // under text of 230 is dark, while equal values count as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

const std::array<PaletteColor, 18>& paletteColors()
{
    // The system colours' light and dark values, so that a stored index keeps its look on every desktop.
    static const std::array<PaletteColor, 18> table {
        fixed(Qt::transparent, Qt::transparent),
        themed(QPalette::WindowText, QColor(0, 0, 0, 217), QColor(255, 255, 255, 217)),
        themed(QPalette::ButtonText, QColor(0, 0, 0, 217), QColor(255, 255, 255, 217)),
        fixed(QColor(255, 0, 255), QColor(255, 0, 255)),
        fixed(QColor(255, 45, 85), QColor(255, 55, 95)),
        fixed(QColor(255, 59, 48), QColor(255, 69, 58)),
        fixed(QColor(255, 149, 0), QColor(255, 159, 10)),
        fixed(QColor(255, 204, 0), QColor(255, 214, 10)),
        fixed(QColor(52, 199, 89), QColor(48, 209, 88)),
        fixed(QColor(0, 199, 190), QColor(99, 230, 226)),
        fixed(QColor(48, 176, 199), QColor(64, 200, 224)),
        fixed(QColor(50, 173, 230), QColor(100, 210, 255)),
        fixed(QColor(0, 122, 255), QColor(10, 132, 255)),
        fixed(QColor(88, 86, 214), QColor(94, 92, 230)),
        fixed(QColor(175, 82, 222), QColor(191, 90, 242)),
        fixed(QColor(162, 132, 94), QColor(172, 142, 104)),
        fixed(QColor(142, 142, 147), QColor(152, 152, 157)),
        themed(QPalette::Highlight, QColor(0, 122, 255), QColor(10, 132, 255)),
    };
    return table;
}

const std::array<PaletteColor, 18>& themedPaletteColors()
{
    static const std::array<PaletteColor, 18> table = [] {
        // A copy, so that entry 0 of the shared table stays transparent. A stored index of 0
        // copies that transparent entry onto itself.
        std::array<PaletteColor, 18> made = paletteColors();
        const qint64 index = Preferences::shared().themeColorIndex();
        // An index out of range (an edited settings file) keeps the accent colour, the default.
        made[0] = paletteColors()[index >= 0 && index < 18 ? size_t(index) : 17];
        return made;
    }();
    return table;
}

int paletteIndex(qint64 stored)
{
    // Tested as a 64-bit value before narrowing, so a huge number cannot wrap into the range: -1
    // and 18 both give 17, 5 stays 5.
    return stored < 0 || stored > 17 ? 17 : int(stored);
}

QColor themeColor()
{
    return paletteColors()[size_t(paletteIndex(Preferences::shared().themeColorIndex()))].current();
}
