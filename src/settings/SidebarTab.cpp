/*
 * Shows the sidebar's sections as rows that can be dragged, switched and coloured, and writes the
 * result to the stored tree order. m_rows is the tab's working copy: reload() fills it from the
 * preferences, a drag or a new colour changes it, storeOrder() writes it back, and showRows()
 * matches the row widgets to it. While m_draggedId is set, reloading is held off so that a drag
 * keeps its rows. The sidebars are told to rebuild when a drag ends or a section's switch changes.
 */
#include "settings/SidebarTab.h"

#include "model/dirs/DirTree.h"
#include "model/prefs/Preferences.h"
#include "settings/SettingsWindow.h"
#include "sheets/ColorPalettes.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The iCloud Drive section never has a folder on this desktop: it keeps its place in the stored order
// but has no row.
bool listedInTab(const QString& id)
{
    return id != QLatin1String("icloud") && sectionSwitch(id);
}

// A label known for the id wins over the one stored with the entry, which serves only as a
// fallback.
QString sectionName(const TreeOrderItem2& entry)
{
    return treeSectionLabel(entry.id).value_or(entry.label);
}

// Colours 0 to 17 pass through; others, such as -1 or 18, show as colour 0. The stored value
// itself is left as it is.
int shownColorIndex(qint64 stored)
{
    return stored >= 0 && stored < 18 ? int(stored) : 0;
}

} // namespace

SidebarRowView::SidebarRowView(SidebarTab& tab, Preferences& preferences, const SectionSwitch& section,
    const TreeOrderItem2& entry, QWidget* parent)
    : ReorderableRow(tab, entry.id, parent)
    // Hiding Home or Hard drives shows the other.
    , m_toggle(boundToggle(
          sectionName(entry), preferences, QString::fromLatin1(section.key), section.get,
          [&preferences, id = entry.id](bool on) { setSectionShown(preferences, id, on); }, this))
    , m_palette(new ColorPalette(false, shownColorIndex(entry.colorIndex), this))
{
    setObjectName(QStringLiteral("sidebarRow:") + entry.id);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(8);
    layout->addWidget(handle());
    m_toggle->setSymbol(entry.icon);
    layout->addWidget(m_toggle, 1);
    layout->addSpacing(4);
    layout->addWidget(m_palette, 0, Qt::AlignVCenter);
    m_palette->setToolTip(settingsText("Section color"));

    // The id is captured by value, since `entry` is a reference that need not outlive the
    // constructor. The tab does the storing, because the colour is part of the order it writes.
    connect(m_palette, &ColorPalette::colorIndexChanged, this,
        [&tab, id = entry.id](int index) { tab.setSectionColor(id, index); });
}

// Brings an existing row up to date. The palette is silenced meanwhile, or setting its colour
// could come back through setSectionColor() as if the user had picked it.
void SidebarRowView::showEntry(const TreeOrderItem2& entry, bool dragged)
{
    if (m_palette->colorIndex() != shownColorIndex(entry.colorIndex)) {
        const QSignalBlocker quiet(m_palette);
        m_palette->setColorIndex(shownColorIndex(entry.colorIndex));
    }
    setDragged(dragged);
}

SidebarTab::SidebarTab(SettingsWindow& window, QWidget* parent)
    : QWidget(parent)
    , m_preferences(window.preferences())
{
    const ReorderablePage page = makeReorderablePage(this,
        settingsText("Drag to reorder the sections of the Folder Tree. The color tints the section's "
                     "icons.")
            .toHtmlEscaped());
    m_rowsLayout = page.rows;
    page.form->finish();

    // A section shown or hidden from anywhere (this tab, the sidebar's menu, settings sync): every
    // sidebar lists its sections again.
    QStringList keys;
    for (const SectionSwitch& section : sectionSwitches())
        keys << QString::fromLatin1(section.key);
    // Only the sidebars are rebuilt here; the rows of this tab stay, since a hidden section keeps
    // its row.
    followSettings(this, m_preferences, keys, [] { DirTree::shared().rebuildInStoredOrder(); });
    // The order or a colour changed elsewhere (settings sync, the sidebar). The stored value is in
    // place only once the write has returned.
    followSettings(this, m_preferences, {QStringLiteral("treeOrderByType2")}, [this] {
        // The drag is checked when the timer fires, not when it is set, so a drag that began in
        // between also holds off the reload. With `this` as context, the call is dropped if the
        // tab is gone by then.
        QTimer::singleShot(0, this, [this] {
            if (m_draggedId.isEmpty())
                reload();
        });
    });
    reload();
}

void SidebarTab::showEvent(QShowEvent* event)
{
    if (m_draggedId.isEmpty())
        reload();
    QWidget::showEvent(event);
}

// Stored B, A with the defaults A, B, C gives B, A, C. An id that occurs twice keeps its first
// entry, so the stored place and colour win over the default ones.
void SidebarTab::reload()
{
    QList<TreeOrderItem2> rows;
    QSet<QString> listed;
    const auto take = [&](const TreeOrderItem2& entry) {
        if (!listedInTab(entry.id) || listed.contains(entry.id))
            return;
        listed.insert(entry.id);
        rows.append(entry);
    };
    for (const TreeOrderItem2& entry : m_preferences.treeOrder())
        take(entry);
    for (const TreeOrderItem2& entry : defaultTreeOrder())
        take(entry);
    // Equal rows need no new layout; the check on m_views lets the very first call through even
    // when there is nothing to list.
    if (rows == m_rows && !m_views.isEmpty())
        return;
    m_rows = rows;
    showRows();
}

// With the rows B, A and a stored order of A, icloud, B, the result is B, A, icloud. An unchanged
// order is not written, which spares the followers of the setting a needless notice.
void SidebarTab::storeOrder()
{
    // The entries the tab does not list keep their place after the listed ones.
    QList<TreeOrderItem2> stored = m_rows;
    for (const TreeOrderItem2& entry : m_preferences.treeOrder()) {
        if (!listedInTab(entry.id))
            stored.append(entry);
    }
    if (stored != m_preferences.treeOrder())
        m_preferences.setTreeOrder(stored);
}

// Relies on m_rows holding each id once and only ids with a section switch, as reload() ensures:
// the switch is dereferenced unchecked. Views are taken out of m_views as they are reused, so what
// remains there belongs to sections no longer listed.
void SidebarTab::showRows()
{
    QHash<QString, SidebarRowView*> kept;
    for (const TreeOrderItem2& entry : std::as_const(m_rows)) {
        SidebarRowView* view = m_views.take(entry.id);
        if (!view)
            view = new SidebarRowView(
                *this, m_preferences, *sectionSwitch(entry.id), entry, m_rowsLayout->parentWidget());
        kept.insert(entry.id, view);
    }
    for (SidebarRowView* gone : std::as_const(m_views))
        gone->deleteLater();
    m_views = kept;
    // Empties the layout of its items only. Deleting a layout item leaves its widget alive, so the
    // views can be added again in the new order.
    while (m_rowsLayout->count() > 0)
        delete m_rowsLayout->takeAt(0);
    for (const TreeOrderItem2& entry : std::as_const(m_rows)) {
        SidebarRowView* view = m_views.value(entry.id);
        m_rowsLayout->addWidget(view);
        view->showEntry(entry, entry.id == m_draggedId);
    }
}

void SidebarTab::dragStarted(const QString& id)
{
    m_draggedId = id;
    showRows();
}

// Also called after a drop, when droppedOnRow() has already cleared the id, so the early return
// avoids a second rebuild.
void SidebarTab::dragEnded()
{
    if (m_draggedId.isEmpty())
        return;
    m_draggedId.clear();
    showRows();
    DirTree::shared().rebuildInStoredOrder();
}

// Dragging A over C in A, B, C, D moves index 0 to 2 and gives B, C, A, D. Entering its own row
// moves nothing.
void SidebarTab::dragEnteredRow(const QString& targetId)
{
    if (m_draggedId.isEmpty())
        return;
    qsizetype from = -1;
    qsizetype to = -1;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == m_draggedId)
            from = i;
        if (m_rows.at(i).id == targetId)
            to = i;
    }
    if (from < 0 || to < 0)
        return;
    // The dragged section takes the target's place; those between shift towards its old place.
    if (from != to) {
        m_rows.move(from, to);
        showRows();
    }
    storeOrder();
}

void SidebarTab::droppedOnRow()
{
    // Stored before the rebuild, which takes the order from the preferences.
    storeOrder();
    m_draggedId.clear();
    showRows();
    DirTree::shared().rebuildInStoredOrder();
}

// m_rows gets the colour first, because storeOrder() writes from it when the stored order has no
// entry for the section. Otherwise only that entry changes, and the stored order stays as it was.
void SidebarTab::setSectionColor(const QString& id, int colorIndex)
{
    for (TreeOrderItem2& entry : m_rows) {
        if (entry.id == id)
            entry.colorIndex = colorIndex;
    }
    QList<TreeOrderItem2> stored = m_preferences.treeOrder();
    bool found = false;
    for (TreeOrderItem2& entry : stored) {
        if (entry.id == id) {
            entry.colorIndex = colorIndex;
            found = true;
            break;
        }
    }
    // A section the stored order lacks is stored with the whole order as the tab lists it.
    if (found)
        m_preferences.setTreeOrder(stored);
    else
        storeOrder();
}

QWidget* makeSidebarTab(SettingsWindow& window)
{
    return new SidebarTab(window);
}
