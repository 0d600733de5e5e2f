/*
 * Describes a selection of several items: a title and a total size for the whole, then a block per
 * item unless there are too many. SeveralItemsView::showState matches blocks and subscriptions to
 * the new selection, keeping the blocks of items that stay, and clearState undoes both. A
 * MultiFileInfoView holds one item for its whole life and starts that item's size sum itself; when
 * blocks are left out, watchTotal starts the sums in their place. Changes reach both classes
 * through item subscriptions, whose callbacks hold a bare pointer and must be removed before the
 * object goes.
 */
#include "views/info/MultiFileInfoView.h"

#include "model/info/PanelSizes.h"
#include "model/prefs/States.h"
#include "model/utilities/ByteCounts.h"
#include "platform/TextDirection.h"
#include "views/info/InfoSection.h"
#include "views/info/ItemDetailsSections.h"
#include "views/info/MultiImage.h"
#include "views/info/PermissionsView.h"
#include "views/info/TitledText.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

MultiFileInfoView::MultiFileInfoView(const FileItemPtr& file, States* global, QWidget* parent)
    : QWidget(parent)
    , m_file(file)
    , m_global(global)
    , m_name(new QLabel(this))
    , m_kind(new QLabel(this))
    , m_size(new TitledText(tr("Size: "), QString(), QString(), this))
    , m_dates(new ItemDates(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_name->setFont(infoFont(13, true));
    m_name->setWordWrap(true);
    // Ignored keeps the label's text from setting a minimum width, so a long file name does not
    // force the panel wider.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_name->setContentsMargins(0, 0, 0, 4);
    m_kind->setFont(infoFont(11, true));
    m_kind->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_name);
    column->addWidget(m_kind);
    column->addWidget(m_size);
    column->addWidget(m_dates);
    column->addSpacing(5);
    column->addWidget(makeInfoDivider(this));
    // Published changes are announced before they happen: the rows are read on the next turn.
    m_observerToken = m_file->subscribe([this] {
        // A burst of changes yields one update: the first sets the flag and queues the timer, the
        // rest return here. The timer clears the flag before reading, so that later changes queue
        // again.
        if (std::exchange(m_updateQueued, true))
            return;
        QTimer::singleShot(0, this, [this] {
            m_updateQueued = false;
            updateRows();
        });
    });
    updateRows();
    // Comes after the subscription, so that a change the sum announces on the item reaches this
    // block.
    calculateFileSize();
}

MultiFileInfoView::~MultiFileInfoView()
{
    cancel();
    m_file->unsubscribe(m_observerToken);
}

// Leaves the block usable: the sum's handle is dropped, and a later refresh takes new handles.
void MultiFileInfoView::cancel()
{
    if (m_enumerationTask)
        m_enumerationTask->cancel();
    m_enumerationTask.reset();
    m_refreshTask.cancel();
}

void MultiFileInfoView::calculateFileSize()
{
    // -1 stands for a size not known yet; a known size, 0 included, needs no sum.
    if (m_file->fileSize() != -1)
        return;
    const TaskHandle task;
    // The handle is kept when calculateSize returns true, so that cancel() can reach the sum.
    if (PanelSizes::calculateSize(m_file, task))
        m_enumerationTask = task;
}

// Stops the work under way, then reads the dates. The size follows in the callback, where
// calculateFileSize starts a sum if the size reads -1 by then. The callback goes through a
// QPointer because the block may be deleted in the meantime.
void MultiFileInfoView::refresh()
{
    m_refreshTask.cancel();
    m_refreshTask = TaskHandle();
    if (m_enumerationTask)
        m_enumerationTask->cancel();
    m_enumerationTask.reset();
    QPointer<MultiFileInfoView> self(this);
    PanelSizes::refreshDates(m_file, m_refreshTask, [self] {
        if (!self)
            return;
        self->updateRows();
        self->calculateFileSize();
    });
}

void MultiFileInfoView::updateRows()
{
    const FileItem& file = *m_file;
    m_name->setText(directedText(
        file.isDocumentContainer ? file.fileName : file.fullFileName, m_name->layoutDirection()));
    m_kind->setText(directedText(file.fileType, m_kind->layoutDirection()));
    m_size->setText(file.fileSize() == -1
            ? QStringLiteral("···")
            : directedText(PanelSizes::sizeText(file, false), m_size->layoutDirection()));
    // sameItem is passed as true because the block's item does not change: this is a second look
    // at the same record.
    m_dates->showItem(InfoItem {m_file, m_global, false, nullptr}, true);
}

QString MultiFileInfoView::nameText() const
{
    return m_name->text();
}

QString MultiFileInfoView::sizeText() const
{
    return m_size->shownText();
}

SeveralItemsView::SeveralItemsView(QWidget* parent)
    : InfoContentView(parent)
    , m_column(new QVBoxLayout(this))
    , m_title(new QLabel(this))
    , m_total(new TitledText(tr("Total size: "), QStringLiteral("···"), QString(), this))
    , m_tooMany(new QLabel(tr("Please select less files to see the selection details."), this))
    , m_blockArea(new QWidget(this))
    , m_blockColumn(new QVBoxLayout(m_blockArea))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    QFont title = infoFont(17);
    m_title->setFont(title);
    m_column->addWidget(m_title);
    m_column->addWidget(m_total);
    m_column->addWidget(makeInfoDivider(this));
    m_pileDivider = makeInfoDivider(this);
    m_tooMany->setFont(infoFont(11));
    m_tooMany->setWordWrap(true);
    QPalette faded = m_tooMany->palette();
    QColor text = faded.color(QPalette::WindowText);
    text.setAlphaF(0.5);
    faded.setColor(QPalette::WindowText, text);
    m_tooMany->setPalette(faded);
    m_blockColumn->setContentsMargins(0, 0, 0, 0);
    m_blockColumn->setSpacing(8);
    m_column->addWidget(m_pileDivider);
    m_column->addWidget(m_tooMany);
    m_column->addWidget(m_blockArea);
}

SeveralItemsView::~SeveralItemsView()
{
    clearState();
}

// Brings the view in line with the selection; a call with the same selection leaves blocks and
// running sums alone. Going from A, B, C to C, A, D deletes the block of B, moves those of C and
// A, makes one for D and ends with the permissions.
void SeveralItemsView::showState(States& global)
{
    m_global = &global;
    const QList<FileItemPtr>& selection = global.selection();
    m_title->setText(tr("%n Items Selected", nullptr, int(selection.size())));
    const bool gallery = global.applied.view == FileViewType::Gallery;
    // The pile is made at the first showing outside the gallery and kept from then on; in the
    // gallery it is stopped as well as hidden.
    if (!gallery && !m_pile) {
        m_pile = new MultiImage(&global, this);
        m_column->insertWidget(2, m_pile, 0, Qt::AlignHCenter);
    }
    if (m_pile) {
        m_pile->setVisible(!gallery);
        if (gallery)
            m_pile->stop();
        else
            m_pile->setSelection(selection);
    }
    m_pileDivider->setVisible(!gallery);

    // A selection of exactly blockLimit items still gets its blocks. With one more the hint takes
    // their place, and the empty wanted list makes the code below delete the blocks there were.
    const bool tooMany = selection.size() > blockLimit;
    m_tooMany->setVisible(tooMany);
    m_blockArea->setVisible(!tooMany);
    const QList<FileItemPtr> wanted = tooMany ? QList<FileItemPtr>() : selection;
    // Must run before the early return: two selections that are both too large give the same empty
    // wanted list but different totals. The flag settles who sums: blocks start the sums of their
    // own items, and without blocks watchTotal has to.
    watchTotal(selection, tooMany);
    if (wanted == m_shown)
        return;
    // Blocks of items that stay keep their running sums; those of items that left stop theirs.
    QList<MultiFileInfoView*> kept;
    for (MultiFileInfoView* block : std::as_const(m_blocks)) {
        if (wanted.contains(block->file())) {
            kept.append(block);
            // removeWidget takes the block out of the column without deleting it; it is added
            // again below, in the order of the selection.
            m_blockColumn->removeWidget(block);
        } else {
            block->cancel();
            delete block;
        }
    }
    m_blocks.clear();
    // The permissions of the whole selection close the list.
    if (!m_permissions) {
        m_permissions = new PermissionsView(&global, m_blockArea);
        m_blockColumn->addWidget(m_permissions);
    }
    // Taken out and added again after the blocks, because addWidget appends at the end and new
    // blocks would otherwise land below it.
    m_blockColumn->removeWidget(m_permissions);
    m_permissions->setFiles(wanted);
    for (const FileItemPtr& item : wanted) {
        auto found = std::find_if(kept.begin(), kept.end(), [&](MultiFileInfoView* b) { return b->file() == item; });
        MultiFileInfoView* block = found != kept.end() ? *found : new MultiFileInfoView(item, &global, m_blockArea);
        m_blockColumn->addWidget(block);
        m_blocks.append(block);
    }
    m_blockColumn->addWidget(m_permissions);
    m_shown = wanted;
}

// The same items in the same order keep their subscriptions and sums; a different or reordered
// selection drops them and starts over.
void SeveralItemsView::watchTotal(const QList<FileItemPtr>& selection, bool sumFolders)
{
    const bool same = selection.size() == m_totalItems.size()
        && std::equal(selection.cbegin(), selection.cend(), m_totalItems.cbegin(),
            [](const FileItemPtr& item, const auto& watched) { return item == watched.first; });
    if (!same) {
        unwatchTotal();
        for (const FileItemPtr& item : selection) {
            // Changes are announced before they are made: the sum is read on the next turn.
            const int token = item->subscribe([this] {
                // Many items may report in one turn: 200 announcements then lead to a single
                // updateTotal.
                if (std::exchange(m_totalQueued, true))
                    return;
                QTimer::singleShot(0, this, [this] {
                    m_totalQueued = false;
                    updateTotal();
                });
            });
            m_totalItems.append({item, token});
            if (sumFolders && item->fileSize() == -1) {
                const TaskHandle task;
                if (PanelSizes::calculateSize(item, task))
                    m_totalTasks.append(task);
            }
        }
    }
    updateTotal();
}

// Ends the subscriptions and the sums started for the total, both when the selection changes and
// when the view is cleared or destroyed.
void SeveralItemsView::unwatchTotal()
{
    for (const auto& [item, token] : std::as_const(m_totalItems))
        item->unsubscribe(token);
    m_totalItems.clear();
    for (const TaskHandle& task : std::as_const(m_totalTasks))
        task.cancel();
    m_totalTasks.clear();
}

void SeveralItemsView::updateTotal()
{
    QList<FileItemPtr> items;
    for (const auto& watched : std::as_const(m_totalItems))
        items.append(watched.first);
    const std::optional<PanelSizes::TotalSize> total = PanelSizes::totalSize(items);
    m_total->setText(
        total ? formatByteCount(total->bytes, total->approximate, false) : QStringLiteral("···"));
}

void SeveralItemsView::clearState()
{
    unwatchTotal();
    if (m_pile)
        m_pile->stop();
    for (MultiFileInfoView* block : std::as_const(m_blocks)) {
        block->cancel();
        delete block;
    }
    m_blocks.clear();
    // With this list emptied, the next showState builds the blocks of the same selection again
    // instead of returning early.
    m_shown.clear();
}

void SeveralItemsView::reloadState(States& global)
{
    // Comes first, so that the blocks refreshed below belong to the present selection.
    showState(global);
    if (m_pile && m_pile->isVisible())
        m_pile->setSelection(global.selection(), true);
    // Every block reads its item's dates again and sums a folder afresh.
    for (MultiFileInfoView* block : std::as_const(m_blocks))
        block->refresh();
}
