#pragma once

#include <QString>

class QBoxLayout;
class QVBoxLayout;
class QWidget;

// Pieces the small window sheets share.
namespace SheetParts {

// The sheet's column: rows 16 apart, `width` wide inside the default margins.
QVBoxLayout* makeColumn(QWidget* sheet, int width);

// The header row: a symbol and the sheet's title in bold.
void addHeader(QBoxLayout* column, QWidget* sheet, const QString& symbol, const QString& title);

} // namespace SheetParts
