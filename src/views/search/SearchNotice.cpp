/*
 * Builds the strip as one widget tree and hands back the parts a panel needs. The strip belongs to
 * the given parent, and its labels and buttons belong to the strip, so the pointers in the result
 * own nothing.
 */
#include "views/search/SearchNotice.h"

#include "platform/ThemeIcons.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

SearchNotice makeSearchNotice(QWidget* parent)
{
    SearchNotice notice {};
    notice.bar = new QWidget(parent);
    notice.bar->setFixedHeight(32);
    // A child widget does not paint its own background by default; without this the tinted Window
    // colour set below would not show.
    notice.bar->setAutoFillBackground(true);
    QPalette tinted = notice.bar->palette();
    QColor tint = tinted.color(QPalette::Highlight);
    tint.setAlphaF(0.25);
    tinted.setColor(QPalette::Window, tint);
    notice.bar->setPalette(tinted);
    auto* row = new QHBoxLayout(notice.bar);
    row->setContentsMargins(15, 0, 15, 0);
    row->setSpacing(6);
    auto* info = new QLabel(notice.bar);
    info->setPixmap(
        ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("info.circle.fill"))).pixmap(14, 14));
    row->addWidget(info);
    notice.text = new QLabel(notice.bar);
    QFont small = notice.text->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    notice.text->setFont(small);
    row->addWidget(notice.text);
    // The stretch takes the spare width, so the text stays at the left and both buttons sit at the
    // right end.
    row->addStretch(1);
    notice.ok = new QPushButton(QCoreApplication::translate("SearchNotice", "OK"), notice.bar);
    notice.never = new QPushButton(QCoreApplication::translate("SearchNotice", "Don’t show again"), notice.bar);
    for (QPushButton* button : {notice.ok, notice.never}) {
        button->setFlat(true);
        button->setFont(small);
        row->addWidget(button);
    }
    return notice;
}
