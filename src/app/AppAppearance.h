#pragma once

#include "model/prefs/ViewEnums.h"

#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

class QDBusVariant;

// The appearance the user chose ("preferredScheme"): Light or Dark draw with the Fusion style and
// its light or dark palette; System follows the desktop's colour-scheme preference, read from the
// settings portal (org.freedesktop.appearance color-scheme) and followed while it changes. Without
// a portal or a preference the desktop's own style and palette stay. Main thread.
namespace AppAppearance {

// Whether to draw dark (true), light (false) or as the desktop does (none), for a chosen scheme and
// the portal's color-scheme value (0 no preference, 1 dark, 2 light; none when it could not be read).
std::optional<bool> darkness(AppColorScheme scheme, std::optional<uint> portalValue);

QPalette lightPalette();
QPalette darkPalette();

// Applies the stored choice now and follows it (and the desktop's preference) from then on.
void install();

} // namespace AppAppearance

// Listens to the settings portal's change signal.
class PortalAppearanceListener : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};
