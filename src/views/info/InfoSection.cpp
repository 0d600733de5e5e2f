/*
 * Builds the panel's desktop-scaled fonts and divider lines.
 */
#include "views/info/InfoSection.h"

#include <QApplication>
#include <QFrame>

QFont infoFont(double designSize, bool bold)
{
    QFont font = QApplication::font();
    // A font sized in pixels reports -1 points.
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    // With a 10 point base, design size 26 gives 20 points.
    font.setPointSizeF(base * designSize / 13.0);
    font.setBold(bold);
    return font;
}

QWidget* makeInfoDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}
