#include "views/table/TableDelegate.h"

#include "model/files/ChangedSince.h"
#include "model/files/FileItem.h"
#include "model/files/SmallDrawings.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/TextDirection.h"
#include "views/common/FileViewController.h"
#include "views/common/MyTextField.h"
#include "views/table/MyTableView.h"
#include "views/table/TableDataSource.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <memory>

namespace {

constexpr double tagCircleSize = 12;
constexpr double tagCircleStep = 7;

// The width the colour-tag circles of an item take after its name.
double tagCirclesWidth(const FileItem& item)
{
    const qsizetype count = item.colorTags().size();
    return count == 0 ? 0 : double(count) * tagCircleStep + 6 + 4;
}

constexpr double gitBadgeGap = 4;

// The item's git badge; the few kinds there are drawn once for each size and colour.
QImage gitBadgeOf(const FileItem& item)
{
    if (!item.gitStatus)
        return {};
    const double pointSize = Preferences::shared().fontSize() + 12;
    const QRgb color = QGuiApplication::palette().color(QPalette::Active, QPalette::ButtonText).rgba();
    const QString key = QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(int(*item.gitStatus))
                            .arg(item.gitStaged)
                            .arg(pointSize)
                            .arg(color)
                            .arg(int(QGuiApplication::layoutDirection()));
    static QHash<QString, QImage> drawn;
    const auto found = drawn.constFind(key);
    if (found != drawn.constEnd())
        return *found;
    const QImage badge = item.gitStatusBadge(pointSize, 0).value_or(QImage());
    if (drawn.size() > 64)
        drawn.clear();
    drawn.insert(key, badge);
    return badge;
}

double gitBadgeWidth(const QImage& badge)
{
    return badge.isNull() ? 0 : badge.width() / badge.devicePixelRatio() + gitBadgeGap;
}

// Whether the style draws a cell's text as Qt's common style does (Fusion, under our own proxies):
// then a cell's text can be drawn the same way from a layout made once.
bool drawsCommonCellText(const QStyle* style)
{
    while (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
        style = proxy->baseStyle();
    return style && style->name().compare(u"fusion", Qt::CaseInsensitive) == 0;
}

// Lays out lines as the common style does for a cell's text; the height they take.
qreal layOutCellLines(QTextLayout& layout, int lineWidth)
{
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// A cell's text elided and laid out as the common style lays it out for every paint: once for each
// text, font, room and alignment shown lately. The texts of a screen of rows repeat (kinds, dates,
// sizes) and stay while the rows scroll or the listing grows.
struct CellTextLayout
{
    QTextLayout layout;
    // Where the layout is drawn from the top left of the text's room.
    QPointF offset;
};

const CellTextLayout& cellTextLayout(const QStyleOptionViewItem& option, const QSize& room)
{
    const QTextOption textOption = [&] {
        QTextOption o;
        o.setWrapMode(QTextOption::ManualWrap);
        o.setTextDirection(option.direction);
        o.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
        return o;
    }();
    const QString key = option.font.key() + u'\x1f' + QString::number(room.width()) + u'x'
        + QString::number(room.height()) + u'\x1f' + QString::number(int(option.displayAlignment)) + u'\x1f'
        + QString::number(int(option.direction)) + u'\x1f' + QString::number(int(option.textElideMode))
        + u'\x1f' + option.text;
    static QHash<QString, std::shared_ptr<CellTextLayout>> made;
    if (const auto found = made.constFind(key); found != made.constEnd())
        return **found;
    // The room's height decides where the line goes, its width whether the text is elided.
    QTextLayout measured(option.text, option.font);
    measured.setTextOption(textOption);
    layOutCellLines(measured, room.width());
    const QRect lines = QStyle::alignedRect(Qt::LayoutDirectionAuto, option.displayAlignment,
        measured.boundingRect().size().toSize(), QRect(QPoint(0, 0), room));
    const bool elided = measured.lineCount() > 0 && measured.lineAt(0).naturalTextWidth() > room.width();
    auto entry = std::make_shared<CellTextLayout>();
    entry->layout.setText(elided
            ? QFontMetrics(option.font).elidedText(option.text, option.textElideMode, room.width())
            : option.text);
    entry->layout.setFont(option.font);
    entry->layout.setTextOption(textOption);
    entry->layout.setCacheEnabled(true);
    layOutCellLines(entry->layout, room.width());
    entry->offset = QPointF(0, lines.top());
    // Two screens of cells or so; past that the oldest are as likely to come back as any.
    if (made.size() >= 500)
        made.clear();
    return **made.insert(key, std::move(entry));
}

} // namespace

TableDelegate::TableDelegate(States* states, QObject* parent)
    : RenameFieldDelegate(parent)
    , m_states(states)
{ }

void TableDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // A name, a date or a size reads in its own direction, not the table's: "--help" stays itself
    // in a right-to-left table, and a Hebrew date keeps its day beside its month.
    option->text = directedText(option->text, option->direction);
    // The rows show the selection; a cell of its own would draw a focus frame inside it.
    option->state &= ~QStyle::State_HasFocus;
    // Names lose their middle, where extensions survive, unless the settings say the end; other texts
    // their end.
    const Preferences& preferences = Preferences::shared();
    if (index.data(TableDataSource::ColumnIdRole).toString() != u"fileName" || preferences.truncateAtEnd())
        option->textElideMode = Qt::ElideRight;
    else
        option->textElideMode = Qt::ElideMiddle;
    // An item changed since the folder opened is bold in every column.
    if (m_states && preferences.boldChanges()) {
        const FileItemPtr item = index.data(FileRowModel::ItemRole).value<FileItemPtr>();
        if (item && isChangedSince(*item, m_states->dateOpened))
            option->font.setBold(true);
    }
    // Over the lighter selection of a table without the focus, text keeps its own colour.
    if (const auto* table = qobject_cast<const MyTableView*>(option->widget);
        table && !table->showsFocusedSelection()) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            option->palette.setColor(
                group, QPalette::HighlightedText, option->palette.color(group, QPalette::Text));
    }
    if (index.data(TableDataSource::DimmedRole).toBool()) {
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::HighlightedText}) {
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                QColor color = option->palette.color(group, role);
                color.setAlphaF(float(color.alphaF() * dimmedOpacity));
                option->palette.setColor(group, role, color);
            }
        }
    }
}

QStyleOptionViewItem TableDelegate::insetOption(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The leading column's content starts inside the rounded selection, not under its edge.
    const auto* table = qobject_cast<const QTableView*>(option.widget);
    if (!table || table->horizontalHeader()->visualIndex(index.column()) != 0)
        return option;
    QStyleOptionViewItem inset = option;
    if (option.direction == Qt::RightToLeft)
        inset.rect.adjust(0, 0, -leadingInset, 0);
    else
        inset.rect.adjust(leadingInset, 0, 0, 0);
    return inset;
}

void TableDelegate::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, insetOption(option, index), index);
    // The rename field grows past its column, on the side the name runs to, as far as the name needs
    // and the view has room: a long name is edited whole.
    auto* field = qobject_cast<QLineEdit*>(editor);
    QWidget* room = editor->parentWidget();
    if (!field || !room)
        return;
    QStyleOptionFrame frame;
    frame.initFrom(field);
    frame.lineWidth
        = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field) : 0;
    const QMargins margins = field->textMargins() + field->contentsMargins();
    // The line edit's own margin of 2 on each side, and room for the cursor after the last letter.
    const int textWidth
        = field->fontMetrics().horizontalAdvance(field->text()) + 4 + 2 + margins.left() + margins.right();
    const int needed
        = field->style()
              ->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(textWidth, field->height()), field)
              .width();
    QRect geometry = field->geometry();
    if (needed <= geometry.width())
        return;
    if (option.direction == Qt::RightToLeft)
        geometry.setLeft(std::max(0, geometry.right() + 1 - needed));
    else
        geometry.setRight(std::min(room->width() - 1, geometry.left() + needed - 1));
    field->setGeometry(geometry);
}

void TableDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& original, const QModelIndex& index) const
{
    // A group header is drawn by the table across the whole row, not cell by cell.
    if (index.data(FileRowModel::GroupTitleRole).isValid())
        return;
    const QStyleOptionViewItem option = insetOption(original, index);
    painter->save();
    if (m_states && !m_states->isKeyWindow())
        painter->setOpacity(inactiveOpacity);
    const FileItemPtr item = index.data(FileRowModel::ItemRole).value<FileItemPtr>();
    const bool nameColumn = index.data(TableDataSource::ColumnIdRole).toString() == u"fileName";
    const double circles = item && nameColumn ? tagCirclesWidth(*item) : 0;
    const QImage gitBadge = item && nameColumn ? gitBadgeOf(*item) : QImage();
    const double badgeWidth = gitBadgeWidth(gitBadge);
    if (circles <= 0 && badgeWidth <= 0) {
        paintCell(painter, option, index);
        painter->restore();
        return;
    }
    // The name leaves room for its tag circles on the trailing side.
    QStyleOptionViewItem textOption = option;
    initStyleOption(&textOption, index);
    const bool rightToLeft = option.direction == Qt::RightToLeft;
    QRect textRect = option.rect;
    const QFontMetrics metrics(textOption.font);
    const int iconAndGap = textOption.decorationSize.width() + 10;
    const int available = std::max(0, option.rect.width() - iconAndGap - int(circles + badgeWidth));
    const int textWidth = std::min(available, metrics.horizontalAdvance(textOption.text) + 2);
    if (rightToLeft)
        textRect.setLeft(option.rect.right() - iconAndGap - textWidth);
    else
        textRect.setRight(option.rect.left() + iconAndGap + textWidth);
    // The selection covers the whole cell; only the text and icon are narrowed.
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    QStyleOptionViewItem background = textOption;
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
    QStyleOptionViewItem front = textOption;
    front.rect = textRect;
    front.backgroundBrush = Qt::NoBrush;
    front.state &= ~QStyle::State_Selected;
    if (option.state & QStyle::State_Selected)
        front.palette.setColor(QPalette::Text, textOption.palette.color(QPalette::HighlightedText));
    front.showDecorationSelected = false;
    style->drawControl(QStyle::CE_ItemViewItem, &front, painter, option.widget);
    // The git badge follows the name, the tag circles follow the badge.
    double after = rightToLeft ? textRect.left() : textRect.right();
    if (!gitBadge.isNull()) {
        const QSizeF size = QSizeF(gitBadge.size()) / gitBadge.devicePixelRatio();
        const double x = rightToLeft ? after - gitBadgeGap - size.width() : after + gitBadgeGap;
        painter->drawImage(QPointF(x, option.rect.center().y() - size.height() / 2 + 0.5), gitBadge);
        after = rightToLeft ? after - badgeWidth : after + badgeWidth;
    }
    if (circles > 0) {
        painter->save();
        const double x = rightToLeft ? after - circles : after + 4;
        painter->translate(x, option.rect.center().y() - tagCircleSize / 2);
        painter->setRenderHint(QPainter::Antialiasing);
        drawTagCircles(*painter, item->colorTags(), 0, tagCircleSize, !rightToLeft, 4, rightToLeft);
        painter->restore();
    }
    painter->restore();
}

void TableDelegate::paintCell(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    // The common style lays a cell's text out five times for each paint (for each rectangle it
    // asks for, to elide it and to draw it). A single line beside its icon takes all the room the
    // icon leaves, whatever the text: the style draws the rest, and the text comes from a layout
    // made once for it.
    const bool singleLine = !cell.text.isEmpty() && !cell.features.testFlag(QStyleOptionViewItem::WrapText)
        && cell.showDecorationSelected && !cell.state.testFlag(QStyle::State_Editing)
        && (cell.decorationPosition == QStyleOptionViewItem::Left
            || cell.decorationPosition == QStyleOptionViewItem::Right)
        && !cell.text.contains(QChar::LineSeparator) && !cell.text.contains(u'\n');
    if (!singleLine || !drawsCommonCellText(style)) {
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        return;
    }
    QStyleOptionViewItem rest = cell;
    rest.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &rest, painter, cell.widget);
    // The room of the text, as the style finds it (a one-letter text stands for any).
    rest.text = QStringLiteral("x");
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &rest, cell.widget)
                           .adjusted(margin, 0, -margin, 0);
    const CellTextLayout& text = cellTextLayout(cell, room.size());
    QPalette::ColorGroup group
        = cell.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !cell.state.testFlag(QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setClipRect(cell.rect);
    painter->setPen(cell.palette.color(
        group, cell.state.testFlag(QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    text.layout.draw(painter, QPointF(room.topLeft()) + text.offset);
    painter->restore();
}

QRect TableDelegate::iconRect(const QStyleOptionViewItem& original, const QModelIndex& index) const
{
    QStyleOptionViewItem option = insetOption(original, index);
    initStyleOption(&option, index);
    // The place is the icon's also while the icon is still being made.
    option.features |= QStyleOptionViewItem::HasDecoration;
    if (option.decorationSize.isEmpty())
        option.decorationSize = original.decorationSize;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, option.widget);
}

QRect TableDelegate::nameRect(const QStyleOptionViewItem& original, const QModelIndex& index) const
{
    QStyleOptionViewItem option = insetOption(original, index);
    initStyleOption(&option, index);
    const int width = std::min(option.rect.width(),
        option.decorationSize.width() + 10 + QFontMetrics(option.font).horizontalAdvance(option.text) + 2);
    QRect name = option.rect;
    if (option.direction == Qt::RightToLeft)
        name.setLeft(option.rect.right() + 1 - width);
    else
        name.setWidth(width);
    return name;
}

QSize TableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (insetOption(option, index).rect != option.rect)
        size.rwidth() += leadingInset;
    const FileItemPtr item = index.data(FileRowModel::ItemRole).value<FileItemPtr>();
    if (item && index.data(TableDataSource::ColumnIdRole).toString() == u"fileName")
        size.rwidth() += int(tagCirclesWidth(*item) + gitBadgeWidth(gitBadgeOf(*item)));
    return size;
}

QWidget* TableDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    if (index.data(TableDataSource::ColumnIdRole).toString() != u"fileName")
        return nullptr;
    auto* table = parent ? qobject_cast<MyTableView*>(parent->parentWidget()) : nullptr;
    auto* field = new MyTextField(m_states, table, parent);
    // The field's width follows the typed name.
    if (table)
        connect(field, &QLineEdit::textChanged, table,
            [table] { QMetaObject::invokeMethod(table, "updateEditorGeometries"); });
    return field;
}

QString TableDelegate::shownName(const QModelIndex& index) const
{
    return index.data(Qt::DisplayRole).toString();
}
