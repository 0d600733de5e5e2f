#include "app/ThemedStyles.h"

#include "app/ContentParts.h"
#include "model/prefs/Preferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOption>

namespace {

// Redraws the controls a theme colour is drawn on when the setting changes.
void followThemeColor(QObject* style)
{
    QObject::connect(&Preferences::shared(), &Preferences::settingChanged, style, [](const QString& key) {
        if (key != QLatin1String("themeColorIndex"))
            return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            for (QCheckBox* toggle : window->findChildren<QCheckBox*>())
                toggle->update();
            for (QPushButton* button : window->findChildren<QPushButton*>())
                button->update();
        }
    });
}

// Readable text on a fill of `fill`.
QColor textOn(const QColor& fill)
{
    return fill.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
}

// Tool tips show after 200 ms.
class ApplicationStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
        QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 200;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

ThemedToggleStyle::ThemedToggleStyle(QStyle* base)
    : QProxyStyle(base)
{
    followThemeColor(this);
}

std::optional<QColor> ThemedToggleStyle::tint()
{
    const qint64 index = Preferences::shared().themeColorIndex();
    if (index < 0 || index >= 17)
        return std::nullopt;
    return themeColor();
}

void ThemedToggleStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const std::optional<QColor> color = element == PE_IndicatorCheckBox ? tint() : std::nullopt;
    if (!color || !option || !(option->state & State_On)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The platform's box, filled with the theme colour and its mark drawn to be read on it.
    QStyleOptionButton tinted;
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
        tinted = *button;
    else
        static_cast<QStyleOption&>(tinted) = *option;
    QColor fill = *color;
    if (!(option->state & State_Enabled))
        fill.setAlphaF(fill.alphaF() * 0.5f);
    tinted.palette.setColor(QPalette::Base, fill);
    tinted.palette.setColor(QPalette::Window, fill);
    // The clear colour leaves the box empty: its mark keeps the text colour.
    if (fill.alpha() > 0)
        tinted.palette.setColor(QPalette::Text, textOn(fill));
    QProxyStyle::drawPrimitive(element, &tinted, painter, widget);
}

ProminentButtonStyle::ProminentButtonStyle(QStyle* base)
    : QProxyStyle(base)
{
    followThemeColor(this);
}

bool ProminentButtonStyle::isProminent(const QStyleOption* option, const QWidget* widget)
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!button || !(button->features & QStyleOptionButton::DefaultButton))
        return false;
    // Alerts keep the platform's look.
    return !(widget && qobject_cast<const QMessageBox*>(widget->window()));
}

void ProminentButtonStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element != CE_PushButton || !isProminent(option, widget)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QColor color = themeColor();
    const bool enabled = option->state & State_Enabled;
    if (enabled && color.alpha() > 0) {
        QColor behind = color;
        behind.setAlphaF(0.45f);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(option->rect), 6, 6);
        painter->fillPath(rounded, behind);
        painter->restore();
    }
    QStyleOptionButton tinted = *qstyleoption_cast<const QStyleOptionButton*>(option);
    if (enabled) {
        tinted.palette.setColor(QPalette::Button, color);
        if (color.alpha() > 0)
            tinted.palette.setColor(QPalette::ButtonText, textOn(color));
    }
    QProxyStyle::drawControl(element, &tinted, painter, widget);
}

QStyle* makeApplicationStyle(QStyle* base)
{
    return new ApplicationStyle(new ThemedToggleStyle(new ProminentButtonStyle(base)));
}
