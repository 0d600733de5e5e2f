#include "views/menus/ContextToolbar.h"

#include "model/operations/TrashState.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/States.h"
#include "model/utilities/Localization.h"
#include "platform/DispatchQueue.h"
#include "platform/Pasteboard.h"
#include "platform/ThemeIcons.h"
#include "views/menus/CommandRouter.h"
#include "views/menus/SourceControlMenu.h"
#include "views/menus/ValidatingMenu.h"
#include "views/operations/DeleteConfirmation.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

namespace {

constexpr int barHeight = 36;

// Pictures of the bar's buttons by the key of their inputs (symbol, size, chevron, appearance): made
// once, whatever the number of bars and rebuilds.
QHash<QString, QIcon>& buttonImages()
{
    static QHash<QString, QIcon> images;
    return images;
}

QIcon composedIcon(const QString& symbol, int side, bool chevron)
{
    const QIcon icon = ThemeIcons::icon(ThemeIcons::namesForSymbol(symbol));
    if (!chevron)
        return icon;
    // The chevron sits 3 points right of the symbol, both centred vertically.
    const int chevronSide = int(side * 0.6);
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap composed(QSize(side + 3 + chevronSide, side) * ratio);
    composed.setDevicePixelRatio(ratio);
    composed.fill(Qt::transparent);
    QPainter painter(&composed);
    painter.drawPixmap(0, 0, icon.pixmap(side, side));
    const QIcon down = ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("chevron.down")));
    painter.drawPixmap(side + 3, (side - chevronSide) / 2, down.pixmap(chevronSide, chevronSide));
    painter.end();
    // Drawn again in the text colour of the palette it is painted on.
    return ThemeIcons::symbolic(QIcon(composed));
}

} // namespace

NonFocusableButton::NonFocusableButton(QWidget* parent)
    : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A right click is the bar's: its context menu opens over the buttons as well.
    setContextMenuPolicy(Qt::NoContextMenu);
}

void NonFocusableButton::setSymbolPointSize(double size)
{
    if (size == m_symbolPointSize)
        return;
    m_symbolPointSize = size;
    updateGeometry();
}

void NonFocusableButton::setPadding(double padding)
{
    if (padding == m_padding)
        return;
    m_padding = padding;
    updateGeometry();
}

void NonFocusableButton::setExtraWidth(double width)
{
    if (width == m_extraWidth)
        return;
    m_extraWidth = width;
    updateGeometry();
}

QSize NonFocusableButton::sizeHint() const
{
    const double side = m_symbolPointSize + m_padding;
    return {int(std::ceil(side + m_extraWidth)), int(std::ceil(side))};
}

void NonFocusableButton::setSymbol(const QString& symbol, bool chevron)
{
    const int side = int(m_symbolPointSize);
    const QString key = symbol + u'|' + (chevron ? u'1' : u'0') + u'|' + QString::number(side) + u'|'
        + (isDarkAppearance() ? QStringLiteral("dark") : QStringLiteral("light"));
    if (key == m_imageKey)
        return;
    auto found = buttonImages().constFind(key);
    if (found == buttonImages().constEnd())
        found = buttonImages().insert(key, composedIcon(symbol, side, chevron));
    if (found->isNull())
        return;
    m_imageKey = key;
    setIcon(*found);
    setIconSize(chevron ? QSize(side + 3 + int(side * 0.6), side) : QSize(side, side));
    setExtraWidth(chevron ? std::max(0.0, iconSize().width() - m_symbolPointSize) : 1.0);
}

ResponderChainButton::ResponderChainButton(Command command, QWidget* parent)
    : NonFocusableButton(parent)
    , m_command(command)
{
    setPadding(10.0);
    connect(this, &QToolButton::clicked, this, [this] { send(); });
}

bool ResponderChainButton::send()
{
    // The file view the user worked in, even while the keyboard is in the sidebar: the buttons never
    // take the focus. Sent only when it validates there.
    return CommandRouter::sendAction(m_command, {}, CommandRouter::fileCommandStart(window()));
}

ToolbarMenuButton::ToolbarMenuButton(std::function<QMenu*(QWidget* parent)> menuBuilder, QWidget* parent)
    : NonFocusableButton(parent)
    , m_menuBuilder(std::move(menuBuilder))
{
    setPadding(16.0);
    connect(this, &QToolButton::clicked, this, [this] { showMenu(); });
}

QMenu* ToolbarMenuButton::showMenu()
{
    if (!m_menuBuilder)
        return nullptr;
    QMenu* menu = m_menuBuilder(this);
    if (!menu)
        return nullptr;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_open = menu;
    menu->popup(mapToGlobal(QPoint(0, height() + 4)));
    return menu;
}

DiagonalStripeBackground::DiagonalStripeBackground(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DiagonalStripeBackground::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.1);
    painter.setPen(QPen(line, 1.0));
    QPainterPath path;
    for (int t = -w; t < w + h; t += 7) {
        path.moveTo(0, t);
        path.lineTo(w, t - w);
    }
    painter.drawPath(path);
}

ContextToolbar::ContextToolbar(States* states, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
{
    setObjectName(QStringLiteral("contextToolbar"));
    setFixedHeight(barHeight);
    m_hatch = new DiagonalStripeBackground(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(7);
    m_leading = new QWidget(this);
    m_leadingLayout = new QHBoxLayout(m_leading);
    m_leadingLayout->setContentsMargins(0, 0, 0, 0);
    m_leadingLayout->setSpacing(7);
    m_trailing = new QWidget(this);
    m_trailingLayout = new QHBoxLayout(m_trailing);
    m_trailingLayout->setContentsMargins(0, 0, 0, 0);
    m_trailingLayout->setSpacing(7);
    row->addWidget(m_leading);
    row->addStretch(1);
    row->addWidget(m_trailing);
    // The parts settle in over a quarter of a second when what they offer changes.
    const auto makeAnimation = [this](QWidget* part) {
        auto* effect = new QGraphicsOpacityEffect(part);
        effect->setEnabled(false);
        part->setGraphicsEffect(effect);
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(250);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(0.35);
        animation->setEndValue(1.0);
        connect(animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
        connect(animation, &QVariantAnimation::finished, effect, [effect] { effect->setEnabled(false); });
        connect(
            animation, &QVariantAnimation::stateChanged, effect, [effect](QAbstractAnimation::State state) {
                effect->setEnabled(state == QAbstractAnimation::Running);
            });
        return animation;
    };
    m_leadingAnimation = makeAnimation(m_leading);
    m_trailingAnimation = makeAnimation(m_trailing);

    const auto queueRefresh = [this] {
        // Many fields change in one turn: the bar is rebuilt once after them.
        if (std::exchange(m_refreshQueued, true))
            return;
        QTimer::singleShot(0, this, [this] {
            if (std::exchange(m_refreshQueued, false))
                refresh();
        });
    };
    if (states) {
        connect(states, &States::changed, this, queueRefresh);
        connect(states, &States::inGitWorkTreeChanged, this, queueRefresh);
    }
    connect(&Pasteboard::general(), &Pasteboard::changed, this, queueRefresh);
    connect(&TrashState::shared(), &TrashState::changed, this, queueRefresh);
    qApp->installEventFilter(this);
    refresh();
    // A bar that is not drawn soon (hidden, say) reads the clipboard all the same.
    QTimer::singleShot(2000, this, &ContextToolbar::readClipboard);
}

void ContextToolbar::readClipboard()
{
    if (std::exchange(m_clipboardRead, true))
        return;
    refresh();
}

ContextToolbar::~ContextToolbar()
{
    qApp->removeEventFilter(this);
}

void ContextToolbar::setOptPressed(bool pressed)
{
    if (pressed == m_optPressed)
        return;
    m_optPressed = pressed;
    refresh();
}

QWidget* ContextToolbar::sendStart() const
{
    return CommandRouter::fileCommandStart(window());
}

QWidget* ContextToolbar::makeItem(const ToolbarItem& item, QWidget* parent)
{
    switch (item.kind) {
    case ToolbarItemKind::emptyTrash: {
        auto* empty = new QPushButton(item.tooltip, parent);
        empty->setFocusPolicy(Qt::NoFocus);
        QFont font = empty->font();
        font.setPointSizeF(font.pointSizeF() * 11.5 / 13.0);
        font.setWeight(QFont::Medium);
        empty->setFont(font);
        empty->setEnabled(item.enabled);
        connect(empty, &QPushButton::clicked, this, &ContextToolbar::emptyTrash);
        return empty;
    }
    case ToolbarItemKind::sourceControlMenu:
    case ToolbarItemKind::actionsMenu: {
        const bool git = item.kind == ToolbarItemKind::sourceControlMenu;
        auto* button = new ToolbarMenuButton(
            [this, git](QWidget* owner) -> QMenu* {
                if (!git)
                    return makeCustomActionsMenu(sendStart(), owner);
                // The bar's own tab takes the git commands, wherever the keyboard is.
                auto* menu = new ValidatingMenu(QString(), owner);
                menu->setResponderStart(this);
                fillSourceControlMenu(*menu);
                return menu;
            },
            parent);
        button->setSymbol(item.symbol, true);
        button->setToolTip(item.tooltip);
        return button;
    }
    case ToolbarItemKind::button:
        break;
    }
    auto* button = new ResponderChainButton(item.command, parent);
    button->setSymbol(item.symbol);
    button->setToolTip(item.tooltip);
    return button;
}

void ContextToolbar::rebuild(QWidget* part, QHBoxLayout* layout, const QList<ToolbarItem>& items,
    QList<QString>& shownIds, QVariantAnimation* animation)
{
    QList<QString> ids;
    for (const ToolbarItem& item : items)
        ids.append(item.id() + (item.enabled ? QString() : QStringLiteral("|off")) + u'|' + item.tooltip);
    if (ids == shownIds)
        return;
    shownIds = ids;
    for (auto it = m_buttons.begin(); it != m_buttons.end();) {
        if (it.value()->parentWidget() == part || it.value()->parentWidget()->parentWidget() == part)
            it = m_buttons.erase(it);
        else
            ++it;
    }
    while (QLayoutItem* child = layout->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    QString group;
    QHBoxLayout* groupLayout = nullptr;
    for (const ToolbarItem& item : items) {
        if (item.group.isEmpty() || item.group != group) {
            group = item.group;
            groupLayout = nullptr;
            if (!group.isEmpty()) {
                auto* box = new QWidget(part);
                box->setObjectName(group);
                groupLayout = new QHBoxLayout(box);
                groupLayout->setContentsMargins(0, 0, 0, 0);
                groupLayout->setSpacing(1);
                layout->addWidget(box);
            }
        }
        QWidget* holder = groupLayout ? groupLayout->parentWidget() : part;
        QWidget* made = makeItem(item, holder);
        made->setObjectName(item.id());
        if (groupLayout)
            groupLayout->addWidget(made);
        else
            layout->addWidget(made);
        if (auto* button = qobject_cast<QAbstractButton*>(made))
            m_buttons.insert(item.id(), button);
    }
    // Shown, and so laid out, now: a child added to a shown bar is otherwise shown on a later turn,
    // which may come after the window's next paint, and the bar is drawn empty for a frame.
    if (part->isVisible()) {
        for (QWidget* child : part->findChildren<QWidget*>()) {
            if (child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
        }
    }
    // Only the key window's bar moves; others change at once.
    if (!m_heldStill && window() && window()->isActiveWindow() && isVisible()) {
        ++m_fadesStarted;
        animation->start();
    }
}

void ContextToolbar::holdStill(bool held)
{
    if (!held && m_heldStill)
        refresh();
    m_heldStill = held;
}

void ContextToolbar::refresh()
{
    if (!m_states)
        return;
    // Until the bar is first drawn nothing is pasteable: reading the clipboard asks its owner and
    // loads every image plugin, on the thread that draws the window's first frame.
    const bool pasteable = m_clipboardRead && Pasteboard::general().hasFileURL();
    const ToolbarFacts facts = ToolbarFacts::of(*m_states, pasteable, m_optPressed);
    rebuild(m_leading, m_leadingLayout, leadingToolbarItems(facts), m_leadingIds, m_leadingAnimation);
    rebuild(m_trailing, m_trailingLayout, trailingToolbarItems(facts), m_trailingIds, m_trailingAnimation);
    m_hatch->setVisible(!toolbarHasContent(facts));
    m_hatch->setGeometry(rect());
}

QStringList ContextToolbar::shownItems() const
{
    QStringList shown;
    for (const QList<QString>* ids : {&m_leadingIds, &m_trailingIds}) {
        for (const QString& id : *ids)
            shown.append(id.section(u'|', 0, 0));
    }
    return shown;
}

bool ContextToolbar::showsHatch() const
{
    return !m_hatch->isHidden();
}

QAbstractButton* ContextToolbar::buttonFor(const QString& id) const
{
    return m_buttons.value(id);
}

QMenu* ContextToolbar::makeBarMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QAction* hide
        = menu->addAction(localizedString("Hide Action Toolbar", QStringLiteral("Hide Action Toolbar")));
    hide->setObjectName(QStringLiteral("hideActionToolbar"));
    const QPointer<States> states = m_states;
    connect(hide, &QAction::triggered, menu, [states] {
        // Stored: new windows keep the bar hidden until the View menu shows it again.
        if (states)
            states->showActionToolbar.setValue(false);
    });
    return menu;
}

void ContextToolbar::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeBarMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void ContextToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_hatch->setGeometry(rect());
}

bool ContextToolbar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::UpdateRequest:
    case QEvent::Show:
        // The window is about to paint what changed, or its first frame (which no update request
        // brings): the bar shows it in the same frame.
        if (m_refreshQueued && watched == window()) {
            m_refreshQueued = false;
            refresh();
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (key->key() == Qt::Key_Alt && widget && widget->window() == window())
            setOptPressed(event->type() == QEvent::KeyPress);
        break;
    }
    case QEvent::Hide:
        // A menu that closes may have taken the Alt release.
        if (qobject_cast<QMenu*>(watched))
            setOptPressed(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
        break;
    case QEvent::WindowActivate:
        // Asking the window system is a round trip: the repaint that activation brings goes first.
        if (watched == window()) {
            DispatchQueue::main().asyncBehindPaints([bar = QPointer<ContextToolbar>(this)] {
                if (bar)
                    bar->setOptPressed(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
            });
        }
        break;
    case QEvent::Paint:
        // Read once the frame with the bar is out, and once Qt's image plugins, which a look at the
        // clipboard's formats loads, are loaded off this thread. Their load starts after the frame
        // too: it holds the loader's lock, which the drawing may wait for.
        if (watched == this && !m_clipboardRead)
            QTimer::singleShot(
                0, this, [this] { ThemeIcons::whenImagePluginsLoaded(this, [this] { readClipboard(); }); });
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ContextToolbar::emptyTrash()
{
    emptyTrashAfterAsking(window(), m_states);
}
