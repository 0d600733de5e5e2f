#pragma once

#include <QString>

class ValidatingMenu;
class QWidget;

// The compress items every file view shares: "Compress to <format>" with the remembered format, and
// the "Compress to" submenu, whose entries remember their format and compress in it.
namespace CompressMenu {

QString compressTitle();
ValidatingMenu* makeCompressToMenu(QWidget* parent);

// The tag the file views' validation knows the submenu's item by.
constexpr int compressToTag = 6;

} // namespace CompressMenu
