/*
 * Builds the widgets that settings tabs share: titled forms, notes, controls tied to a preference,
 * and rows reordered by dragging. A bound control takes its first value from a getter, stores user
 * changes through a setter, and listens with followSettings() for changes made elsewhere; its
 * signals are blocked during such a refresh, so the value is not written back. Bound controls keep
 * a reference to the Preferences object, which must outlive them. Reorderable rows only turn mouse
 * and drag events into calls on their ReorderableList, which decides what moves.
 */
#include "settings/SettingsBlocks.h"

#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "platform/ThemeIcons.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

QString settingsText(const char* text)
{
    return QCoreApplication::translate("Settings", text);
}

QPixmap squircleIcon(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The pixmap is sized in device pixels but drawn on in logical ones: size 32 at ratio 2 gives
    // 64 by 64 pixels, while the coordinates below still run to 32.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0.5, 0.5, size - 1.0, size - 1.0);
    QPainterPath shape;
    const qreal radius = size * 0.225;
    shape.addRoundedRect(square, radius, radius);
    painter.fillPath(shape, color);
    QLinearGradient sheen(square.topLeft(), square.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, 51));
    sheen.setColorAt(1, QColor(0, 0, 0, 26));
    painter.setCompositionMode(QPainter::CompositionMode_Overlay);
    painter.fillPath(shape, sheen);
    // The symbol drawn below has to cover the square, not blend with it as the sheen does.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The symbol's shape only, in white: theme icons come in their own colours.
    const int glyph = qRound(size * 0.65);
    const QIcon icon = ThemeIcons::icon(ThemeIcons::namesForSymbol(symbol));
    QPixmap shapeOnly = icon.pixmap(QSize(glyph, glyph), ratio);
    if (!shapeOnly.isNull()) {
        QPainter tint(&shapeOnly);
        // SourceIn keeps the alpha of what is already drawn and replaces its colour, so filling
        // the whole rectangle whitens just the symbol.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(shapeOnly.rect(), Qt::white);
        tint.end();
        // For size 32 the symbol is 21 wide (20.8 rounded), so it starts 5.5 from each edge.
        const qreal offset = (size - glyph) / 2.0;
        painter.drawPixmap(QPointF(offset, offset), shapeOnly);
    }
    return pixmap;
}

TitledSection::TitledSection(const QString& header, QWidget* parent)
    // A header is text, not a mnemonic: "Table & Archive View" keeps its ampersand.
    : QGroupBox(QString(header).replace(u'&', QStringLiteral("&&")), parent)
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setSpacing(6);
}

void TitledSection::addRow(QWidget* row)
{
    m_rows->addWidget(row);
}

SettingsForm::SettingsForm(QWidget* parent)
    : QScrollArea(parent)
{
    // The body takes the pane's width. With no horizontal scroll bar, a row that cannot shrink to
    // that width is cut off, so long texts have to wrap.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(this);
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(16, 12, 16, 12);
    m_content->setSpacing(12);
    // Comes after the body has its layout, as QScrollArea requires. The scroll area owns the body
    // from here on, and widget() returns it.
    setWidget(body);
}

TitledSection* SettingsForm::addSection(const QString& header)
{
    auto* section = new TitledSection(header, widget());
    m_content->addWidget(section);
    return section;
}

void SettingsForm::addWidget(QWidget* widget)
{
    m_content->addWidget(widget);
}

// Call it last: the stretch takes the spare height, and anything added afterwards would stand
// below it.
void SettingsForm::finish()
{
    m_content->addStretch(1);
}

QLabel* settingsNote(const QString& text, QWidget* parent)
{
    auto* note = new QLabel(text, parent);
    note->setWordWrap(true);
    note->setTextFormat(Qt::AutoText);
    note->setOpenExternalLinks(false);
    // A 10-point font becomes about 8.9 points (10 × 10.5 / 13 × 1.1). The floor of 7 also serves
    // a font sized in pixels, whose pointSizeF() is -1.
    QFont font = note->font();
    // 10.5 against the 13-point body text of the original proportions.
    font.setPointSizeF(std::max(7.0, font.pointSizeF() * 10.5 / 13.0 * 1.1));
    note->setFont(font);
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setContentsMargins(0, 0, 120, 0);
    note->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return note;
}

void followSettings(
    QObject* owner, Preferences& preferences, const QStringList& keys, std::function<void()> refresh)
{
    // Passing the owner as context ends the connection when it is destroyed, so the refresh may
    // use pointers to the owner and does not run after its end.
    QObject::connect(&preferences, &Preferences::settingChanged, owner,
        [keys, refresh = std::move(refresh)](const QString& key) {
            if (keys.contains(key))
                refresh();
        });
}

// Splits at the double asterisks, which makes the odd parts the bold ones: "a **b** c" gives "a ",
// "b" and " c", and only "b" gets bold tags. In "a ** b" the odd part is also the last, so its
// asterisks are put back. The parts are escaped one by one, which leaves the added tags intact.
QString settingsMarkup(const QString& text)
{
    QString html;
    const QStringList parts = text.split(QStringLiteral("**"));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // An odd part stands between two pairs of asterisks; a last unpaired one stays plain.
        const bool bold = i % 2 == 1 && i + 1 < parts.size();
        if (i % 2 == 1 && !bold)
            html += QStringLiteral("**");
        html += bold ? QStringLiteral("<b>%1</b>").arg(parts[i].toHtmlEscaped()) : parts[i].toHtmlEscaped();
    }
    return html;
}

ToggleRow::ToggleRow(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_box(new QCheckBox(this))
    , m_label(new QLabel(settingsMarkup(label), this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->setAlignment(Qt::AlignTop);
    // The box lines up with the label's first line.
    const int lineHeight = m_label->fontMetrics().height();
    const int boxHeight = m_box->sizeHint().height();
    auto* boxColumn = new QVBoxLayout;
    // With a 20-pixel line and a 16-pixel box, the box moves down by 2; a box taller than the line
    // stays at the top.
    boxColumn->setContentsMargins(0, std::max(0, (lineHeight - boxHeight) / 2), 0, 0);
    boxColumn->addWidget(m_box, 0, Qt::AlignTop);
    layout->addLayout(boxColumn);
    m_label->setTextFormat(Qt::RichText);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // Wrapped only when it is longer than the pane: a wrapping label asks for a guessed height.
    m_label->setWordWrap(m_label->sizeHint().width() > 480);
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_label->installEventFilter(this);
    layout->addWidget(m_label, 1);
    m_box->setAccessibleName(m_label->text());
    setFocusProxy(m_box);
}

bool ToggleRow::isChecked() const
{
    return m_box->isChecked();
}

void ToggleRow::setChecked(bool on)
{
    m_box->setChecked(on);
}

void ToggleRow::setSymbol(const QString& symbol)
{
    auto* icon = new QLabel(this);
    icon->setPixmap(ThemeIcons::icon(ThemeIcons::namesForSymbol(symbol)).pixmap(16, 16));
    // Index 1 lies between the box column (0) and the label. The cast holds because the
    // constructor installs a QHBoxLayout. Each call inserts one more icon.
    static_cast<QHBoxLayout*>(layout())->insertWidget(1, icon);
}

bool ToggleRow::eventFilter(QObject* watched, QEvent* event)
{
    // toggle() emits toggled just as a click on the box does, so a bound preference is stored too.
    // With the box disabled, the event goes on to the base class.
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease && m_box->isEnabled()) {
        m_box->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

ToggleRow* boundToggle(const QString& label, Preferences& preferences, const QString& key, BoolGetter get,
    BoolSetter set, QWidget* parent)
{
    return boundToggle(
        label, preferences, key, get, [&preferences, set](bool on) { (preferences.*set)(on); }, parent);
}

ToggleRow* boundToggle(const QString& label, Preferences& preferences, const QString& key, BoolGetter get,
    std::function<void(bool)> store, QWidget* parent)
{
    auto* toggle = new ToggleRow(label, parent);
    QCheckBox* box = toggle->box();
    // Set before the connection exists, so showing the stored value does not store it again.
    box->setChecked((preferences.*get)());
    QObject::connect(box, &QCheckBox::toggled, toggle, std::move(store));
    followSettings(toggle, preferences, {key}, [box, &preferences, get] {
        const QSignalBlocker quiet(box);
        box->setChecked((preferences.*get)());
    });
    return toggle;
}

QComboBox* boundChoice(const QList<std::pair<QString, qint64>>& choices, Preferences& preferences,
    const QString& key, IntGetter get, IntSetter set, QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    for (const auto& [title, value] : choices)
        picker->addItem(title, QVariant::fromValue(value));
    const auto show = [picker, &preferences, get] {
        const QSignalBlocker quiet(picker);
        // findData() answers -1 for a value not among the choices, which clears the selection.
        picker->setCurrentIndex(picker->findData(QVariant::fromValue((preferences.*get)())));
    };
    show();
    // activated fires only for a choice made by the user, so setting the index in code stores
    // nothing.
    QObject::connect(picker, &QComboBox::activated, picker,
        [picker, &preferences, set](int index) { (preferences.*set)(picker->itemData(index).toLongLong()); });
    followSettings(picker, preferences, {key}, show);
    return picker;
}

QSlider* boundSlider(double minimum, double maximum, int steps, Preferences& preferences, const QString& key,
    RealGetter get, RealSetter set, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, steps);
    // Needs steps above 0 and a maximum above the minimum, since both steps and the resulting step
    // are used as divisors.
    const double step = (maximum - minimum) / steps;
    // Rounds to the nearest position: over 0 to 2 in 4 steps, a stored 1.3 shows at position 3,
    // which stands for 1.5. The preference keeps its 1.3 until the slider is moved; without the
    // blocker, merely showing it would store 1.5.
    const auto show = [slider, &preferences, get, minimum, maximum, step] {
        const QSignalBlocker quiet(slider);
        const double value = std::clamp((preferences.*get)(), minimum, maximum);
        slider->setValue(int(std::lround((value - minimum) / step)));
    };
    show();
    QObject::connect(slider, &QSlider::valueChanged, slider,
        [&preferences, set, minimum, step](int position) { (preferences.*set)(minimum + position * step); });
    followSettings(slider, preferences, {key}, show);
    return slider;
}

void tintSliderWithTheme(QSlider* slider, Preferences& preferences)
{
    const auto apply = [slider, &preferences] {
        // Only the highlight is the slider's own: the ticks and groove follow the window's palette
        // when it changes.
        QPalette palette;
        if (paletteIndex(preferences.themeColorIndex()) != 17)
            palette.setColor(QPalette::Highlight, themeColor());
        // The palette is built anew each time, so when no highlight is set the slider drops an
        // earlier tint and inherits its colours again.
        slider->setPalette(palette);
    };
    apply();
    followSettings(slider, preferences, {QStringLiteral("themeColorIndex")}, apply);
}

QWidget* sliderRow(const QString& label, const QString& low, QSlider* slider, const QString& high,
    Preferences& preferences, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto grey = [row](const QString& text) {
        auto* greyLabel = new QLabel(text, row);
        greyLabel->setForegroundRole(QPalette::PlaceholderText);
        return greyLabel;
    };
    // The title reads as the other rows' titles do; only the ends' words are secondary.
    auto* title = new QLabel(label, row);
    title->setObjectName(QStringLiteral("sliderTitle"));
    title->setBuddy(slider);
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addWidget(grey(low));
    // Whatever parent the slider was made with, the row owns it from here on.
    slider->setParent(row);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setFixedWidth(220);
    tintSliderWithTheme(slider, preferences);
    layout->addWidget(slider);
    layout->addWidget(grey(high));
    return row;
}

QWidget* spacingSliderRow(const QString& label, QSlider* slider, Preferences& preferences, QWidget* parent)
{
    return sliderRow(label, settingsText("Compact "), slider, settingsText(" Loose"), preferences, parent);
}

QWidget* labelledRow(const QString& label, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(label, row);
    title->setBuddy(control);
    layout->addWidget(title);
    layout->addStretch(1);
    control->setParent(row);
    layout->addWidget(control);
    return row;
}

// Handles no mouse events of its own: they pass up to the row, which starts the drag.
DragHandle::DragHandle(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::OpenHandCursor);
    setToolTip(settingsText("Drag to reorder"));
}

void DragHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.35f);
    painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
    // At the hinted size of 18 by 18, the lines run from x 3 to 15 at heights 4.5, 9 and 13.5.
    const qreal middle = height() / 2.0;
    for (int line = -1; line <= 1; ++line)
        painter.drawLine(QPointF(3, middle + line * 4.5), QPointF(width() - 3, middle + line * 4.5));
}

ReorderablePage makeReorderablePage(QWidget* page, const QString& note)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(page);
    layout->addWidget(form);
    TitledSection* list = form->addSection(QString());
    auto* rows = new QWidget(list);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    // Without gaps the pointer passes straight from one row into the next during a drag.
    rowsLayout->setSpacing(0);
    list->add(rows);
    list->add(settingsNote(note, list));
    return {form, rowsLayout};
}

ReorderableRow::ReorderableRow(ReorderableList& list, const QString& id, QWidget* parent)
    : QWidget(parent)
    , m_list(list)
    , m_id(id)
    , m_handle(new DragHandle(this))
{
    setAcceptDrops(true);
}

void ReorderableRow::setDragged(bool dragged)
{
    if (m_dragged == dragged)
        return;
    m_dragged = dragged;
    update();
}

void ReorderableRow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_dragged)
        return;
    QPainter painter(this);
    QColor wash = palette().color(QPalette::Window);
    wash.setAlphaF(0.6f);
    painter.fillRect(rect(), wash);
}

void ReorderableRow::mousePressEvent(QMouseEvent* event)
{
    // geometry() is in the coordinates of the handle's parent, so the test holds only while the
    // handle is a direct child of this row. A press elsewhere clears the flag.
    m_pressedOnHandle
        = event->button() == Qt::LeftButton && m_handle->geometry().contains(event->position().toPoint());
    m_pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void ReorderableRow::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both axes: with a start distance of 10, a move by (6, 3) does
    // nothing yet and one by (6, 4) starts the drag.
    if (!m_pressedOnHandle || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_pressedOnHandle = false;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(m_id);
    drag->setMimeData(data);
    // Taken before dragStarted(), so the picture shows the row as it was before the list reacts.
    drag->setPixmap(grab());
    drag->setHotSpot(m_pressAt);
    // The row may be gone when the drag returns: only the list is used afterwards.
    ReorderableList& list = m_list;
    list.dragStarted(m_id);
    // Blocks until the drag ends while events are still delivered, so dragEnteredRow() and
    // droppedOnRow() come between dragStarted() and dragEnded().
    drag->exec(Qt::MoveAction);
    // Dropped anywhere or nowhere: the row is no longer being dragged.
    list.dragEnded();
}

void ReorderableRow::dragEnterEvent(QDragEnterEvent* event)
{
    // The text is only tested for being there. The list is given the id of the row entered and has
    // to know the dragged one from dragStarted().
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_list.dragEnteredRow(m_id);
}

void ReorderableRow::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ReorderableRow::dropEvent(QDropEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The list has already heard of the rows entered on the way, so the drop passes on neither a
    // position nor an id.
    m_list.droppedOnRow();
}
