/*
 * Lets the user build a chain of rename operations, previews the resulting names and hands the
 * changed ones to a file operation. Items, their starting names and their folders are gathered
 * once into lists that share a row number. Edits to the operations, item updates and audio tags
 * arriving later lead to recompute(), which renews the names and checks and then the table, the
 * button and the refusal line. The table model keeps no rows of its own and reads them from the
 * sheet. Slow reads run on workers, whose answers come back through the application object and are
 * dropped when the sheet is gone.
 */
#include "views/rename/BatchRenameSheet.h"

#include "model/dirs/DirItem.h"
#include "model/files/FileList.h"
#include "model/files/ShownNames.h"
#include "model/info/MetadataReaders.h"
#include "model/listing/ViewThumbnails.h"
#include "model/operations/FileOperation.h"
#include "model/operations/OperationDecisions.h"
#include "model/prefs/States.h"
#include "model/rename/VolumeCase.h"
#include "platform/BackgroundPool.h"
#include "platform/FileSystem.h"
#include "sheets/SheetParts.h"
#include "views/rename/OpWidget.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <mutex>

namespace {

// The model and the sheet look their texts up in this one translation context.
QString sheetText(const char* source)
{
    return QCoreApplication::translate("BatchRename", source);
}

// The folder of an item, by its path's text; a folder's own URL may end in a slash.
QString folderOf(const QUrl& url)
{
    // For "/a/b/" the slash is stripped first and the result is "/a/"; with the slash left on, the
    // folder would come out as "/a/b/". The slash at the end of the result stays, so a name can be
    // appended directly.
    QString path = itemPathOf(url.adjusted(QUrl::StripTrailingSlash));
    path.truncate(path.lastIndexOf(u'/') + 1);
    return path;
}

} // namespace

// Each item's current name and the name it will get.
class BatchRenamePreviewModel : public QAbstractTableModel
{
public:
    explicit BatchRenamePreviewModel(BatchRenameSheet* sheet)
        : QAbstractTableModel(sheet)
        , m_sheet(sheet)
    { }
    int rowCount(const QModelIndex& parent) const override
    {
        // A table's cells have no children, so a valid parent has no rows.
        return parent.isValid() ? 0 : int(m_sheet->files().size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? sheetText("Current file name") : sheetText("Will be renamed to");
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // A row outside the list gives a null item here, and the cell is then empty.
        const FileItemPtr& item = m_sheet->files().value(index.row());
        if (!item)
            return {};
        const NewNameTable& table = m_sheet->newNames();
        const QString newName = table.names.value(index.row());
        // A row without a check result counts as valid, so nothing is marked as refused before the
        // checks have run.
        const bool valid = m_sheet->checks().valid.value(index.row(), true);
        if (index.column() == 0) {
            if (role == Qt::DisplayRole)
                return item->fullFileName;
            if (role == Qt::ToolTipRole && !valid)
                return m_sheet->refusalText(index.row());
            // An icon, so the view fits a picture of any size into 16 by 16 with its proportions.
            if (role == Qt::DecorationRole)
                return item->thumbnail(16) ? QVariant(QIcon(QPixmap::fromImage(*item->thumbnail(16))))
                                           : QVariant(item->icon16);
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
            // The dashes stand for a row the name table has no entry for, as is the case before
            // the first recompute().
            return index.row() < table.names.size() ? visibleFileName(newName) : QStringLiteral("---");
        case Qt::ForegroundRole:
            // A name that stays the same is greyed; accept() leaves such rows out of the renaming.
            if (newName == item->url.name())
                return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            return {};
        case Qt::BackgroundRole:
            if (!valid) {
                QColor pink(255, 45, 85);
                // Mostly transparent, so the text on top stays readable.
                pink.setAlphaF(0.25);
                return pink;
            }
            return {};
        case Qt::ToolTipRole:
            if (!valid)
                return m_sheet->refusalText(index.row());
            return {};
        default:
            return {};
        }
    }
    void refresh()
    {
        // A full reset, for when the number of rows has changed.
        beginResetModel();
        endResetModel();
    }
    void refreshPicture(int row) { emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole}); }
    void refreshNames()
    {
        // The row count is the same here, so the cells are only repainted and the view keeps its
        // scroll position. With no rows the last index would be row -1, hence the check.
        if (rowCount({}) > 0)
            emit dataChanged(index(0, 0), index(rowCount({}) - 1, 1));
    }

private:
    BatchRenameSheet* m_sheet;
};

// Starts with one default operation, so the sheet opens with a row to edit.
BatchRenameSheet::BatchRenameSheet(States* states, std::shared_ptr<FileList> fileList, QWidget* parent)
    : QDialog(parent)
    , m_states(states)
    , m_fileList(std::move(fileList))
    , m_operations({RenameOperation()})
{
    setWindowTitle(sheetText("Batch Rename"));
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    resize(900, 550);
    SheetParts::addHeader(
        column, this, QStringLiteral("rectangle.and.pencil.and.ellipsis"), sheetText("Batch Rename"));

    auto* main = new QHBoxLayout;
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(430);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rowsHost = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setSpacing(12);
    m_rows->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(m_rowsHost);
    main->addWidget(scroll);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    main->addWidget(divider);
    m_preview = new QTableView(this);
    m_model = new BatchRenamePreviewModel(this);
    m_preview->setModel(m_model);
    m_preview->verticalHeader()->hide();
    m_preview->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setShowGrid(false);
    m_preview->setFocusPolicy(Qt::NoFocus);
    m_preview->setAlternatingRowColors(true);
    m_preview->setIconSize(QSize(16, 16));
    m_preview->verticalHeader()->setDefaultSectionSize(m_preview->fontMetrics().height() + 6);
    auto* previewColumn = new QVBoxLayout;
    previewColumn->setSpacing(6);
    previewColumn->addWidget(m_preview, 1);
    // Why the first refused name cannot be used, in words; the row's tool tip says it for each.
    m_refusalLine = new QLabel(this);
    m_refusalLine->setObjectName(QStringLiteral("refusalLine"));
    m_refusalLine->setWordWrap(true);
    m_refusalLine->setTextFormat(Qt::PlainText);
    m_refusalLine->hide();
    previewColumn->addWidget(m_refusalLine);
    main->addLayout(previewColumn, 1);
    column->addLayout(main, 1);

    const QList<QPushButton*> buttons
        = SheetParts::addButtonRow(column, this, {}, {sheetText("Cancel"), sheetText("Rename")});
    connect(buttons[0], &QPushButton::clicked, this, &BatchRenameSheet::reject);
    // The buttons come in the order of the labels passed above: Cancel is 0, Rename is 1.
    m_renameButton = buttons[1];
    connect(m_renameButton, &QPushButton::clicked, this, &BatchRenameSheet::accept);

    // The order matters. The model was attached while the list was still empty, so it is reset
    // once the items are loaded; the width is fitted last because it measures the new names that
    // recompute() makes.
    loadItems();
    m_model->refresh();
    rebuildRows();
    recompute();
    fitWidthToNames();
}

void BatchRenameSheet::fitWidthToNames()
{
    // The operations take the left, the preview's two columns of names the right: each column as
    // wide as its longest name (icon and margins included), within nine tenths of the screen.
    const QFontMetrics metrics(m_preview->font());
    int oldNames
        = metrics.horizontalAdvance(m_model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString());
    int newNames
        = metrics.horizontalAdvance(m_model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString());
    // At most 2000 rows are measured, which bounds the time a huge list takes; a longer name
    // further down does not widen the sheet.
    for (int row = 0; row < std::min<qsizetype>(m_files.size(), 2000); ++row) {
        oldNames = std::max(oldNames, metrics.horizontalAdvance(m_files[row]->fullFileName) + 24);
        newNames
            = std::max(newNames, metrics.horizontalAdvance(visibleFileName(m_newNames.names.value(row))));
    }
    const int margins = 40;
    // The two columns stretch to equal widths, so the longer one counts twice: names of 200 and
    // 300 pixels need 300 * 2 + 80 = 680. With the operations' side that makes 430 + 40 + 680 =
    // 1150, plus the layout's margins.
    const int preview = std::max(480, std::max(oldNames, newNames) * 2 + 2 * margins);
    int wanted
        = 430 + 40 + preview + layout()->contentsMargins().left() + layout()->contentsMargins().right();
    // The minimum comes before the screen limit, so a small screen wins: at 1000 pixels wide the
    // sheet gets 900, not 960.
    wanted = std::max(wanted, 960);
    if (const QScreen* shown = parentWidget() ? parentWidget()->screen() : screen())
        wanted = std::min(wanted, shown->availableGeometry().width() * 9 / 10);
    resize(wanted, height());
}

bool BatchRenameSheet::isTakenBeside(qsizetype row, const QString& name) const
{
    // The sets hold names of items that are not being renamed; a name one of the renamed items has
    // now is not among them. With folding, "Photo.JPG" meets an existing "photo.jpg"; on a
    // case-sensitive volume the two can stand side by side.
    const QHash<QString, QSet<QString>>& beside = m_caseSensitive ? m_namesBeside : m_foldedNamesBeside;
    const auto names = beside.constFind(m_folders.value(row));
    // A folder without other listed items has no entry, and nothing is taken there.
    return names != beside.cend() && names->contains(m_caseSensitive ? name : name.toCaseFolded());
}

QString BatchRenameSheet::refusalText(int row) const
{
    const NameRefusal refusal = m_checks.refusals.value(row, NameRefusal::None);
    // This text comes with the computed names, as it depends on what was typed; the other reasons
    // have a text by their kind alone.
    if (refusal == NameRefusal::PatternFailed)
        return m_newNames.problem;
    return nameRefusalText(refusal);
}

void BatchRenameSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Typing starts in the first row's first text field.
    QTimer::singleShot(0, this, [this] {
        if (auto* field = m_rowsHost->findChild<QLineEdit*>())
            field->setFocus(Qt::OtherFocusReason);
    });
}

BatchRenameSheet::~BatchRenameSheet()
{
    // The callbacks registered in loadItems() hold a bare pointer to this sheet, and the items can
    // outlive it. An item that is gone already needs no unsubscribing.
    for (const auto& [weak, token] : m_subscriptions)
        if (const FileItemPtr item = weak.lock())
            item->unsubscribe(token);
}

void BatchRenameSheet::loadItems()
{
    States* states = m_states.data();
    if (!states)
        return;
    // Files set explicitly come first; then, with nothing selected or with the flag for all, the
    // filtered listing; otherwise the selection.
    if (!states->batchRenameFiles.isEmpty())
        m_files = states->batchRenameFiles;
    else if (states->selection().isEmpty() || states->batchRenameAll)
        m_files = m_fileList ? m_fileList->filtered() : QList<FileItemPtr>();
    else
        m_files = states->selection();
    // Items are told apart by object, not by name, to keep those being renamed out of the names
    // taken beside them.
    QSet<const FileItem*> renamed;
    for (const FileItemPtr& item : m_files) {
        // Appended once per item in the order of m_files, so one row number fits all three lists.
        // The names are a snapshot, which the checks compare the new ones with.
        m_initialNames.append(item->url.name());
        m_folders.append(folderOf(item->url));
        renamed.insert(item.get());
    }
    // The names the folder's other items hold are taken; the listing has them.
    if (m_fileList) {
        for (const FileItemPtr& item : std::as_const(m_fileList->data)) {
            if (renamed.contains(item.get()))
                continue;
            const QString folder = folderOf(item->url);
            // Both spellings are stored now, since the volume's answer comes later and then only
            // switches which set is asked.
            m_namesBeside[folder].insert(item->url.name());
            m_foldedNamesBeside[folder].insert(item->url.name().toCaseFolded());
        }
    }

    // The volume is asked on a worker: a network mount that stopped answering must not freeze the
    // window. Until it answers, names that differ only in case count as the same (the careful rule).
    if (const DirItemPtr& dir = states->currDir(); dir && dir->destinationUrl.isLocalFile()) {
        // The worker just carries this guarded pointer along; it is looked at in the call that
        // runs on the application object's thread, where the sheet may be gone by then.
        const QPointer<BatchRenameSheet> sheet = this;
        backgroundPool().start([sheet, folder = localFilePath(dir->destinationUrl)] {
            const bool sensitive = volumeHasCaseSensitiveNames(folder);
            QMetaObject::invokeMethod(qApp, [sheet, sensitive] {
                // The names are worked out again only if the answer differs from the rule in use.
                if (!sheet || sheet->m_caseSensitive == sensitive)
                    return;
                sheet->m_caseSensitive = sensitive;
                sheet->recompute();
            });
        });
    }

    loadThumbnails();

    // Pictures and media tell their values in their own time; each arrival recomputes the names.
    for (const FileItemPtr& item : m_files) {
        // The token is kept with the item, because the destructor needs both to end the
        // subscription.
        m_subscriptions.append({item, item->subscribe([this] { scheduleRecompute(); })});
        if (item->isImage && item->url.isLocalFile())
            MetadataReaders::readImageMetadata(item, TaskHandle());
        else if ((item->isAudio || item->isVideo) && !item->duration() && item->url.isLocalFile())
            MetadataReaders::readMediaProperties(item);
    }
    // The audio values come from the files' tags, read on a worker.
    QList<FileItemPtr> audio;
    for (const FileItemPtr& item : m_files)
        if (item->isAudio && item->url.isLocalFile())
            audio.append(item);
    // Without local audio files no worker is started.
    if (audio.isEmpty())
        return;
    const QPointer<BatchRenameSheet> self = this;
    backgroundPool().start([self, audio] {
        const QSet<QString> keys {QStringLiteral("kMDItemAlbum"), QStringLiteral("kMDItemAuthors"),
            QStringLiteral("kMDItemTitle"), QStringLiteral("kMDItemAudioTrackNumber"),
            QStringLiteral("kMDItemRecordingYear")};
        // The table is filled on the worker and handed over whole, so the names change once and
        // not for every file read.
        RenameAttributeTable table;
        for (const FileItemPtr& item : audio) {
            // Ends the reading early once the sheet is gone.
            if (!self)
                return;
            const QVariantMap values = MetadataReaders::readImageMetadata(*item, keys);
            QMap<QString, QString> texts;
            for (auto value = values.cbegin(); value != values.cend(); ++value)
                texts.insert(value.key(), metadataAttributeText(value.value()));
            // A file without any of these values gets no entry.
            if (!texts.isEmpty())
                table.insert(item->url, texts);
        }
        QMetaObject::invokeMethod(qApp, [self, table] {
            if (!self)
                return;
            self->m_attributes = table;
            self->recompute();
        });
    });
}

void BatchRenameSheet::loadThumbnails()
{
    // Files get their 16-point pictures in the background, through the views' shared loader;
    // applications, folders and links keep their icons. An item a view is loading already is left
    // to it.
    QList<FileItemPtr> claimed;
    for (const FileItemPtr& item : std::as_const(m_files)) {
        if (item->thumbnail(16) || item->isApp || item->isDirectory || item->isSymlink || item->isAlias)
            continue;
        // Looking and claiming happen under one lock; otherwise two views could both find the
        // picture unclaimed and load it twice.
        const std::lock_guard guard(thumbnailClaimLock());
        if (!item->thumbnailsClaimed.contains(16)) {
            item->thumbnailsClaimed.insert(16);
            claimed.append(item);
        }
    }
    const QPointer<BatchRenameSheet> self = this;
    ViewThumbnails::load(
        claimed, 16, false, QPointer<QObject>(this),
        [self](const FileItem& item) {
            // Tells the loader whether a picture is still wanted: not after the sheet was accepted
            // or cancelled, nor for an item that is not listed.
            return self && !self->m_closed
                && std::any_of(self->m_files.cbegin(), self->m_files.cend(),
                    [&](const FileItemPtr& listed) { return listed.get() == &item; });
        },
        [self](const FileItemPtr& item) {
            // The row is looked up when the picture arrives; it is -1 when the sheet is gone or
            // does not list the item.
            if (const qsizetype row = self ? self->m_files.indexOf(item) : -1; row >= 0)
                self->m_model->refreshPicture(int(row));
        });
}

void BatchRenameSheet::scheduleRecompute()
{
    // Arrivals within 50 ms share one run: a hundred pictures reporting together recompute the
    // names once, not a hundred times.
    if (m_recomputePending)
        return;
    m_recomputePending = true;
    QTimer::singleShot(50, this, [this] {
        // Cleared before the run, so an item that reports during it schedules another.
        m_recomputePending = false;
        recompute();
    });
}

void BatchRenameSheet::setOperations(const QList<RenameOperation>& operations)
{
    // A control that writes back an unchanged list causes no work.
    if (operations == m_operations)
        return;
    m_operations = operations;
    recompute();
    // Rows are replaced only when a layout key differs. With equal keys the present widgets stay,
    // and so do the focus and the cursor of a field being typed in.
    QStringList layouts;
    for (const RenameOperation& operation : m_operations)
        layouts.append(OpWidget::layoutKey(operation));
    // Rows are rebuilt after the control that wrote the list has returned.
    if (layouts != m_rowLayouts && !m_rowsPending) {
        // Further changes before the timer fires are covered by the one rebuild, which reads the
        // operations as they are then.
        m_rowsPending = true;
        QTimer::singleShot(0, this, &BatchRenameSheet::rebuildRows);
    }
}

void BatchRenameSheet::rebuildRows()
{
    m_rowsPending = false;
    // The keys are taken anew from the present operations, which may have changed since the
    // rebuild was scheduled.
    m_rowLayouts.clear();
    for (const RenameOperation& operation : m_operations)
        m_rowLayouts.append(OpWidget::layoutKey(operation));
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() removes the widget only when control is back in the event loop; until
            // then the old row would show among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // Deleting the layout item leaves its widget alone, which is why the widget is dealt with
        // separately above.
        delete item;
    }
    const QPointer<BatchRenameSheet> self = this;
    for (int i = 0; i < m_operations.size(); ++i) {
        // A row gets a way to read and write the sheet's list instead of a copy, so it starts from
        // the current operations even after another row has changed them. The guarded pointer
        // makes both calls harmless once the sheet is gone.
        auto* row = new OpWidget([self] { return self ? self->m_operations : QList<RenameOperation>(); },
            [self](const QList<RenameOperation>& list) {
                if (self)
                    self->setOperations(list);
            },
            i, m_casePreserving, m_rowsHost);
        m_rows->addWidget(row);
    }
    // Keeps the rows at the top. The stretch is a layout item without a widget, and the loop above
    // removes it at the next rebuild.
    m_rows->addStretch(1);
}

void BatchRenameSheet::recompute()
{
    // Names come before checks, and checks before the refreshes, because each step reads the
    // result of the one before.
    m_newNames = computeNewNames(m_files, m_operations, m_attributes);
    m_checks = checkNewNames(m_initialNames, m_newNames, m_caseSensitive,
        [this](qsizetype row, const QString& name) { return isTakenBeside(row, name); });
    m_renameButton->setEnabled(m_checks.canRename);
    m_model->refreshNames();
    // The position of the first refused row, or -1 when every name can be used; the line is then
    // hidden.
    const qsizetype first = m_checks.valid.indexOf(false);
    if (first < 0) {
        m_refusalLine->hide();
        return;
    }
    const qsizetype refused = m_checks.valid.count(false);
    QString line
        = sheetText("“%1” cannot be used: %2").arg(m_newNames.names.value(first), refusalText(int(first)));
    // The first refused name is written out and the others are counted: with 3 refused, the line
    // names one and adds 2 more.
    if (refused > 1)
        line += u' '
            + QCoreApplication::translate(
                "BatchRename", "%n more name(s) cannot be used.", nullptr, int(refused - 1));
    m_refusalLine->setText(line);
    m_refusalLine->show();
}

void BatchRenameSheet::reject()
{
    if (!m_closed && m_states) {
        // Set before the states are touched, so a second close that their change may bring about
        // goes straight to the base class. After accept() this block is skipped as well.
        m_closed = true;
        m_states->batchRenameFiles.clear();
        m_states->setBatchRename(false);
    }
    QDialog::reject();
}

void BatchRenameSheet::accept()
{
    // A delayed recompute may still be waiting, so the names are brought up to date before they
    // are judged and used.
    recompute();
    if (!m_checks.canRename || m_closed)
        return;
    // From here on a second accept() does nothing, and the thumbnail loader is told that no
    // picture is wanted.
    m_closed = true;
    PairList pairs;
    for (int i = 0; i < m_files.size(); ++i) {
        const FileItemPtr& item = m_files[i];
        const QString newName = m_newNames.names.value(i);
        // Unchanged names are left out: of 5 items with 2 new names, 2 pairs are passed on.
        if (newName == item->url.name())
            continue;
        // The parent folder with the new name, by the path's bytes.
        pairs.append({item->url, withItemPath(item->url, m_folders.value(i) + newName)});
    }
    States* states = m_states.data();
    // The pairs are complete by now and hold URLs of their own, so clearing the states' list takes
    // nothing from them.
    if (states) {
        states->batchRenameFiles.clear();
        states->setBatchRename(false);
        FileOperation::create(states)->batchRename(pairs, [] {});
    }
    QDialog::accept();
}
