/*
 * Keeps the application's style and palette in step with the user's chosen scheme and, where none
 * is chosen, with the desktop's setting from the portal. install records the desktop's own look,
 * then listens. A changed preference, a portal signal and the reply to the first portal read all
 * end in apply, which works out the look from shared state and does nothing if it is already in
 * place. install needs an existing QApplication, and must run before other code changes the style
 * or palette, since it takes the current ones for the desktop's.
 */
#include "app/AppAppearance.h"

#include "app/ThemedStyles.h"
#include "model/prefs/Preferences.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");

// What the callbacks share, without a lock, so it belongs to the GUI thread. `applied` nests two
// optionals: the outer is empty until install has run, the inner is empty while the desktop's look
// stands, and otherwise it is true for dark and false for light.
struct AppearanceState
{
    // None until the portal has given a number, and none again after a value that isn't one.
    std::optional<uint> portalValue;
    // What the desktop gave before any choice of ours: put back for "as the desktop does".
    QString desktopStyle;
    QPalette desktopPalette;
    // What is applied now: none for the desktop's own look.
    std::optional<std::optional<bool>> applied;
};

AppearanceState& state()
{
    static AppearanceState shared;
    return shared;
}

// A portal answer is a variant, for Read wrapped once more.
std::optional<uint> portalNumber(QVariant value)
{
    // Unwraps however many layers there are, so the reply to Read and the value of a signal can
    // share this function: a variant in a variant holding 1 comes out as 1.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok ? std::optional<uint>(number) : std::nullopt;
}

void apply()
{
    AppearanceState& s = state();
    const std::optional<bool> dark
        = AppAppearance::darkness(Preferences::shared().preferredScheme(), s.portalValue);
    // Setting a style polishes every widget again, so an unchanged result stops here.
    if (s.applied && *s.applied == dark)
        return;
    s.applied = dark;
    // Tests for an empty optional, not for false: light is a held false and goes on to the lines
    // below.
    if (!dark) {
        QApplication::setStyle(makeApplicationStyle(QStyleFactory::create(s.desktopStyle)));
        QApplication::setPalette(s.desktopPalette);
        return;
    }
    // Fusion draws from the palette it is given, where a desktop's style may use colours of its
    // own.
    QApplication::setStyle(makeApplicationStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    QApplication::setPalette(*dark ? AppAppearance::darkPalette() : AppAppearance::lightPalette());
}

void readPortal()
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
    call << appearanceGroup << schemeKey;
    // Asked without waiting: a portal that is slow to start never holds up the window.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 2000), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QVariant> reply = *done;
        // With no portal, no such setting or no answer within two seconds, the look already
        // applied stays.
        if (reply.isError())
            return;
        state().portalValue = portalNumber(reply.value());
        apply();
    });
}

} // namespace

void PortalAppearanceListener::settingChanged(
    const QString& group, const QString& key, const QDBusVariant& value)
{
    // The portal sends this signal for its other settings too. It carries the new value, so
    // nothing has to be read again.
    if (group != appearanceGroup || key != schemeKey)
        return;
    state().portalValue = portalNumber(value.variant());
    apply();
}

namespace AppAppearance {

// The user's choice wins over the portal: Light with a portal value of 1 is still false. Without a
// choice, 1 means dark and 2 light; 0, other numbers and no value at all leave the desktop's look.
std::optional<bool> darkness(AppColorScheme scheme, std::optional<uint> portalValue)
{
    switch (scheme) {
    case AppColorScheme::Light:
        return false;
    case AppColorScheme::Dark:
        return true;
    case AppColorScheme::None:
        break;
    }
    // An empty optional compares unequal to any number, so it needs no test of its own.
    if (portalValue == 1u)
        return true;
    if (portalValue == 2u)
        return false;
    return std::nullopt;
}

QPalette lightPalette()
{
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette palette = fusion ? fusion->standardPalette() : QPalette();
    // The factory hands ownership to the caller; the palette is a copy and outlives the style.
    delete fusion;
    return palette;
}

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x32, 0x32, 0x32);
    const QColor base(0x24, 0x24, 0x24);
    const QColor text(0xee, 0xee, 0xee);
    const QColor accent(0x35, 0x84, 0xe4);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    // Lies between Base and Window, so striped rows differ only slightly.
    palette.setColor(QPalette::AlternateBase, QColor(0x2d, 0x2d, 0x2d));
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x7b, 0x63));
    // The edge shades must keep their order around Button (3a): Light 4a and Midlight 42 above it,
    // Mid 2a and Dark 1e below. Otherwise raised edges look sunken.
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
    palette.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x42));
    palette.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::Dark, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x78, 0xae, 0xed));
    palette.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xe6));
    const QColor disabled(0x80, 0x80, 0x80);
    // setColor without a group writes all the groups, so the disabled colours have to come after
    // the general ones or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    return palette;
}

void install()
{
    AppearanceState& s = state();
    s.desktopStyle = QApplication::style() ? QApplication::style()->name() : QString();
    if (auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style())) {
        // The application's style wraps the desktop's; its name is the one underneath.
        QStyle* inner = proxy->baseStyle();
        // Proxies may wrap proxies; the walk ends at the first style that isn't one, or at null,
        // which leaves the name taken above.
        while (auto* next = qobject_cast<QProxyStyle*>(inner))
            inner = next->baseStyle();
        if (inner)
            s.desktopStyle = inner->name();
    }
    // Has to be copied before apply can replace it.
    s.desktopPalette = QApplication::palette();
    // Fills the outer optional with an empty inner one: the desktop's look counts as applied. With
    // no scheme chosen, the apply below then returns at once and leaves the running style
    // untouched.
    s.applied = std::optional<bool>();
    apply();
    QObject::connect(&Preferences::shared(), &Preferences::settingChanged, qApp, [](const QString& key) {
        // The stored value is in place only once the write has returned.
        if (key == QLatin1String("preferredScheme"))
            QTimer::singleShot(0, qApp, [] { apply(); });
    });
    auto* listener = new PortalAppearanceListener(qApp);
    // Subscribed before readPortal asks, so a change that follows the answer isn't missed. The
    // slot is found by its text, so its parameter types must match the declaration.
    QDBusConnection::sessionBus().connect(portalService, portalPath, portalInterface,
        QStringLiteral("SettingChanged"), listener, SLOT(settingChanged(QString, QString, QDBusVariant)));
    readPortal();
}

} // namespace AppAppearance
