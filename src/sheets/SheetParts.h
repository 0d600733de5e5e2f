#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Pieces the small window sheets share.
namespace SheetParts {

// The sheet's column: rows 16 apart, `width` wide inside the default margins.
QVBoxLayout* makeColumn(QWidget* sheet, int width);

// The header row: a symbol and the sheet's title in bold.
void addHeader(QBoxLayout* column, QWidget* sheet, const QString& symbol, const QString& title);

// The button row: `leading` buttons at the leading edge, `trailing` at the trailing edge, the last
// of them the default (Return); none takes Return merely by having the focus. In that order.
QList<QPushButton*> addButtonRow(
    QBoxLayout* column, QWidget* sheet, const QStringList& leading, const QStringList& trailing);

} // namespace SheetParts
