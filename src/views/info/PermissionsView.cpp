/*
 * Shows and changes the hidden and locked flags and the permission bits of a list of items, with
 * mixed states where they differ. setFiles starts a background reading, applyFilePerms stores its
 * records, and showState draws the boxes from what is stored. A click changes the items one by one
 * and draws again; for the two flags a new reading follows. Modes are paired with the items by
 * position, with -1 for one that is not known. PermissionsSection wraps the view for a single
 * item.
 */
#include "views/info/PermissionsView.h"

#include "model/files/AttributeChanges.h"
#include "model/prefs/States.h"
#include "platform/FileSystem.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString expandedKey = QStringLiteral("permissionsViewExpanded");

QString permissionsText(const char* source)
{
    return QCoreApplication::translate("PermissionsView", source);
}

// The grid's bits by row: owner, group, others; read, write, execute.
constexpr unsigned gridBits[3][3] = {{0400, 0200, 0100}, {040, 020, 010}, {04, 02, 01}};

// All on, all off or mixed.
Qt::CheckState combined(const QList<bool>& values)
{
    // An empty list shows as off. Two of three values on give the mixed state.
    if (values.isEmpty())
        return Qt::Unchecked;
    const qsizetype on = values.count(true);
    return on == values.size() ? Qt::Checked : on == 0 ? Qt::Unchecked : Qt::PartiallyChecked;
}

// The common name in bold; items of several owners (or groups) read "Mixed" and the first names.
QString accountsText(const QString& common, const QStringList& names)
{
    // With one name or none the common name is shown, which is empty while unknown. Names are
    // escaped because the label reads the text as rich text.
    if (names.size() < 2)
        return QStringLiteral("<b>") + common.toHtmlEscaped() + QStringLiteral("</b>");
    QStringList shown = names.mid(0, 3);
    if (names.size() > 3)
        shown << QStringLiteral("\u2026");
    return QStringLiteral("<i>") + permissionsText("Mixed") + QStringLiteral("</i> (")
        + shown.join(QStringLiteral(", ")).toHtmlEscaped() + u')';
}

QCheckBox* makeBox(const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setFont(infoFont(11));
    // A click moves a tristate box through off, mixed and on by itself. The handlers ignore that
    // state and take the "next" property; showState then sets the state that fits the items.
    box->setTristate(true);
    return box;
}

} // namespace

PermissionsView::PermissionsView(States* global, QWidget* parent)
    : QWidget(parent)
    , m_global(global)
    , m_hidden(makeBox(permissionsText("Hidden"), this))
    , m_locked(makeBox(permissionsText("Locked"), this))
    , m_disclosure(new QToolButton(this))
    , m_grid(new QWidget(this))
    , m_ownerLabel(new QLabel(m_grid))
    , m_groupLabel(new QLabel(m_grid))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* flags = new QHBoxLayout;
    flags->addWidget(m_hidden);
    flags->addStretch(1);
    flags->addWidget(m_locked);
    flags->addStretch(1);
    column->addLayout(flags);
    // A click gives every item the same value: on unless all had it.
    connect(m_hidden, &QCheckBox::clicked, this, [this] { setHidden(m_hidden->property("next").toBool()); });
    connect(m_locked, &QCheckBox::clicked, this, [this] { setLocked(m_locked->property("next").toBool()); });

    m_disclosure->setText(permissionsText("Permissions"));
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setCheckable(true);
    m_disclosure->setFont(infoFont(12));
    // clicked does not come from setChecked, so applyExpanded can set the button without causing
    // another write.
    connect(m_disclosure, &QToolButton::clicked, this, [this](bool open) { setExpanded(open); });
    column->addWidget(m_disclosure);

    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 4);
    grid->setHorizontalSpacing(18);
    const char* columns[] = {"R", "W", "X"};
    for (int c = 0; c < 3; ++c) {
        auto* head = new QLabel(permissionsText(columns[c]), m_grid);
        head->setFont(infoFont(11));
        grid->addWidget(head, 0, c + 1, Qt::AlignCenter);
    }
    auto* others = new QLabel(permissionsText("Others:"), m_grid);
    QLabel* rowLabels[3] = {m_ownerLabel, m_groupLabel, others};
    for (int r = 0; r < 3; ++r) {
        rowLabels[r]->setFont(infoFont(11));
        rowLabels[r]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(rowLabels[r], r + 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
        for (int c = 0; c < 3; ++c) {
            const unsigned bit = gridBits[r][c];
            auto* box = makeBox(QString(), m_grid);
            // The bit in octal with three digits: 0400 reads "400" and 04 reads "004".
            box->setAccessibleName(QStringLiteral("%1").arg(bit, 3, 8, QLatin1Char('0')));
            connect(box, &QCheckBox::clicked, this,
                [this, box, bit] { setPermissionBit(bit, box->property("next").toBool()); });
            grid->addWidget(box, r + 1, c + 1, Qt::AlignCenter);
            m_bits.insert(bit, box);
        }
    }
    grid->setColumnStretch(0, 1);
    column->addWidget(m_grid);

    applyExpanded();
    // The setting is shared: a write from elsewhere, such as another view of this class, opens or
    // closes this grid too.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == expandedKey)
            applyExpanded();
    });
    showState();
}

bool PermissionsView::isExpanded() const
{
    return UserDefaults::standard().boolValue(expandedKey, false);
}

void PermissionsView::setExpanded(bool expanded)
{
    UserDefaults::standard().set(expandedKey, expanded);
    applyExpanded();
}

void PermissionsView::applyExpanded()
{
    const bool open = isExpanded();
    m_disclosure->setChecked(open);
    m_disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    m_grid->setVisible(open);
}

void PermissionsView::setFiles(const QList<FileItemPtr>& files)
{
    QList<QUrl> urls;
    for (const FileItemPtr& file : files)
        urls << file->url;
    m_files = files;
    if (urls == m_shownUrls)
        return;
    m_shownUrls = urls;
    // Empty modes count as unavailable, so the grid is off and disabled until the reading arrives.
    // Hidden and locked states are kept by URL and show their last known value meanwhile.
    m_perFilePermissions.clear();
    m_owner.clear();
    m_group.clear();
    showState();
    reload();
}

void PermissionsView::reload()
{
    const QList<QUrl> urls = m_shownUrls;
    m_reloadTask.start<QList<FilePerms>>(
        this, [urls](const TaskHandle&) { return readFilePerms(urls); },
        [this](QList<FilePerms> records) { applyFilePerms(records); });
}

// The modes are later matched with m_files by index, so the records must come in the order of the
// URLs asked for. The flags are stored by URL and do not depend on it.
void PermissionsView::applyFilePerms(const QList<FilePerms>& records)
{
    QList<int> permissions;
    QStringList owners;
    QStringList groups;
    bool allOwned = !records.isEmpty();
    for (const FilePerms& record : records) {
        permissions << record.posix;
        // An item whose owner cannot be read leaves the common name unknown.
        allOwned = allOwned && record.owner && record.group;
        if (record.owner && !owners.contains(*record.owner))
            owners << *record.owner;
        if (record.group && !groups.contains(*record.group))
            groups << *record.group;
        m_hiddenStates.insert(record.url, record.hidden);
        m_lockedStates.insert(record.url, record.locked);
        m_systemImmutableStates.insert(record.url, record.systemImmutable);
    }
    m_perFilePermissions = permissions;
    m_owners = owners;
    m_groups = groups;
    // One unreadable owner or group blanks both common names: two items of root and one unknown
    // leave m_owner empty although m_owners holds one name.
    m_owner = allOwned && owners.size() == 1 ? owners.first() : QString();
    m_group = allOwned && groups.size() == 1 ? groups.first() : QString();
    showState();
    emit loaded();
}

// A single unreadable item makes the whole grid unavailable, as does a reading that has not
// arrived.
bool PermissionsView::permissionsUnavailable() const
{
    return m_perFilePermissions.isEmpty() || m_perFilePermissions.contains(-1);
}

bool PermissionsView::isPermissionBitSet(int index, unsigned bit) const
{
    // -1 has all its bits set, so without this test an unreadable item would seem to have each
    // permission.
    if (index < 0 || index >= m_perFilePermissions.size() || m_perFilePermissions[index] == -1)
        return false;
    return unsigned(m_perFilePermissions[index]) & bit;
}

// Works from stored values without reading the disk; a URL not read yet counts as neither hidden
// nor locked.
void PermissionsView::showState()
{
    QList<bool> hidden;
    QList<bool> locked;
    bool dotName = false;
    bool systemImmutable = false;
    for (const FileItemPtr& file : std::as_const(m_files)) {
        hidden << m_hiddenStates.value(file->url, false);
        locked << m_lockedStates.value(file->url, false);
        dotName = dotName || file->fileName.startsWith(QLatin1Char('.'))
            || file->fullFileName.startsWith(QLatin1Char('.'));
        systemImmutable = systemImmutable || m_systemImmutableStates.value(file->url, false);
    }
    // With two of three items locked the box is mixed and "next" is true; with all three locked it
    // is checked and "next" is false. setCheckState does not emit clicked, so drawing changes no
    // item.
    const auto show = [](QCheckBox* box, Qt::CheckState state) {
        box->setCheckState(state);
        // What a click gives every item: on, unless every item has it already.
        box->setProperty("next", state != Qt::Checked);
    };
    show(m_hidden, combined(hidden));
    show(m_locked, combined(locked));
    // A dot name is hidden by its name alone: nothing to switch.
    m_hidden->setEnabled(!m_files.isEmpty() && !dotName);
    m_locked->setEnabled(!m_files.isEmpty() && !systemImmutable);

    m_ownerLabel->setText(permissionsText("Owner: ") + accountsText(m_owner, m_owners));
    m_groupLabel->setText(permissionsText("Group: ") + accountsText(m_group, m_groups));
    const bool unavailable = permissionsUnavailable();
    // For modes 0644 and 0600 the bit 0400 is in both and shows on, 040 is in one and shows mixed,
    // 0100 is in neither and shows off.
    for (auto it = m_bits.cbegin(); it != m_bits.cend(); ++it) {
        QList<bool> values;
        for (int i = 0; i < m_perFilePermissions.size(); ++i)
            values << isPermissionBitSet(i, it.key());
        show(it.value(), unavailable ? Qt::Unchecked : combined(values));
        it.value()->setEnabled(!unavailable);
    }
}

// showState draws the values last read, which takes back the state the click gave the box; the
// reading started after it brings in the new ones. The loop runs over a copy, which stays the same
// should a change replace m_files.
void PermissionsView::setHidden(bool hidden)
{
    const QList<FileItemPtr> files = m_files;
    for (const FileItemPtr& file : files)
        changeFileAttribute(file->url, FileAttributeKey::isHidden, hidden, m_global);
    // What the items hold now, whether the changes worked or not: a refused change shows at once.
    showState();
    reload();
}

// The same steps as setHidden, for the user immutable flag.
void PermissionsView::setLocked(bool locked)
{
    const QList<FileItemPtr> files = m_files;
    for (const FileItemPtr& file : files)
        changeFileAttribute(file->url, FileAttributeKey::isUserImmutable, locked, m_global);
    showState();
    reload();
}

// Items and modes are paired by index, so nothing changes while the modes are empty. A failure
// marks its item with -1, which disables the grid in showState, and the loop goes on with the next
// item.
void PermissionsView::setPermissionBit(unsigned bit, bool on)
{
    const QList<FileItemPtr> files = m_files;
    for (int i = 0; i < files.size() && i < m_perFilePermissions.size(); ++i) {
        if (m_perFilePermissions[i] == -1)
            continue;
        const QString path = localFilePath(files[i]->url);
        try {
            // The bit goes on the mode the item has now, not the one loaded earlier: a change made
            // meanwhile elsewhere is kept.
            const unsigned old = statAttributes(path, false).mode & 07777;
            // The mask 07777 keeps the set-user, set-group and sticky bits. Turning on 020 makes
            // 0644 into 0664; turning it off leaves 0644, and no write follows.
            const unsigned changed = on ? old | bit : old & ~bit;
            if (changed == old) {
                m_perFilePermissions[i] = int(old);
                continue;
            }
            changeFilePermissions(files[i]->url, changed, m_global);
            // Read back after the change, so the grid shows the mode the file really has.
            m_perFilePermissions[i] = int(statAttributes(path, false).mode & 07777);
        } catch (const std::exception&) {
            m_perFilePermissions[i] = -1;
        }
    }
    showState();
}

PermissionsSection::PermissionsSection(QWidget* parent)
    : InfoSection(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(makeInfoDivider(this));
}

void PermissionsSection::showItem(const InfoItem& item, bool)
{
    const bool applies = item.file && !item.file->isOnIDevice && item.file->url.isLocalFile();
    setVisible(applies);
    if (!applies)
        return;
    // The view is made for the first item that applies and then reused, so it keeps the States
    // given with that item.
    if (!m_view) {
        m_view = new PermissionsView(item.global, this);
        layout()->addWidget(m_view);
    }
    m_view->setFiles({item.file});
}

void PermissionsSection::reloadItem(const InfoItem& item)
{
    showItem(item, true);
    // setFiles starts a reading for a changed URL alone, so a reload of the same item has to ask
    // for one. isVisibleTo tells whether the section itself is hidden, even while the panel is not
    // on screen.
    if (m_view && isVisibleTo(parentWidget()))
        m_view->reload();
}
