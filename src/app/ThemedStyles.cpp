#include "app/ThemedStyles.h"

#include "app/ContentParts.h"
#include "model/prefs/Preferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QIconEngine>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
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

// A standard icon read from its pictures the first time it is drawn or asked about. Qt's styles
// read most of theirs from PNG files with a reader that loads every image plugin first, and
// several are made for controls a window seldom shows (a menu bar's overflow button, say).
class DeferredStandardIcon : public QIconEngine
{
public:
    DeferredStandardIcon(
        const QStyle* style, QStyle::StandardPixmap which, const QStyleOption* option, const QWidget* widget)
        : m_style(style)
        , m_which(which)
        , m_widget(widget)
    {
        // Only the fields every option has are kept, told apart as a plain option's, which is what
        // the styles read for an icon (the direction, the palette).
        if (option) {
            m_option = *option;
            m_option->type = QStyleOption::SO_Default;
            m_option->version = QStyleOption::Version;
        }
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("DeferredStandardIcon"); }
    QIconEngine* clone() const override
    {
        auto* copy = new DeferredStandardIcon(m_style, m_which, m_option ? &*m_option : nullptr, m_widget);
        copy->m_icon = m_icon;
        return copy;
    }

private:
    const QIcon& icon()
    {
        if (!m_icon) {
            // The style that was asked may have been replaced since; the one in use draws it then.
            const QStyle* style = m_style ? m_style.data() : QApplication::style();
            m_icon = style->standardIcon(m_which, m_option ? &*m_option : nullptr, m_widget);
        }
        return *m_icon;
    }

    QPointer<const QStyle> m_style;
    QStyle::StandardPixmap m_which;
    std::optional<QStyleOption> m_option;
    QPointer<const QWidget> m_widget;
    std::optional<QIcon> m_icon;
};

// Tool tips show after 200 ms; standard icons are read when first drawn.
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

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        return QIcon(new DeferredStandardIcon(baseStyle(), which, option, widget));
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
