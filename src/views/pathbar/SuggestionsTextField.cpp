/*
 * Runs a completion pop-up for a line edit without ever giving it the keyboard focus. The delegate
 * filters the field's key presses, passes its text to the data source and makes the window
 * controller on first need. The controller owns the window and keeps the selected row, while the
 * model and the row painter read through to the source and the controller and hold no rows
 * themselves. When the source announces new rows, reloadRows() drops the selection, then sizes,
 * places and shows the window. Being open and being visible differ: an open pop-up without rows is
 * hidden but comes back with the next rows.
 */
#include "views/pathbar/SuggestionsTextField.h"

#include "platform/ThemeIcons.h"
#include "views/pathbar/MyPathCell.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

// The rows, read from the data source as the view asks for them: a large folder costs nothing until
// its rows are drawn.
class SuggestionsModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void setSource(SuggestionsDataSource* source)
    {
        // The source must change between the two reset calls, so that the view drops its indexes
        // into the old rows before it asks for the new ones.
        beginResetModel();
        m_source = source;
        endResetModel();
    }
    void reload()
    {
        // The rows live in the source and have already changed there; an empty reset is what makes
        // the view count and fetch them again.
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !m_source ? 0 : m_source->suggestionCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The source can shrink before reload() has run. An index for row 7 when only 3 rows are
        // left gives an empty value instead of a read past the end.
        if (!m_source || !index.isValid() || index.row() >= m_source->suggestionCount())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_source->suggestionAt(index.row()).displayText;
        if (role == Qt::DecorationRole)
            return iconFor(m_source->suggestionAt(index.row()).imageName);
        return {};
    }

private:
    QIcon iconFor(const QString& symbol) const
    {
        // Rows share a few symbols, so the theme is asked once per symbol name. The cache is
        // mutable because data() is const.
        auto found = m_icons.find(symbol);
        if (found == m_icons.end())
            found = m_icons.insert(symbol, ThemeIcons::icon(ThemeIcons::namesForSymbol(symbol)));
        return *found;
    }

    QPointer<SuggestionsDataSource> m_source;
    mutable QHash<QString, QIcon> m_icons;
};

namespace {

// One row: a rounded selection, the symbol 13 points in, the text 35 points in.
class SuggestionRowDelegate : public QStyledItemDelegate
{
public:
    // The plain pointer holds because this object is a child of the list, which the controller
    // deletes with its window in its own destructor.
    SuggestionRowDelegate(SuggestionsWindowController* controller, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_controller(controller)
    { }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // reloadRows() computes the window's height from the same constant; a different height
        // here would leave a gap or cut the last row.
        return {100, SuggestionsWindowController::rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        // The selection comes from the controller, not from the option's state, so a change of it
        // needs an explicit repaint, which selectRow() requests.
        const bool selected = m_controller->selectedRow() == index.row();
        const QPalette& palette = option.palette;
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(row.adjusted(6, 0, -6, 0)), 4, 4);
            painter->fillPath(path, m_controller->selectionColor);
        }
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        // In a row 20 high starting at 0, center().y() is 9, so the icon covers 2 to 17 and leaves
        // 2 pixels above and below.
        const QRect iconRect(row.left() + 13, row.center().y() - 7, 16, 16);
        icon.paint(painter, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
        const QFont font = pathBarFont(option.font, 12);
        painter->setFont(font);
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // A row 300 wide leaves 300 - 35 - 13 = 252 for the text. positionWindow() relies on the
        // same inset to line the text up with the field's.
        const QRect textRect(row.left() + SuggestionsWindowController::textInset, row.top(),
            std::max(0, row.width() - SuggestionsWindowController::textInset - 13), row.height());
        const QString text
            = QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        painter->restore();
    }

private:
    SuggestionsWindowController* m_controller;
};

} // namespace

// The window has no parent, so nothing deletes it with the field; the controller that makes it
// must do so. Showing without activation and refusing focus keep the typing in the field.
SuggestionsWindow::SuggestionsWindow(QWidget* parentField)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
{
    Q_UNUSED(parentField);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(
        1, SuggestionsWindowController::verticalPadding, 1, SuggestionsWindowController::verticalPadding);
    m_list = new QListView(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setUniformItemSizes(true);
    // Without tracking, the list would emit `entered` only while a button is held, and hovering
    // would not select rows.
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroller stays on the right, also in right-to-left interfaces.
    m_list->setLayoutDirection(Qt::LeftToRight);
    m_list->viewport()->setAutoFillBackground(false);
    // The window's size is the rows' own; the list's usual minimum would stretch a short list.
    m_list->setMinimumSize(0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_list->setAutoFillBackground(false);
    layout->addWidget(m_list);
}

void SuggestionsWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel pen draws the right and bottom edges just outside the given rectangle, so it is
    // made one smaller to keep the frame inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

SuggestionsWindowController::SuggestionsWindowController(QLineEdit* parentTextField, QObject* parent)
    : QObject(parent)
    , selectionColor(QApplication::palette().color(QPalette::Highlight))
    , m_field(parentTextField)
    , m_window(new SuggestionsWindow(parentTextField))
    , m_model(new SuggestionsModel(this))
{
    QListView* list = m_window->listView();
    list->setModel(m_model);
    list->setItemDelegate(new SuggestionRowDelegate(this, list));
    connect(list, &QListView::entered, this, [this](const QModelIndex& index) { selectRow(index.row()); });
    connect(list, &QListView::clicked, this, [this](const QModelIndex& index) {
        selectRow(index.row());
        acceptSelectedRow();
    });
    // Stays installed for the controller's lifetime to catch the pointer leaving the rows. The
    // application-wide filter is separate and is there only while the pop-up is open.
    list->viewport()->installEventFilter(this);
}

SuggestionsWindowController::~SuggestionsWindowController()
{
    // Closing first takes the application filter away, and the viewport's filter goes before the
    // window, so eventFilter() isn't called for a list being destroyed. The model is a child of
    // this object and outlives the view.
    hideSuggestions();
    m_window->listView()->viewport()->removeEventFilter(this);
    delete m_window;
}

void SuggestionsWindowController::setDataSource(SuggestionsDataSource* source)
{
    // Otherwise the former source would go on triggering reloads for rows that are no longer
    // shown.
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = source;
    m_model->setSource(source);
    if (source)
        connect(source, &SuggestionsDataSource::suggestionsChanged, this,
            &SuggestionsWindowController::reloadRows);
    if (m_open)
        reloadRows();
}

bool SuggestionsWindowController::isVisible() const
{
    return m_open;
}

bool SuggestionsWindowController::showsRows() const
{
    // Open alone is not enough: with no rows the window is hidden while m_open stays true.
    return m_open && m_window->isVisible();
}

void SuggestionsWindowController::positionWindow(bool alignTop)
{
    if (!m_field || !m_field->window())
        return;
    m_alignTop = alignTop;
    const QPoint fieldTop = m_field->mapToGlobal(QPoint(0, 0));
    int x = fieldTop.x();
    const QString text = m_field->text();
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    // The caret's position minus the width of the text before it gives the text's start, even when
    // the field has scrolled. For "~/Doc" with the caret at 60 after 50 of text, and "~/" 14 wide,
    // the slash ends at 24; the window goes to 24 - 35 = -11 in the field, so the rows' text
    // starts at 24. Without a slash or the focus, the field's left edge is used.
    if (slash >= 0 && m_field->hasFocus()) {
        // Where the text up to the last "/" ends: the rows' text then starts where the next name goes.
        const QFontMetricsF metrics(m_field->font());
        const int cursor = m_field->cursorPosition();
        const qreal caretX = m_field->inputMethodQuery(Qt::ImCursorRectangle).toRectF().center().x();
        const qreal slashEnd = caretX - metrics.horizontalAdvance(text.left(cursor))
            + metrics.horizontalAdvance(text.left(slash + 1));
        x = m_field->mapToGlobal(QPoint(qRound(slashEnd) - textInset, 0)).x();
    }
    const int y = alignTop ? fieldTop.y() : fieldTop.y() + m_field->height();
    m_anchor = QPoint(x, y);
    // Still reaching the field's end from the new place.
    const int fieldEnd = m_field->mapToGlobal(QPoint(m_field->width(), 0)).x();
    // Only widens; reloadRows() sets the exact width once the new rows are known.
    if (m_window->width() < fieldEnd - x)
        m_window->resize(fieldEnd - x, m_window->height());
    if (alignTop)
        m_window->move(x, y - m_window->height());
    else
        m_window->move(x, y);
}

void SuggestionsWindowController::showSuggestions(bool alignTop)
{
    if (!m_field || !m_field->window())
        return;
    // Comes before reloadRows(), which places the window from the anchor and the side stored here.
    positionWindow(alignTop);
    if (m_open) {
        reloadRows();
        return;
    }
    // Must be set before reloadRows(), which otherwise returns without showing anything.
    m_open = true;
    if (QWindow* parentWindow = m_field->window()->windowHandle()) {
        // winId() forces the native window into being; before that windowHandle() can be null and
        // there would be nothing to tie to the field's window.
        m_window->winId();
        if (QWindow* own = m_window->windowHandle())
            own->setTransientParent(parentWindow);
    }
    qApp->installEventFilter(this);
    reloadRows();
}

void SuggestionsWindowController::hideSuggestions()
{
    // The check pairs each removal of the application filter with one installation and makes a
    // second call do nothing, as when a confirmation handler has already closed the pop-up.
    if (m_open) {
        m_open = false;
        qApp->removeEventFilter(this);
        m_selected.reset();
        m_window->hide();
    }
}

void SuggestionsWindowController::reloadRows()
{
    // A row number would point to a different suggestion in the new list, so the selection does
    // not survive a reload.
    m_selected.reset();
    m_model->reload();
    if (!m_open)
        return;
    const int count = m_dataSource ? m_dataSource->suggestionCount() : 0;
    if (count == 0) {
        // Open but showing nothing until rows come again.
        m_window->hide();
        return;
    }
    // As wide as the field from where the pop-up opens, wider when a suggestion needs it: names are
    // never cut.
    int width = qCeil(m_dataSource->maxLabelWidth()) + textInset + 13 + 12;
    if (m_field)
        width = std::max(width, m_field->mapToGlobal(QPoint(m_field->width(), 0)).x() - m_anchor.x());
    // Three rows give 6 + 60 + 6 = 72. Eight would give 172, which the default maximum cuts to
    // 160, and the list scrolls.
    const int rowsHeight = verticalPadding + rowHeight * count + verticalPadding;
    const int height = std::min(rowsHeight, qRound(maxWindowHeight));
    m_window->resize(width, height);
    QPoint topLeft = m_alignTop ? QPoint(m_anchor.x(), m_anchor.y() - height) : m_anchor;
    if (QScreen* screen = m_field ? m_field->screen() : nullptr) {
        const QRect area = screen->availableGeometry();
        // On a screen from 0 to 1920 a window 400 wide starts at 1520 at most. The inner max keeps
        // the upper bound from falling below the lower one, which std::clamp requires; a window
        // wider than the screen starts at its left edge.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.left() + area.width() - width)));
    }
    m_window->move(topLeft);
    m_window->listView()->scrollToTop();
    m_window->show();
    m_window->raise();
}

void SuggestionsWindowController::selectRow(std::optional<int> row)
{
    const int count = m_model->rowCount();
    // A row outside the list, such as the -1 of an invalid index, means no selection rather than
    // an error.
    if (row && (*row < 0 || *row >= count))
        row.reset();
    m_selected = row;
    QListView* list = m_window->listView();
    if (row) {
        const QModelIndex index = m_model->index(*row);
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        list->scrollTo(index);
    } else {
        list->selectionModel()->clear();
    }
    list->viewport()->update();
}

std::optional<Suggestion> SuggestionsWindowController::selectedSuggestion() const
{
    // Checked against the source's present count, as the rows may have changed since the row was
    // selected.
    if (!m_selected || !m_dataSource || *m_selected >= m_dataSource->suggestionCount())
        return std::nullopt;
    return m_dataSource->suggestionAt(*m_selected);
}

void SuggestionsWindowController::moveUp()
{
    const int count = m_model->rowCount();
    if (count == 0)
        return;
    // Up from no selection goes to the last row, and up from the first row back to none: with
    // three rows none, 2, 1, 0, none. moveDown() starts at 0 but stops at the last row.
    if (!m_selected) {
        selectRow(count - 1);
        m_window->listView()->scrollToBottom();
    } else {
        selectRow(*m_selected == 0 ? std::nullopt : std::optional<int>(*m_selected - 1));
    }
}

void SuggestionsWindowController::moveDown()
{
    const int count = m_model->rowCount();
    if (count == 0)
        return;
    if (!m_selected)
        selectRow(0);
    else if (*m_selected + 1 < count)
        selectRow(*m_selected + 1);
}

void SuggestionsWindowController::acceptSelectedRow()
{
    // Fetched before the handler runs, since the handler may change the field's text and thereby
    // the rows. Without a selection the handler is still called, with an empty value, so it must
    // accept one.
    const std::optional<Suggestion> suggestion = selectedSuggestion();
    if (confirmationHandler)
        confirmationHandler(suggestion);
    hideSuggestions();
}

bool SuggestionsWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Handled before the test for being open, because this event also comes through the viewport's
    // own filter. No branch here consumes an event.
    if (event->type() == QEvent::Leave && watched == m_window->listView()->viewport()) {
        selectRow(std::nullopt);
        return false;
    }
    if (!m_open)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // The application filter also sees presses sent to window objects that are not widgets;
        // the cast gives null for these, and they are ignored.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() == m_window)
            break;
        // A click in the field keeps the pop-up; anywhere else closes it and still reaches its target.
        if (!m_field || widget != m_field)
            hideSuggestions();
        break;
    }
    case QEvent::WindowDeactivate:
        if (m_field && watched == m_field->window())
            hideSuggestions();
        break;
    default:
        break;
    }
    return false;
}

QKeySequence completeShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Space);
}

SuggestionsTextFieldDelegate::SuggestionsTextFieldDelegate(QObject* parent)
    : QObject(parent)
    , selectionColor(QApplication::palette().color(QPalette::Highlight))
{ }

SuggestionsTextFieldDelegate::~SuggestionsTextFieldDelegate() = default;

void SuggestionsTextFieldDelegate::setSuggestionsDataSource(SuggestionsDataSource* source)
{
    m_dataSource = source;
    if (m_controller)
        m_controller->setDataSource(source);
}

void SuggestionsTextFieldDelegate::setTargetTextField(QLineEdit* field)
{
    if (m_field)
        m_field->removeEventFilter(this);
    m_field = field;
    if (field)
        field->installEventFilter(this);
}

void SuggestionsTextFieldDelegate::setConfirmationHandler(
    std::function<void(const std::optional<Suggestion>&)> handler)
{
    m_confirmationHandler = std::move(handler);
    if (m_controller)
        m_controller->confirmationHandler = m_confirmationHandler;
}

SuggestionsWindowController* SuggestionsTextFieldDelegate::configureController()
{
    // Source, handler and colour set earlier are handed over here. The source and handler setters
    // also update an existing controller, but the colour is copied only now, so it has to be set
    // before the first use.
    if (!m_controller && m_field) {
        m_controller = new SuggestionsWindowController(m_field, this);
        m_controller->setDataSource(m_dataSource);
        m_controller->confirmationHandler = m_confirmationHandler;
        m_controller->selectionColor = selectionColor;
    }
    return m_controller;
}

void SuggestionsTextFieldDelegate::controlTextDidChange()
{
    if (!m_field || !configureController())
        return;
    // The source gets the text before the pop-up opens, so rows known at once are there for the
    // first reload; later ones arrive through suggestionsChanged. An open pop-up is only moved
    // here, its rows following that signal.
    if (m_dataSource)
        m_dataSource->setInputString(m_field->text());
    if (m_field->text().isEmpty())
        m_controller->hideSuggestions();
    else if (m_controller->isVisible())
        m_controller->positionWindow(alignTop);
    else
        m_controller->showSuggestions(alignTop);
}

void SuggestionsTextFieldDelegate::controlTextDidEndEditing()
{
    if (m_controller)
        m_controller->hideSuggestions();
}

bool SuggestionsTextFieldDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || watched != m_field)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys with Ctrl, Alt or Meta belong to the field, except the shortcut that toggles the
    // pop-up. Shift is not tested, so Shift+Tab is treated like Tab below.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        if (QKeySequence(key->keyCombination()) == completeShortcut() && configureController()) {
            if (m_controller->isVisible())
                m_controller->hideSuggestions();
            else
                m_controller->showSuggestions(alignTop);
            return true;
        }
        return false;
    }
    switch (key->key()) {
    case Qt::Key_Up:
        if (configureController())
            m_controller->moveUp();
        // Up and Down are consumed once a controller exists, even if there is no row to move to.
        return m_controller != nullptr;
    case Qt::Key_Down:
        if (configureController())
            m_controller->moveDown();
        return m_controller != nullptr;
    case Qt::Key_Right:
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Taken from the field only when a row is visibly selected; otherwise Right still moves
        // the caret and Return reaches the field. Unlike a click, this does not close the pop-up,
        // which is left to the handler.
        if (m_controller && m_controller->showsRows()) {
            if (const std::optional<Suggestion> suggestion = m_controller->selectedSuggestion()) {
                if (m_confirmationHandler)
                    m_confirmationHandler(suggestion);
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}
