#pragma once

#include "model/tools/GitFileStatus.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

// The small symbols drawn beside an item's name: cloud states and git states. Drawn by us, in the
// manner of the symbol names the rest of the application passes around. Main thread.
namespace ItemBadges {

// The symbol base and accessibility text of a git state ("m", "M").
std::pair<QString, QString> gitSymbol(GitFileStatus status);
// The symbol name: the base followed by ".square.fill" when staged, ".square" otherwise.
QString gitSymbolName(GitFileStatus status, bool staged);

// The symbol drawn at `pointSize` in `color`; no value for a name this drawing does not know.
std::optional<QImage> symbolImage(const QString& name, double pointSize, const QColor& color);

// A badge: the symbol with `gap` points of space on the side of the name (its leading side, the
// right side in a right-to-left layout), drawn at `opacity`.
QImage badge(const QImage& symbol, double gap, double opacity, bool rightToLeft);

} // namespace ItemBadges
