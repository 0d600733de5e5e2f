#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QStaticText>
#include <QStringList>
#include <QStyledItemDelegate>

#include <optional>

class FileItem;
class QPainter;
class QPalette;

// One cell of the icon grid, painted rather than built of widgets: the icon or thumbnail in its
// selection square, up to two lines of name (shortened in the middle) with the colour-tag dots before
// it and the status and git badges after it, and the optional second line. Sizes follow the settings
// `iconSize` (S, points added to the 64-point icon) and `fontSize` (F, points added to 12). Main thread.
class CollectionItem
{
public:
    // The settings within the ranges the grid can show: S in [0, 192], F in [-4, 24].
    static double iconSizeSetting();
    static double fontSizeSetting();
    static double iconSide() { return iconSizeSetting() + 64; }
    static double selectionSide() { return iconSizeSetting() + 72; }
    static QFont nameFont(bool bold = false);
    static QFont secondLineFont();
    // The cell's size: S + 96 wide; S + 113 + 1.75 F high, 18 more with the second line.
    static QSizeF gridItemSize(bool secondLine);

    // How a cell is shown at the moment.
    struct Look
    {
        bool selected = false;
        // The grid has the focus: the selection is drawn in the theme colour with white text.
        bool focused = false;
        // Hidden items and items marked by Cut.
        bool dimmed = false;
        // One of the items an open context menu acts on.
        bool menuOutline = false;
        // An unselected folder under a drag.
        bool dropTarget = false;
        bool bold = false;
        // The second line's text; empty shows none.
        QString secondLine;
        // While the item is renamed its name is not drawn (the editor is over it).
        bool nameHidden = false;
    };

    static void paint(QPainter& painter, const QRectF& cell, const FileItem& item, const QImage& icon,
        const Look& look, const QPalette& palette);

    // The name as the cell shows it: at most two lines of `width`, the first `leading` narrower (the
    // tag dots) and the last `trailing` narrower (the badges); a longer name loses characters from its
    // middle, replaced by "…". Line breaks and control characters in the name show as visible marks.
    static QStringList nameLines(
        const QString& name, const QFont& font, double width, double leading = 0, double trailing = 0);
    // Where the status badge (a cloud item's download state) sits in a cell; none without one. A click
    // there asks for the download.
    static std::optional<QRectF> statusBadgeRect(const QRectF& cell, const FileItem& item, bool bold);
    // The rectangle the name takes in a cell, for the rename editor.
    static QRectF nameRect(const QRectF& cell);
    // Where the icon sits in a cell.
    static QRectF iconRect(const QRectF& cell);
    // The width of the tag dots of `count` colours, 0 for none.
    static double tagDotsWidth(qsizetype count) { return count > 0 ? 6.5 * double(count) + 5.5 + 4.0 : 0; }
    // The icon fitted into the icon box, keeping its proportions; a picture of no size fills the box.
    static QSizeF fittedIconSize(const QSizeF& image, double side);
    // The colour of selections, menu outlines and drop borders.
    static QColor themeColor();

    // The lines of a name, laid out for drawing.
    struct ShownName
    {
        QStringList lines;
        QList<QStaticText> texts;
    };
    static ShownName shownName(
        const QString& name, const QFont& font, double width, double leading, double trailing);

private:
    // Where the parts of a cell's name go, for painting and for clicks.
    struct NameLayout
    {
        struct Line
        {
            QStaticText text;
            double left = 0;
            double textLeft = 0;
            double width = 0;
            double top = 0;
            double lead = 0;
        };
        QFont font;
        QList<Line> lines;
        double lineHeight = 0;
        double widest = 0;
        QRectF area;
        QImage status;
        QRectF statusRect;
        std::optional<QImage> git;
        QRectF gitRect;
    };
    static NameLayout layOutName(const QRectF& cell, const FileItem& item, bool bold);
};

// A grid cell as the item delegate draws it outside the grid's own painting (the picture of a drag):
// unselected, with its thumbnail when it has one.
class CollectionDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
