/*
 * Shows a picker with two panes, symbols and emoji, and keeps one chosen icon that may be empty.
 * Changes of mode, category, search text or choice end in refill(), which rebuilds the cells of
 * the current pane from the loaded lists and marks the chosen one. The lists are loaded when the
 * widget is shown; it then moves to the pane and category of the chosen icon and scrolls to it on
 * a later turn of the event loop. Only a choice made in the widget emits selectedIconChanged().
 */
#include "sheets/IconSelector.h"

#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "platform/ThemeIcons.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// QStandardItem::setData() uses Qt::UserRole + 1 when no role is given, so a call without one
// would overwrite the chosen mark.
constexpr int selectedRole = Qt::UserRole + 1;
constexpr int emojiRole = Qt::UserRole + 2;

QString pickerText(const char* source)
{
    return QCoreApplication::translate("IconSelector", source);
}

// The theme colour when one is set, else the desktop's accent colour.
QColor accentColor(const QWidget* widget)
{
    const qint64 stored = Preferences::shared().themeColorIndex();
    const int index = paletteIndex(stored);
    return index == 17 ? widget->palette().color(QPalette::Highlight)
                       : paletteColors()[size_t(index)].current();
}

// A 40-point cell: the symbol's picture or the emoji, on the accent at 20 % with a ring when chosen.
class CellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Fixed for symbols and emoji alike, which the grids' uniform item sizes rely on.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {40, 40}; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The ring's pen is 2 wide and centred on the path, so it reaches 1 beyond it; the inset
        // of 1 keeps it inside the cell.
        const QRectF cell = QRectF(option.rect).adjusted(1, 1, -1, -1);
        QPainterPath rounded;
        rounded.addRoundedRect(cell, 6, 6);
        // The mark comes from the model and not from the view's selection, which the grids switch
        // off.
        if (index.data(selectedRole).toBool()) {
            const QColor accent = accentColor(option.widget ? option.widget : nullptr);
            QColor fill = accent;
            fill.setAlphaF(0.2);
            painter->fillPath(rounded, fill);
            painter->setPen(QPen(accent, 2));
            painter->drawPath(rounded);
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (index.data(emojiRole).toBool()) {
            QFont font(QStringLiteral("Noto Color Emoji"));
            font.setPixelSize(24);
            painter->setFont(font);
            painter->drawText(option.rect, Qt::AlignCenter, text);
        } else {
            const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
            const QRect picture(QPoint(0, 0), QSize(20, 20));
            // QRect::center() is in whole numbers: a cell of 40 at 0 has its centre at 19, the
            // picture's is 9, so the picture starts at 10 and leaves 10 on either side.
            icon.paint(painter, QRect(option.rect.center() - picture.center(), picture.size()));
        }
        painter->restore();
    }
};

// The view takes over neither its delegate nor its model: the delegate is a child of the grid, and
// the caller has to keep the model alive. The model must be a QStandardItemModel, since the
// readers of grid() cast it back to that.
QListView* makeGrid(QWidget* parent, int height, QStandardItemModel* model)
{
    auto* grid = new QListView(parent);
    grid->setViewMode(QListView::IconMode);
    grid->setMovement(QListView::Static);
    grid->setResizeMode(QListView::Adjust);
    grid->setUniformItemSizes(true);
    // Lays out 200 cells at a time, so that a long list does not hold up the interface in one go.
    grid->setLayoutMode(QListView::Batched);
    grid->setBatchSize(200);
    // Cells of 40 by 40 leave gaps of 3 and 6. The selector is 400 wide and its panes lose 8 on
    // each side, so 384 holds at most 8 columns.
    grid->setGridSize(QSize(43, 46));
    grid->setSpacing(0);
    grid->setFixedHeight(height);
    // A scroll bar that came and went with the number of hits would change the width left for the
    // columns.
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setItemDelegate(new CellDelegate(grid));
    grid->setModel(model);
    return grid;
}

} // namespace

IconSelector::IconSelector(std::optional<QString> selectedIcon, QWidget* parent)
    : QWidget(parent)
    , m_selectedIcon(std::move(selectedIcon))
    , m_categories(IconCatalogues::standardEmojiCategories())
{
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(12);

    auto* modeBar = new QHBoxLayout;
    modeBar->setSpacing(8);
    modeBar->setContentsMargins(12, 0, 12, 0);
    modeBar->addStretch(1);
    m_modes = new QButtonGroup(this);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (const auto& [type, label] :
        {std::pair {IconType::symbol, "Symbol"}, std::pair {IconType::emoji, "Emoji"}}) {
        auto* segment = new QToolButton(this);
        segment->setText(pickerText(label));
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The enum value is the button's id, which the idClicked handler turns back into an
        // IconType.
        m_modes->addButton(segment, int(type));
        segments->addWidget(segment);
    }
    m_modes->button(int(IconType::symbol))->setChecked(true);
    modeBar->addLayout(segments);
    modeBar->addStretch(1);
    m_clear = new QPushButton(
        ThemeIcons::icon({QStringLiteral("edit-clear"), QStringLiteral("action-unavailable")}),
        pickerText("Clear"), this);
    modeBar->addWidget(m_clear);
    column->addLayout(modeBar);
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) { setIconType(IconType(id)); });
    connect(m_clear, &QPushButton::clicked, this, [this] { choose(std::nullopt); });

    m_panes = new QStackedWidget(this);
    auto* symbolPane = new QWidget(m_panes);
    auto* symbolColumn = new QVBoxLayout(symbolPane);
    symbolColumn->setContentsMargins(8, 0, 8, 0);
    symbolColumn->setSpacing(12);
    m_symbolSearch = new QLineEdit(symbolPane);
    m_symbolSearch->setPlaceholderText(pickerText("Search"));
    m_symbolSearch->setClearButtonEnabled(true);
    symbolColumn->addWidget(m_symbolSearch);
    m_symbolModel = new QStandardItemModel(this);
    m_symbolGrid = makeGrid(symbolPane, 280, m_symbolModel);
    symbolColumn->addWidget(m_symbolGrid);
    m_panes->addWidget(symbolPane);

    auto* emojiPane = new QWidget(m_panes);
    auto* emojiColumn = new QVBoxLayout(emojiPane);
    emojiColumn->setContentsMargins(8, 0, 8, 0);
    emojiColumn->setSpacing(12);
    m_emojiSearch = new QLineEdit(emojiPane);
    m_emojiSearch->setPlaceholderText(pickerText("Search"));
    m_emojiSearch->setClearButtonEnabled(true);
    emojiColumn->addWidget(m_emojiSearch);
    m_categoryBar = new QWidget(emojiPane);
    auto* categoryRow = new QHBoxLayout(m_categoryBar);
    categoryRow->setContentsMargins(0, 0, 0, 0);
    categoryRow->setSpacing(0);
    m_categoryButtons = new QButtonGroup(this);
    QFont emojiFont(QStringLiteral("Noto Color Emoji"));
    emojiFont.setPixelSize(16);
    // The buttons are made once, from the nine standard categories. A loaded catalogue has the
    // same nine in the same order, so index i stays valid for both.
    for (int i = 0; i < m_categories.size(); ++i) {
        auto* segment = new QToolButton(m_categoryBar);
        segment->setText(m_categories[i].icon);
        segment->setFont(emojiFont);
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_categoryButtons->addButton(segment, i);
        categoryRow->addWidget(segment);
    }
    m_categoryButtons->button(0)->setChecked(true);
    // idClicked comes from a user's click and not from setChecked(), so the setter can check the
    // button without calling itself.
    connect(m_categoryButtons, &QButtonGroup::idClicked, this, &IconSelector::setSelectedEmojiCategory);
    emojiColumn->addWidget(m_categoryBar);
    m_emojiModel = new QStandardItemModel(this);
    m_emojiGrid = makeGrid(emojiPane, 244, m_emojiModel);
    emojiColumn->addWidget(m_emojiGrid);
    m_panes->addWidget(emojiPane);
    column->addWidget(m_panes);

    connect(m_symbolSearch, &QLineEdit::textChanged, this, &IconSelector::refill);
    connect(m_emojiSearch, &QLineEdit::textChanged, this, &IconSelector::refill);
    // One handler serves both grids, because a cell's display text is the icon value itself. The
    // text is copied out of the index before choose() refills the model and makes the index
    // invalid.
    for (QListView* grid : {m_symbolGrid, m_emojiGrid})
        connect(grid, &QListView::clicked, this,
            [this](const QModelIndex& index) { choose(index.data(Qt::DisplayRole).toString()); });
    // Comes last, as it uses both panes, the Clear button, the category bar and the models. The
    // grids stay empty until a show event loads the lists.
    refill();
}

// Every show event loads the lists again and returns to the chosen icon.
void IconSelector::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadIconData();
}

void IconSelector::loadIconData()
{
    m_symbols = IconCatalogues::loadSymbols();
    // If the catalogue cannot be read, the categories already held stay: the empty standard ones
    // or those of an earlier load.
    if (std::optional<QList<EmojiCategory>> categories = IconCatalogues::loadEmojiCatalogue())
        m_categories = *categories;
    // Needed before placeOnSelection(), which returns early without a choice and refills nothing
    // when mode and category are already right.
    refill();
    placeOnSelection();
}

void IconSelector::placeOnSelection()
{
    if (!m_selectedIcon)
        return;
    // Anything that is not one emoji is taken for a symbol name.
    if (IconCatalogues::isSingleEmoji(*m_selectedIcon)) {
        setIconType(IconType::emoji);
        for (int i = 0; i < m_categories.size(); ++i) {
            const auto& emojis = m_categories[i].emojis;
            // The first category that holds exactly this text wins. An emoji found in none leaves
            // the category as it was.
            if (std::any_of(emojis.begin(), emojis.end(),
                    [this](const EmojiEntry& entry) { return entry.character == *m_selectedIcon; })) {
                setSelectedEmojiCategory(i);
                break;
            }
        }
    } else {
        setIconType(IconType::symbol);
    }
    const std::optional<QString> target = m_selectedIcon;
    // Waits for the next turn of the event loop, when the show event is over. The target is a
    // copy, so a choice made in between does not redirect the scroll, and with `this` as context
    // nothing runs once the selector is gone.
    QTimer::singleShot(0, this, [this, target] {
        m_scrollTarget = target;
        scrollToTarget();
    });
}

void IconSelector::setIconType(IconType type)
{
    // Done before the comparison, so the button shows the mode even when nothing else changes.
    m_modes->button(int(type))->setChecked(true);
    if (type == m_iconType)
        return;
    m_iconType = type;
    m_scrollTarget.reset();
    // Each clear() would otherwise emit textChanged and refill the grid; the single refill() below
    // covers both fields and the new mode.
    const QSignalBlocker symbolBlocker(m_symbolSearch), emojiBlocker(m_emojiSearch);
    m_symbolSearch->clear();
    m_emojiSearch->clear();
    refill();
}

void IconSelector::setSelectedEmojiCategory(int index)
{
    // The check also protects the button lookup below, which gives null for an unknown id.
    if (index < 0 || index >= m_categories.size())
        return;
    m_categoryButtons->button(index)->setChecked(true);
    if (index == m_category)
        return;
    m_category = index;
    m_scrollTarget.reset();
    refill();
}

// Sets the choice from outside and emits nothing, so a listener can hand a value back without
// starting a loop.
void IconSelector::setSelectedIcon(const std::optional<QString>& icon)
{
    m_selectedIcon = icon;
    refill();
}

// The route for clicks and for Clear, which passes no icon. It emits even when the same icon is
// chosen again, and only after the cells show the new choice.
void IconSelector::choose(const std::optional<QString>& icon)
{
    m_selectedIcon = icon;
    refill();
    emit selectedIconChanged(icon);
}

QStringList IconSelector::filteredSymbols(const QStringList& symbols, const QString& search)
{
    if (search.isEmpty())
        return symbols;
    QStringList found;
    for (const QString& symbol : symbols)
        if (symbol.contains(search, Qt::CaseInsensitive))
            found.append(symbol);
    return found;
}

// An empty search gives the one category, or an empty list if the index is out of range. Any other
// search runs through all categories and ignores `category`. An entry is added once however many
// of its names match, and one without names is never found.
QList<EmojiEntry> IconSelector::filteredEmojis(
    const QList<EmojiCategory>& categories, int category, const QString& search)
{
    if (search.isEmpty())
        return categories.value(category).emojis;
    QList<EmojiEntry> found;
    for (const EmojiCategory& each : categories)
        for (const EmojiEntry& entry : each.emojis)
            if (std::any_of(entry.names.begin(), entry.names.end(),
                    [&search](const QString& name) { return name.contains(search, Qt::CaseInsensitive); }))
                found.append(entry);
    return found;
}

// Fills only the model of the current mode; the other keeps its old cells until setIconType()
// switches to it and calls here again.
void IconSelector::refill()
{
    m_panes->setCurrentIndex(m_iconType == IconType::symbol ? 0 : 1);
    m_clear->setEnabled(m_selectedIcon.has_value());
    // A search spans all categories, so the bar would mean nothing while there is search text.
    m_categoryBar->setVisible(m_emojiSearch->text().isEmpty());
    const auto cell = [this](const QString& text, bool emoji) {
        auto* item = new QStandardItem(text);
        // Without a chosen icon no cell is marked.
        item->setData(m_selectedIcon && *m_selectedIcon == text, selectedRole);
        item->setData(emoji, emojiRole);
        item->setToolTip(text);
        if (!emoji)
            item->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(text)));
        return item;
    };
    if (m_iconType == IconType::symbol) {
        m_symbolModel->clear();
        for (const QString& symbol : filteredSymbols(m_symbols, m_symbolSearch->text()))
            m_symbolModel->appendRow(cell(symbol, false));
    } else {
        m_emojiModel->clear();
        for (const EmojiEntry& entry : filteredEmojis(m_categories, m_category, m_emojiSearch->text()))
            m_emojiModel->appendRow(cell(entry.character, true));
    }
}

// Takes the first row with the target's text; if a search or another category leaves it out, the
// view stays where it is.
void IconSelector::scrollToTarget()
{
    if (!m_scrollTarget)
        return;
    QListView* view = grid();
    const auto* model = static_cast<QStandardItemModel*>(view->model());
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row)->text() == *m_scrollTarget) {
            view->scrollTo(model->index(row, 0), QAbstractItemView::PositionAtCenter);
            return;
        }
    }
}

QListView* IconSelector::grid() const
{
    return m_iconType == IconType::symbol ? m_symbolGrid : m_emojiGrid;
}

// Reads the model of the current mode, so cells scrolled out of sight are included.
QStringList IconSelector::shownCells() const
{
    QStringList texts;
    const auto* model = static_cast<QStandardItemModel*>(grid()->model());
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->item(row)->text());
    return texts;
}

// Reads the stored mark, so a chosen icon that the search or category leaves out gives an empty
// list.
QStringList IconSelector::highlightedCells() const
{
    QStringList texts;
    const auto* model = static_cast<QStandardItemModel*>(grid()->model());
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->item(row)->data(selectedRole).toBool())
            texts.append(model->item(row)->text());
    return texts;
}
