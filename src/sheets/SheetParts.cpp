/*
 * Builds the column, header and button row for the sheets. The column comes first, as the other
 * two append their rows to it.
 */
#include "sheets/SheetParts.h"

#include "platform/ThemeIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace SheetParts {

QVBoxLayout* makeColumn(QWidget* sheet, int width)
{
    auto* column = new QVBoxLayout(sheet);
    column->setSpacing(16);
    const QMargins margins = column->contentsMargins();
    // The margins are added on top: 320 with margins of 11 on both sides makes a sheet 342 wide.
    sheet->setFixedWidth(width + margins.left() + margins.right());
    return column;
}

void addHeader(QBoxLayout* column, QWidget* sheet, const QString& symbol, const QString& title)
{
    auto* header = new QHBoxLayout;
    auto* picture = new QLabel(sheet);
    picture->setPixmap(ThemeIcons::icon(ThemeIcons::namesForSymbol(symbol)).pixmap(18, 18));
    header->addWidget(picture);
    auto* text = new QLabel(title, sheet);
    QFont headline = text->font();
    headline.setBold(true);
    text->setFont(headline);
    header->addWidget(text, 1);
    column->addLayout(header);
}

QList<QPushButton*> addButtonRow(
    QBoxLayout* column, QWidget* sheet, const QStringList& leading, const QStringList& trailing)
{
    auto* row = new QHBoxLayout;
    QList<QPushButton*> buttons;
    const auto add = [&](const QString& text) {
        auto* button = new QPushButton(text, sheet);
        // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one
        // would take Return from the default button.
        button->setAutoDefault(false);
        row->addWidget(button);
        buttons << button;
    };
    for (const QString& text : leading)
        add(text);
    row->addStretch(1);
    for (const QString& text : trailing)
        add(text);
    // last() must not be called on an empty list.
    if (!buttons.isEmpty())
        buttons.last()->setDefault(true);
    column->addLayout(row);
    // Callers pick buttons by index: {"Reset"} and {"Cancel", "OK"} come back as 0, 1 and 2.
    return buttons;
}

} // namespace SheetParts
