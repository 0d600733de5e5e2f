#pragma once

#include <QColor>
#include <QProxyStyle>

#include <optional>

// The user's theme colour ("themeColorIndex") on the controls that carry it. Both styles read the
// setting whenever they draw; a change of the setting redraws the controls on screen at once.

// Toggles (check boxes): at the default index 17, or an index outside the palette, they are drawn
// exactly as the platform draws them; otherwise a checked box is filled with the theme colour.
class ThemedToggleStyle : public QProxyStyle
{
public:
    explicit ThemedToggleStyle(QStyle* base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;

    // The tint of toggles now: none at the default index.
    static std::optional<QColor> tint();
};

// Prominent buttons: the default button of sheets, panels and progress views (not of alerts) is
// drawn filled with the theme colour (the desktop's accent colour at the default index) over a
// rounded rectangle of 6 points in the same colour at 0.45 opacity, which a disabled button lacks.
class ProminentButtonStyle : public QProxyStyle
{
public:
    explicit ProminentButtonStyle(QStyle* base = nullptr);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;

    // Whether `widget` (with its drawing options) is drawn as a prominent button.
    static bool isProminent(const QStyleOption* option, const QWidget* widget);
};

// The application's style: `base` (the platform's when null), with tool tips after 200 ms and both
// themed styles.
QStyle* makeApplicationStyle(QStyle* base = nullptr);
