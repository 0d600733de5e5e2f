/*
 * Runs the clickable path row: it turns a location into components, paints them, and turns clicks,
 * keys and menus into navigation, clipboard and preference actions. Work that may block, such as
 * building levels, testing for subfolders or listing a chevron menu, runs on the global queue and
 * answers on the main queue. Such an answer is dropped if the control is gone or the matching
 * generation counter has moved on, so a counter must be raised whenever a newer request replaces
 * an older one. Presses and context menus leave their target in m_targetUrl, which the release
 * handler and the menu actions read later.
 */
#include "views/pathbar/MyPathControl.h"

#include "model/utilities/NameCollation.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DeviceFolders.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/FolderChoices.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/dirs/LinkTargetProbes.h"
#include "model/dirs/PathResolution.h"
#include "model/dirs/SystemHelpers.h"
#include "model/operations/FavoriteLinks.h"
#include "model/operations/FolderPaste.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/UrlHelpers.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "platform/ThemeIcons.h"
#include "views/common/ViewHelpers.h"
#include "views/menus/OpenWithMenu.h"
#include "views/pathbar/PathBarTextField.h"
#include "views/pathbar/PathController.h"
#include "views/sidebar/SidebarMenus.h"

#include <QApplication>
#include <QCollator>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace {

const QString controlDeviceScheme = QStringLiteral("idevice");

bool isDeviceURL(const QUrl& url)
{
    return url.scheme() == controlDeviceScheme;
}

// Without a window state or a current folder the URL is empty, which isDeviceURL reads as not a
// device.
QUrl windowFolderURL(const States* global)
{
    if (!global || !global->currDir())
        return {};
    return global->currDir()->destinationUrl;
}

QIcon menuIcon(const char* symbol)
{
    return ThemeIcons::icon(ThemeIcons::namesForSymbol(QString::fromLatin1(symbol)));
}

struct ChevronEntry
{
    QString title;
    QUrl url;
    QIcon icon;
};

// The chevron menu's entries: the subfolders and archives of the folder, in file-name order. Blocks on
// the folder (behind the volume probe) or the device: not on the GUI thread.
std::vector<ChevronEntry> chevronEntries(const QUrl& url)
{
    std::vector<ChevronEntry> entries;
    // Device children keep the order in which deviceFolderListing yields them; the sort below
    // applies to disk folders only.
    if (isDeviceURL(url)) {
        const QIcon folder = ThemeIcons::icon({QStringLiteral("folder")});
        for (const auto& [name, child] : deviceFolderListing(url))
            entries.push_back({name, child, folder});
        return entries;
    }
    const QString folder = urlPath(url);
    const std::optional<std::vector<FolderChoice>> choices = listFolderChoices(folder);
    // An unreadable folder and a folder with nothing to offer look the same to the caller: no
    // entries.
    if (!choices)
        return entries;
    // Each name's collation key is made once, not at every comparison, and carries the index of
    // its choice. The stable sort keeps names with equal keys in listing order.
    std::vector<std::pair<QByteArray, size_t>> keys;
    keys.reserve(choices->size());
    for (size_t i = 0; i < choices->size(); ++i)
        keys.emplace_back(NameCollation::sortKey((*choices)[i].name), i);
    std::stable_sort(
        keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The root already ends in a slash, so "usr" becomes "/usr" there and not "//usr".
    const QString prefix = folder == u"/" ? folder : folder + QLatin1Char('/');
    for (const auto& key : keys) {
        const FolderChoice& choice = (*choices)[key.second];
        const QString path = prefix + choice.name;
        entries.push_back({choice.name, localFileURL(path), ThemeIcons::icon(pathComponentIconNames(path))});
    }
    return entries;
}

} // namespace

// What the context menu depends on, gathered before it is built so that buildContextMenu need not
// ask the disk whether the target is a folder. The target is absent when the click hit no
// component or one without a location.
struct MyPathControl::MenuFacts
{
    std::optional<QUrl> target;
    bool currentIsDevice = false;
    bool isFolder = false;
};

MyPathControl::MyPathControl(States* global, PathController* controller, QWidget* parent)
    : QWidget(parent)
    , m_global(global)
    , m_controller(controller)
    , m_lastFolderMonitor(new FolderMonitor2(this))
{
    // The serial has to be raised before the refresh: otherwise takeListedAnswer could accept the
    // listing that predates the change, and the chevron would keep its old state.
    connect(m_lastFolderMonitor, &FolderMonitor2::folderDidChangeChanged, this, [this] {
        // A read begun before the change no longer tells.
        if (m_global)
            m_watchedFromRead = m_global->listedFolderChildren().serial;
        refreshHasSubDirs();
    });
    if (global) {
        // Listings matter here only while one is awaited. If it ends without settling the
        // question, refreshHasSubDirs falls back to a test of its own.
        connect(global, &States::listedFolderChildrenChanged, this, [this] {
            if (m_awaitsListing && !takeListedAnswer())
                refreshHasSubDirs();
        });
    }
    // The keyboard reaches it by Tab only: a click navigates or opens the typed field as before.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setAcceptDrops(true);
}

MyPathControl::~MyPathControl()
{
    if (m_openMenu)
        m_openMenu->close();
}

QFont MyPathControl::componentFont() const
{
    return pathBarFont(font(), 11);
}

QSize MyPathControl::sizeHint() const
{
    return {200, 26};
}

QSize MyPathControl::minimumSizeHint() const
{
    return {40, 26};
}

void MyPathControl::updatePath(const std::optional<QUrl>& url)
{
    // m_builtURL is the location last asked for, set before its build has finished, so repeated
    // calls for one location start a single build.
    if (m_builtURL == url)
        return;
    // Raised ahead of every branch below, so that a build still running for the previous location
    // is dropped even when the row is cleared or filled from prepared levels.
    const quint64 generation = ++m_buildGeneration;
    m_builtURL = url;
    if (!url) {
        m_cell.setComponents({});
        update();
        emit componentsInstalled();
        return;
    }
    // A window opening on a location finds its levels built ahead, and shows them from its first frame.
    if (std::optional<QList<PathComp>> prepared = takePreparedPathComps(*url)) {
        installComponents(*prepared);
        return;
    }
    QPointer<MyPathControl> self(this);
    DispatchQueue::global().async([self, generation, url = *url] {
        const QList<PathComp> comps = buildPathComps(url);
        DispatchQueue::main().async([self, generation, comps] {
            if (self && self->m_buildGeneration == generation)
                self->installComponents(comps);
        });
    });
}

void MyPathControl::installComponents(const QList<PathComp>& comps)
{
    // New cells are made for each installation, so sizes are measured afresh and no highlight
    // carries over.
    std::vector<std::unique_ptr<MyPathComponentCell>> cells;
    cells.reserve(comps.size());
    for (const PathComp& comp : comps)
        cells.push_back(std::make_unique<MyPathComponentCell>(comp.url, comp.title, comp.icon));
    // Known ahead, the chevron is drawn right from the first frame, and checked again.
    if (!comps.isEmpty())
        cells.back()->hasSubDirs = comps.last().hasSubDirs;
    m_cell.setComponents(std::move(cells));
    // The keyboard frame starts on the folder itself, the last level. An empty row gives -1, which
    // painting and the menu key treat as no framed component.
    m_focusedComponent = int(m_cell.components().size()) - 1;
    // Must follow setComponents, since it watches whichever component is last now.
    watchLastFolder();
    // On the next turn: a window opening on the folder has begun its read by then, whose answer the
    // test then waits for instead of reading the folder beside it.
    QPointer<MyPathControl> self(this);
    const quint64 generation = m_buildGeneration;
    DispatchQueue::main().async([self, generation] {
        if (self && self->m_buildGeneration == generation)
            self->refreshHasSubDirs();
    });
    // Laid out at once, so that clicks and the listeners of componentsInstalled find rectangles
    // before the first paint.
    layoutRow();
    update();
    emit componentsInstalled();
}

void MyPathControl::watchLastFolder()
{
    // The old watch ends before anything else. The monitor stays without a URL when there is
    // nothing on disk to watch: an empty row, a device folder or a level without a location.
    m_lastFolderMonitor->unregister(true);
    m_lastFolderMonitor->url.reset();
    const MyPathComponentCell* last = m_cell.lastComponent();
    if (!last || isDeviceURL(last->url()) || last->url().isEmpty())
        return;
    m_lastFolderMonitor->url = fileURL(urlPath(last->url()), true);
    m_lastFolderMonitor->registerMonitor(m_global ? static_cast<QObject*>(m_global.data()) : this);
    // Marks which listings are too old to trust for the folder now watched. If the serial stands
    // at 7, takeListedAnswer accepts 8 and above.
    m_watchedFromRead = m_global ? m_global->listedFolderChildren().serial : 0;
}

// Tries to answer the subfolder question from the listing the window makes anyway. True means that
// the listing has settled it or will once it ends, so the caller starts no test; false means the
// folder must be tested.
bool MyPathControl::takeListedAnswer()
{
    m_awaitsListing = false;
    MyPathComponentCell* last = m_cell.lastComponent();
    if (!m_global || !last)
        return false;
    // Only a read begun after the folder was watched: a change since comes as a notice.
    const States::ListedFolderChildren& listed = m_global->listedFolderChildren();
    // Trailing slashes are stripped on both sides, so "/home/a/" and "/home/a" count as the same
    // folder.
    if (listed.serial <= m_watchedFromRead
        || listed.folder.adjusted(QUrl::StripTrailingSlash) != last->url().adjusted(QUrl::StripTrailingSlash))
        return false;
    // The read is still running: the flag makes the listing signal come back here when there is
    // more to know.
    if (!listed.ended) {
        m_awaitsListing = true;
        return true;
    }
    // Only a listing that holds children is taken as an answer. A finished one without any returns
    // false, and pathLevelHasSubDirs decides.
    if (!listed.holdsChildren)
        return false;
    // Drops a test that is still running, whose answer could otherwise overwrite this one.
    ++m_subDirTestGeneration;
    if (last->hasSubDirs != listed.holdsChildren) {
        last->hasSubDirs = listed.holdsChildren;
        update();
    }
    emit subfolderTestAnswered();
    return true;
}

// Settles whether the last component gets a chevron, from the window's listing if possible and
// otherwise by a test off the GUI thread. Until an answer arrives the component keeps the state it
// had.
void MyPathControl::refreshHasSubDirs()
{
    MyPathComponentCell* last = m_cell.lastComponent();
    if (!last || last->url().isEmpty())
        return;
    if (takeListedAnswer())
        return;
    const QUrl url = last->url();
    const quint64 generation = ++m_subDirTestGeneration;
    QPointer<MyPathControl> self(this);
    DispatchQueue::global().async([self, url, generation] {
        const bool has = pathLevelHasSubDirs(url);
        DispatchQueue::main().async([self, url, has, generation] {
            if (!self || self->m_subDirTestGeneration != generation)
                return;
            // The generation alone is not enough: installing a new row does not raise it until the
            // refresh on the next turn. In between, an answer for the old folder could reach the
            // new last component, so the URLs are compared as well.
            MyPathComponentCell* current = self->m_cell.lastComponent();
            if (!current || current->url() != url)
                return;
            current->hasSubDirs = has;
            self->update();
            emit self->subfolderTestAnswered();
        });
    });
}

void MyPathControl::layoutRow()
{
    // A hidden control has an empty visible region. The empty rectangle passed on then makes the
    // layout use the whole control.
    const QRegion visible = visibleRegion();
    m_cell.layout(QRectF(rect()), visible.isEmpty() ? QRectF() : QRectF(visible.boundingRect()),
        isRightToLeft(), QFontMetricsF(componentFont()));
}

PathDrawStyle MyPathControl::drawStyle() const
{
    PathDrawStyle style;
    style.font = componentFont();
    style.textColor = palette().color(QPalette::WindowText);
    // An index outside the palette falls back to the last colour: with 10 colours, both -1 and 12
    // give index 9.
    qint64 index = Preferences::shared().themeColorIndex();
    if (index < 0 || index >= static_cast<qint64>(paletteColors().size()))
        index = static_cast<qint64>(paletteColors().size()) - 1;
    QColor highlight = paletteColors()[static_cast<size_t>(index)].current();
    // The theme colour's own alpha is scaled, not replaced: 1.0 becomes 0.2 and 0.5 becomes 0.1.
    highlight.setAlphaF(highlight.alphaF() * 0.2f);
    style.highlightColor = highlight;
    style.chevron = chevronImage(style.textColor, isRightToLeft(), devicePixelRatioF());
    style.rightToLeft = isRightToLeft();
    return style;
}

void MyPathControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The row is laid out at every paint, so the rectangles used for hit-testing follow the
    // current size, direction and visible region.
    layoutRow();
    m_cell.draw(painter, QRectF(rect()), drawStyle());
    const auto& components = m_cell.components();
    // The index is checked because the row may have become shorter or empty since it was set. A
    // component cut off at the edge gets its frame around the part inside the control.
    if (hasFocus() && m_focusedComponent >= 0 && m_focusedComponent < int(components.size())) {
        const QRectF drawn = m_cell.drawnRects().value(components[size_t(m_focusedComponent)].get());
        const QRect frame = drawn.toAlignedRect().adjusted(0, 2, 0, -2).intersected(rect());
        if (!frame.isEmpty())
            drawFocusFrame(painter, this, frame);
    }
}

void MyPathControl::focusInEvent(QFocusEvent* event)
{
    const int count = int(m_cell.components().size());
    // Puts a stale index back on the last component, or on -1 when the row is empty.
    if (m_focusedComponent < 0 || m_focusedComponent >= count)
        m_focusedComponent = count - 1;
    update();
    QWidget::focusInEvent(event);
}

void MyPathControl::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void MyPathControl::keyPressEvent(QKeyEvent* event)
{
    const auto& components = m_cell.components();
    const int count = int(components.size());
    // The keypad flag is ignored so that keypad arrows and Enter work like the main keys. Other
    // modifiers leave the key to QWidget, as does an empty row.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (count == 0 || modifiers != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The row holds at least one component here, so the clamp has a valid range even if the stored
    // index is stale.
    const int current = std::clamp(m_focusedComponent, 0, count - 1);
    // The arrows go the way the components stand: towards the root is leftwards unless right to left.
    const int towardsRoot = isRightToLeft() ? Qt::Key_Right : Qt::Key_Left;
    int next = current;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // The ends do not wrap. With three components, left to right, Right moves 0 to 1 to 2 and
        // then stays at 2.
        next = std::clamp(current + (event->key() == towardsRoot ? -1 : 1), 0, count - 1);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = count - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activateComponent(*components[size_t(current)]);
        event->accept();
        return;
    // Opens the menu a click on the chevron would, under the same condition that draws one: a
    // subfolder test without an answer yet counts as a yes.
    case Qt::Key_Down: {
        const MyPathComponentCell& cell = *components[size_t(current)];
        if (!cell.url().isEmpty() && (!cell.hasSubDirs || *cell.hasSubDirs))
            showChevronMenu(m_cell.drawnRects().value(&cell), cell.url());
        event->accept();
        return;
    }
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    m_focusedComponent = next;
    update();
    event->accept();
}

void MyPathControl::activateComponent(const MyPathComponentCell& cell)
{
    if (cell.url().isEmpty())
        return;
    navigateTo(cell.url(), true);
}

void MyPathControl::changeEvent(QEvent* event)
{
    // A new palette (light or dark) or font redraws the row; sizes follow a new font.
    if (event->type() == QEvent::FontChange && !m_cell.components().empty()) {
        // A cell keeps its first measured size, so a new font needs new cells. The subfolder
        // answer is carried over to keep the chevron as it was, and since the count is unchanged
        // the keyboard index still fits.
        std::vector<std::unique_ptr<MyPathComponentCell>> cells;
        for (auto& cell : m_cell.components()) {
            auto fresh = std::make_unique<MyPathComponentCell>(cell->url(), cell->title(), cell->icon());
            fresh->hasSubDirs = cell->hasSubDirs;
            cells.push_back(std::move(fresh));
        }
        m_cell.setComponents(std::move(cells));
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::LayoutDirectionChange)
        update();
    QWidget::changeEvent(event);
}

bool MyPathControl::event(QEvent* event)
{
    // A component narrowed to the bar shows its whole path in a tip.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const MyPathComponentCell* hit = m_cell.hitTest(help->pos());
        // The drawn width is compared with the width layout would give without narrowing, which
        // for the last component includes its extra 6. A last cell measured at 96 needs 102, so
        // drawn at 80 it shows the tip; the 0.5 absorbs rounding.
        if (hit && hit->cachedSize()
            && m_cell.drawnRects().value(hit).width() + 0.5 < hit->cachedSize()->width()
                    + (hit == m_cell.lastComponent() ? MyPathCell::lastComponentExtra : 0)) {
            QToolTip::showText(help->globalPos(),
                hit->url().isLocalFile() ? localFilePath(hit->url()) : hit->url().toDisplayString(), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void MyPathControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press only records what was hit; mouseReleaseEvent acts on it, and only if the pointer is
    // still on the same target.
    m_targetIsEmptySpace = false;
    const QPointF point = event->position();
    if (MyPathComponentCell* hit = m_cell.hitTest(point)) {
        // A component without a location is highlighted but leaves no target, so releasing on it
        // does nothing.
        m_targetUrl = hit->url().isEmpty() ? std::nullopt : std::optional<QUrl>(hit->url());
        m_targetIsChevron = m_cell.pointIsOnChevron(hit, point.x(), isRightToLeft());
        if (!m_targetIsChevron) {
            hit->highlighted = true;
            update();
        }
        return;
    }
    m_targetUrl.reset();
    m_targetIsChevron = false;
    m_targetIsEmptySpace = true;
    update();
}

void MyPathControl::resetPress()
{
    m_targetUrl.reset();
    m_targetIsChevron = false;
    m_targetIsEmptySpace = false;
    unhighlightAll();
}

void MyPathControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPointF point = event->position();
    MyPathComponentCell* hit = m_cell.hitTest(point);
    if (!m_global) {
        resetPress();
        return;
    }
    // A press on empty space opens the typed field only if it is also released on empty space.
    if (m_targetIsEmptySpace) {
        if (!hit)
            revealTextField(0);
        resetPress();
        return;
    }
    // Releasing away from the pressed component cancels the click. Components are compared by URL,
    // not by cell, so a row rebuilt between press and release does no harm.
    if (!m_targetUrl || !hit || hit->url().isEmpty() || hit->url() != *m_targetUrl) {
        resetPress();
        return;
    }
    const QUrl url = *m_targetUrl;
    // A press on the label navigates even if released over the same component's chevron, while a
    // press on the chevron has to end on the chevron.
    if (!m_targetIsChevron) {
        navigateTo(url, true);
    } else if (m_cell.pointIsOnChevron(hit, point.x(), isRightToLeft())) {
        showChevronMenu(m_cell.drawnRects().value(hit), url);
    }
    // The chevron menu opens later from its own copy of the URL, so clearing the target here does
    // not affect it.
    resetPress();
}

// Goes to a location in this window. With compareWithCurrent set, choosing the folder already
// shown opens the typed field instead, or does nothing on a device; chevron menu entries pass
// false and go there regardless.
void MyPathControl::navigateTo(const QUrl& url, bool compareWithCurrent)
{
    if (!m_global)
        return;
    const DirItemPtr current = m_global->currDir();
    if (isDeviceURL(url)) {
        const DirItemPtr node = dirItemForPathControl(url.host(), url.path());
        // Device folders are compared by key, disk folders further down by path. A location for
        // which no device item is found is ignored.
        if (node && (!compareWithCurrent || !current || node->key() != current->key()))
            m_global->setNavigateToDirItem(node);
        return;
    }
    const QString path = urlPath(url);
    if (compareWithCurrent && current && path == current->path)
        revealTextField(0);
    else
        m_global->setReplacePath(path);
}

// Opens the typed field, trying again for a short while if the window is not visible yet or the
// field refuses. The paths that give up from here on set the window's go-to-folder state back to
// false.
void MyPathControl::revealTextField(int attempt)
{
    if (!m_global)
        return;
    // A first attempt is refused while a chain of retries is running, so only one chain exists at
    // a time. The retries themselves come in with a higher number and pass.
    if (attempt == 0 && m_isRevealingTextField)
        return;
    m_isRevealingTextField = false;
    if (!m_controller) {
        m_global->setGoToFolder(false);
        return;
    }
    if (isDeviceURL(windowFolderURL(m_global))) {
        m_global->setGoToFolder(false);
        return;
    }
    PathBarTextField* field = m_controller->textField();
    if (field->isEditing())
        return;
    if (window()->isVisible() && field->beginEditing())
        return;
    // Attempts 0 to 14 each wait 20 milliseconds, so the field has about 300 milliseconds to open
    // before attempt 15 gives up.
    if (attempt > 14) {
        m_global->setGoToFolder(false);
        return;
    }
    m_isRevealingTextField = true;
    QTimer::singleShot(20, this, [this, attempt] { revealTextField(attempt + 1); });
}

// Highlights one cell and clears the others; a null pointer matches no cell and so clears the
// whole row.
void MyPathControl::highlightOnly(const MyPathComponentCell* only)
{
    for (auto& cell : m_cell.components())
        cell->highlighted = cell.get() == only;
    update();
}

void MyPathControl::unhighlightAll()
{
    highlightOnly(nullptr);
}

void MyPathControl::popUp(QMenu* menu, const QPoint& at)
{
    if (m_openMenu)
        m_openMenu->close();
    m_openMenu = menu;
    // QMenu::popup returns at once, so no caller is left to delete the menu, and it has to delete
    // itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

void MyPathControl::showChevronMenu(const QRectF& rect, const QUrl& url)
{
    // The counter is shared with the context menu: whichever menu was asked for last is shown, and
    // an earlier one still being prepared is dropped.
    const quint64 generation = ++m_menuGeneration;
    // The position is fixed now, while the rectangle is current, because the row may have been
    // laid out anew by the time the entries arrive.
    const QPoint at
        = mapToGlobal(QPointF(isRightToLeft() ? rect.left() : rect.right() - 2, rect.bottom()).toPoint());
    QPointer<MyPathControl> self(this);
    DispatchQueue::global().async([self, generation, url, at] {
        std::vector<ChevronEntry> entries = chevronEntries(url);
        DispatchQueue::main().async([self, generation, at, entries = std::move(entries)] {
            if (!self || self->m_menuGeneration != generation)
                return;
            auto* menu = new QMenu(self);
            for (const ChevronEntry& entry : entries) {
                QAction* action = menu->addAction(entry.icon, entry.title);
                const QUrl target = entry.url;
                connect(action, &QAction::triggered, self, [self, target] {
                    if (self)
                        self->chevronMenuNavigate(target);
                });
            }
            self->popUp(menu, at);
            emit self->chevronMenuShown(menu);
        });
    });
}

void MyPathControl::chevronMenuNavigate(const QUrl& url)
{
    navigateTo(url, false);
}

void MyPathControl::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key opens the menu of the framed component.
    const auto& components = m_cell.components();
    if (event->reason() == QContextMenuEvent::Keyboard && m_focusedComponent >= 0
        && m_focusedComponent < int(components.size())) {
        const QRectF drawn = m_cell.drawnRects().value(components[size_t(m_focusedComponent)].get());
        showContextMenu(drawn.center().toPoint());
        event->accept();
        return;
    }
    showContextMenu(event->pos());
    event->accept();
}

void MyPathControl::showContextMenu(const QPoint& point)
{
    MyPathComponentCell* hit = m_cell.hitTest(point);
    // The chevron has a menu of its own, so a context click there opens none and leaves the target
    // untouched.
    if (hit && m_cell.pointIsOnChevron(hit, point.x(), isRightToLeft()))
        return;
    // Kept after this method returns, since the menu's actions read it when they are triggered.
    m_targetUrl = hit && !hit->url().isEmpty() ? std::optional<QUrl>(hit->url()) : std::nullopt;
    if (hit)
        hit->highlighted = true;
    update();

    MenuFacts facts;
    facts.target = m_targetUrl;
    facts.currentIsDevice = isDeviceURL(windowFolderURL(m_global));
    const quint64 generation = ++m_menuGeneration;
    const QPoint at = mapToGlobal(point);
    QPointer<MyPathControl> self(this);
    auto show = [self, generation, at](const MenuFacts& answered) {
        if (!self || self->m_menuGeneration != generation)
            return;
        QMenu* menu = self->buildContextMenu(answered);
        // Hiding the menu clears the highlight but not m_targetUrl: QMenu hides before it triggers
        // the chosen action, which still needs the target.
        connect(menu, &QMenu::aboutToHide, self, [self] {
            if (self)
                self->unhighlightAll();
        });
        self->popUp(menu, at);
        emit self->contextMenuShown(menu);
    };
    // Nothing has to be asked of the disk for empty space, a device target or a window showing a
    // device, so the menu appears at once with isFolder left false.
    if (!facts.target || isDeviceURL(*facts.target) || facts.currentIsDevice) {
        show(facts);
        return;
    }
    // Whether the target is a folder may take a dead share's time: ask off the GUI thread.
    DispatchQueue::global().async([facts, show]() mutable {
        // The volume probe comes first and short-circuits the folder check. A volume that does not
        // respond counts as not a folder, and the menu then lacks only the terminal item.
        const QString path = urlPath(*facts.target);
        facts.isFolder = volumeIsResponsive(path) && isDirectoryResource(localFileURL(path));
        DispatchQueue::main().async([facts, show] { show(facts); });
    });
}

// Builds one of three menus: a short one for a window showing a device, one for empty space, and
// the full one for a disk target. The first two return early, so the code after them can rely on a
// target.
QMenu* MyPathControl::buildContextMenu(const MenuFacts& facts)
{
    auto* menu = new SidebarMenu(this);
    // The stored position is 1 for the top and 2 for the bottom, as moveToTop and moveToBottom
    // write it; any value but 1 offers the move to the top.
    const bool atTop = Preferences::shared().pathBarPosition() == 1;
    auto addBarItems = [&] {
        if (atTop)
            menu->addAction(tr("Move to Bottom"), this, &MyPathControl::moveToBottom);
        else
            menu->addAction(tr("Move to Top"), this, &MyPathControl::moveToTop);
        menu->addAction(tr("Show as Path String"), this, &MyPathControl::pathString);
        menu->addAction(tr("Hide Path Bar"), this, &MyPathControl::hidePathBar);
    };
    if (facts.currentIsDevice) {
        if (facts.target && isDeviceURL(*facts.target)) {
            // A new window is not offered while the active window is full screen, nor when no
            // window of the application is active.
            const QWidget* active = QApplication::activeWindow();
            if (active && !(active->windowState() & Qt::WindowFullScreen))
                menu->addAction(menuIcon("arrow.up.forward.rectangle"), tr("Open in New Window"), this,
                    &MyPathControl::openNewWin);
            menu->addAction(menuIcon("arrow.up.forward.square.on.square"), tr("Open in New Tab"), this,
                &MyPathControl::openNewTab);
        } else {
            addBarItems();
        }
        return menu;
    }
    // With no target, Copy Path copies the path of the window's current folder, through the
    // fallback in copyPath.
    if (!facts.target) {
        menu->addAction(menuIcon("doc.viewfinder"), tr("Copy Path"), this, &MyPathControl::copyPath);
        menu->addAction(menuIcon("arrow.forward.folder"), tr("Go to Folder"), this, &MyPathControl::goTo);
        menu->addSeparator();
        addBarItems();
        return menu;
    }
    const QUrl target = *facts.target;
    menu->addAction(menuIcon("arrow.forward.folder"), tr("Go to Folder"), this, &MyPathControl::goTo);
    menu->addSeparator();
    QMenu* openWith = makeOpenWithMenu({target}, menu);
    openWith->setTitle(tr("Open With"));
    openWith->setIcon(menuIcon("arrow.up.forward.app"));
    menu->addMenu(openWith);
    menu->addAction(
        menuIcon("arrow.up.forward.rectangle"), tr("Open in New Window"), this, &MyPathControl::openNewWin);
    menu->addAction(menuIcon("arrow.up.forward.square.on.square"), tr("Open in New Tab"), this,
        &MyPathControl::openNewTab);
    menu->addSeparator();
    menu->addAction(menuIcon("doc.viewfinder"),
        tr("Copy “%1” as Path").arg(lastPathComponent(urlPath(target))), this, &MyPathControl::copyPath);
    // Nothing is pasted into an archive.
    if (Pasteboard::general().hasFileURL() && target.isLocalFile() && !ArchiveFormats::fromUrl(target)) {
        QAction* paste
            = menu->addAction(menuIcon("doc.on.clipboard"), tr("Paste"), this, &MyPathControl::paste);
        QAction* moveHere = menu->addAction(menuIcon("arrow.forward.page.on.clipboard"), tr("Move Item Here"),
            this, &MyPathControl::moveItemHere);
        menu->addAlternate(paste, moveHere);
        // Links to items a Cut is about to move would soon point nowhere.
        if (cutItems().isEmpty() && cutToTrashItems().isEmpty()) {
            // Given the menu as parent, the action is deleted along with it.
            QAction* symlinks = new QAction(menuIcon("symlink"), tr("Paste as Symlinks"), menu);
            symlinks->setObjectName(QStringLiteral("pasteAsSymlinks"));
            connect(symlinks, &QAction::triggered, this, &MyPathControl::pasteAsSymlinks);
            // Aliases are not offered on this desktop: links are symbolic links.
            menu->addAction(symlinks);
        }
    }
    if (workingFolders().favoritesFolderURL()) {
        // From the last reading of the favourites folder: the menu reads no disk here.
        const bool favourite
            = !matchingFavoriteLinks(FavoriteLinks::shared().links(), urlPath(target), QString()).isEmpty();
        menu->addSeparator();
        QAction* item = favourite
            ? menu->addAction(menuIcon("star.slash"), tr("Remove from Favorites"), this,
                &MyPathControl::removeFromFavorites)
            : menu->addAction(menuIcon("star"), tr("Add to Favorites"), this, &MyPathControl::addToFavorites);
        // The object name tells the two actions apart whatever the language of their titles.
        item->setObjectName(favourite ? QStringLiteral("removeFromFav") : QStringLiteral("addToFav"));
    }
    if (facts.isFolder) {
        menu->addSeparator();
        menu->addAction(menuIcon("terminal"), tr("Open Terminal at Folder"), this, &MyPathControl::terminal);
    }
    return menu;
}

void MyPathControl::goTo()
{
    QPointer<MyPathControl> self(this);
    // Deferred to the next turn of the event loop, so the field is opened after the menu's action
    // has returned and can take the keyboard focus.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->revealTextField(0);
    });
}

void MyPathControl::openNewWin()
{
    if (!m_targetUrl)
        return;
    // A device target is turned into its item first and the item's own destination is sent; if no
    // item is found, nothing opens. A disk target goes out with its scheme replaced.
    if (isDeviceURL(*m_targetUrl)) {
        if (const DirItemPtr node = dirItemForPathControl(m_targetUrl->host(), m_targetUrl->path()))
            emit openInNewWindowRequested(node->destinationUrl);
        return;
    }
    emit openInNewWindowRequested(replacingScheme(*m_targetUrl, openScheme));
}

void MyPathControl::openNewTab()
{
    if (m_targetUrl && isDeviceURL(*m_targetUrl)) {
        if (const DirItemPtr node = dirItemForPathControl(m_targetUrl->host(), m_targetUrl->path()))
            emit openInNewTabRequested(node->destinationUrl);
        return;
    }
    // Unlike openNewWin, this still emits without a target, and the signal then carries an absent
    // URL.
    emit openInNewTabRequested(m_targetUrl);
}

void MyPathControl::copyPath()
{
    QString path;
    // The component's path wins; without one the current folder's path is copied, and with neither
    // the clipboard is left as it is.
    if (m_targetUrl)
        path = urlPath(*m_targetUrl);
    else if (m_global && m_global->currDir())
        path = m_global->currDir()->path;
    else
        return;
    Pasteboard::general().writeText(path);
}

void MyPathControl::paste()
{
    // The archive check is repeated here, so the rule holds however the slot is called. The last
    // argument separates this paste from moveItemHere, which passes true.
    if (m_targetUrl && !ArchiveFormats::fromUrl(*m_targetUrl))
        pasteClipboardIntoFolder(m_global, *m_targetUrl, false);
}

void MyPathControl::moveItemHere()
{
    if (m_targetUrl && !ArchiveFormats::fromUrl(*m_targetUrl))
        pasteClipboardIntoFolder(m_global, *m_targetUrl, true);
}

void MyPathControl::pasteAsSymlinks()
{
    // The last argument chooses the kind of link: false for symbolic links, true for aliases as in
    // pasteAsAliases.
    if (m_targetUrl && !ArchiveFormats::fromUrl(*m_targetUrl))
        pasteClipboardAsLinks(m_global, *m_targetUrl, false);
}

void MyPathControl::pasteAsAliases()
{
    if (m_targetUrl && !ArchiveFormats::fromUrl(*m_targetUrl))
        pasteClipboardAsLinks(m_global, *m_targetUrl, true);
}

void MyPathControl::addToFavorites()
{
    // Both a target and the window state are needed; without either, nothing is changed.
    if (m_targetUrl && m_global)
        addFoldersToFavorites(m_global, {*m_targetUrl});
}

void MyPathControl::removeFromFavorites()
{
    if (m_targetUrl && m_global)
        removeFoldersFromFavorites(m_global, {*m_targetUrl});
}

void MyPathControl::terminal()
{
    if (m_targetUrl)
        openInTerminal(*m_targetUrl);
}

void MyPathControl::moveToTop()
{
    // Written to the shared preferences, so the choice is not tied to this window.
    Preferences::shared().setPathBarPosition(1);
}

void MyPathControl::moveToBottom()
{
    Preferences::shared().setPathBarPosition(2);
}

void MyPathControl::pathString()
{
    Preferences::shared().setPathBar(1);
}

void MyPathControl::hidePathBar()
{
    // Unlike the position and the path string style, visibility is changed in this window's own
    // state and not in the shared preferences.
    if (m_global)
        m_global->showPathBar.setValue(false);
}
