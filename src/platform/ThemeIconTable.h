#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The freedesktop icon names for each symbol name, most fitting first (ThemeIcons::namesForSymbol).
const QHash<QString, QStringList>& themeSymbolTable();
