#pragma once

#include "model/files/FileItem.h"
#include "views/common/RenameFieldDelegate.h"

#include <QPointer>

class QDateTime;
class States;

// Paints one item of the list: its icon and its name, highlighted when selected.
class FileListDelegate : public RenameFieldDelegate
{
    Q_OBJECT

public:
    explicit FileListDelegate(States* states, QObject* parent = nullptr);

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A section's header: the group's title and its item count.
    void paintHeader(QPainter* painter, const QRect& rect, const QModelIndex& index, const QPalette& palette,
        Qt::LayoutDirection direction) const;

    static double iconSide();
    // The height of every item, from the font and the icon size.
    static double itemHeight(const QFontMetricsF& metrics);
    // The width an item with this name asks for: icon, gaps and the name, up to a limit; the name's
    // width measured in `metrics`, or given.
    static double preferredWidth(const FileItem& item, const QFontMetricsF& metrics);
    static double preferredWidth(const FileItem& item, double nameWidth);
    // The width of an item's colour-tag circles (none without tags).
    static double tagsWidth(const FileItem& item);
    // Whether the item was created, changed or added after the window opened its folder, when the
    // setting marks such items in bold.
    static bool isChangedSince(const FileItem& item, const QDateTime& opened);
    // Where an item's name stands within the item's rectangle.
    static QRect nameRect(const QRect& itemRect);
    // The height of a group's header row.
    static double headerHeight(const QFontMetricsF& metrics);
    // The room at an item's sides, and between its icon and its name.
    static constexpr double sidePadding = 4;
    static constexpr double iconGap = 6;

    // The rename field over the name: the one editor of the list.
    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPointer<States> m_states;
};
