/*
 * Carries a rename from the opened field to the file operations. takeItem stores the item's names
 * and URL, beginEditing fills the field and stops the folder's updates, and commit or endEditing
 * closes the edit and lets them run again. The flags `m_started` and `m_ended` make each edit
 * begin and end once, however often the delegate calls. requestRename uses no field, only its
 * arguments, and queues the actual work on the event loop. While `global` refuses updates, the
 * view shows the folder as it was, so each way out has to reach resumeUpdates.
 */
#include "views/common/MyTextField.h"

#include "model/devices/DevicePaths.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/DirMonitor2.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/files/ShownNames.h"
#include "model/operations/FileOperation.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/States.h"
#include "model/rename/NewNames.h"
#include "model/utilities/Localization.h"
#include "model/utilities/MyError.h"
#include "model/utilities/PathHelpers.h"
#include "views/common/FileView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>

MyTextField::MyTextField(States* states, FileView* view, QWidget* parent)
    : QLineEdit(parent)
    , global(states)
    , m_view(view)
    , m_viewWidget(view ? view->fileViewWidget() : nullptr)
{
    setFrame(false);
    setAutoFillBackground(true);
    // The table draws its selection itself and clears the palette's highlight; the field needs it.
    QPalette colors = QApplication::palette(this);
    // Setting a role to the colour it already has marks it as the field's own, and so keeps the
    // table's palette from being inherited over it.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const QPalette::ColorRole role :
            {QPalette::Highlight, QPalette::HighlightedText, QPalette::Base})
            colors.setColor(group, role, colors.color(group, role));
    }
    setPalette(colors);
    // A secondary click belongs to the table's menu, not to the editor's.
    setContextMenuPolicy(Qt::NoContextMenu);
}

// A folder “Documents” shown as “Dokumente” is refused, while “Documents” shown as such and
// “a.txt” shown as “a” pass.
bool MyTextField::mayEdit(
    const States* states, const std::optional<QString>& fullFileName, const std::optional<QString>& fileName)
{
    if (!states || states->isSearching() || !fullFileName)
        return false;
    // The Documents folder shown under a localised name keeps its name.
    return fileName == fullFileName || *fullFileName != u"Documents";
}

std::optional<QString> MyTextField::refusal(const QString& old, const QString& name)
{
    const NameRefusal refused = nameRefusal(name);
    if (refused == NameRefusal::None)
        return std::nullopt;
    if (refused == NameRefusal::Empty)
        return localizedString("Unable to rename “%1”: The new name cannot be empty.",
            QStringLiteral("Unable to rename “%1”: The new name cannot be empty."))
            .arg(old);
    return localizedString("Unable to rename “%1”: %2", QStringLiteral("Unable to rename “%1”: %2"))
        .arg(old, nameRefusalText(refused));
}

void MyTextField::takeItem(const FileItemPtr& item, const QString& shownName)
{
    // Without an item all three values are emptied, and beginEditing then refuses for want of a
    // full name.
    fullFileName = item ? std::optional<QString>(item->fullFileName) : std::nullopt;
    fileName = item ? std::optional<QString>(shownName.isEmpty() ? item->fileName : shownName) : std::nullopt;
    itemURL = item ? std::optional<QUrl>(item->url) : std::nullopt;
}

bool MyTextField::beginEditing()
{
    if (m_started)
        return true;
    // Passing this check also proves that `global` and `fullFileName` are set, which the lines
    // below rely on.
    if (!mayEdit(global, fullFileName, fileName))
        return false;
    m_started = true;
    // The whole name while editing, a hidden extension included; the stem selected.
    const QString name = *fullFileName;
    setText(name);
    preselect();
    oldString = name;
    if (FileView* view = fileView())
        view->isEditing = true;
    global->fileViewAcceptsUpdates = false;
    return true;
}

void MyTextField::preselect()
{
    const QString name = text();
    // “archive.tar.gz” has its last dot at 11, so “archive.tar” is selected; “README” has none and
    // is selected whole; “.bashrc” has it at 0 and gets only the cursor.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot == 0) {
        // A name that only starts with a dot: the cursor at the start, nothing selected.
        setCursorPosition(0);
        return;
    }
    setSelection(0, int(dot < 0 ? name.size() : dot));
}

MyTextField::RenameRequest MyTextField::requestRename(const QPointer<States>& global,
    const std::optional<QUrl>& itemURL, const QString& old, const QString& typed,
    std::function<bool()> select)
{
    const QString oldPath = itemURL ? urlPath(*itemURL) : QString();
    // For “/home/a.txt” the slash is at 5: mid(6) gives “a.txt” and left(6) gives “/home/”, to
    // which the new name is added.
    const qsizetype slash = oldPath.lastIndexOf(u'/');
    // The field shows the name as the views do: what it still shows as it was keeps its own text.
    const QString name = itemURL ? editedFileName(oldPath.mid(slash + 1), typed) : typed;
    if (const std::optional<QString> reason = refusal(old, name)) {
        showError(MyError(*reason));
        return RenameRequest::Refused;
    }
    const bool onDevice = itemURL && itemURL->scheme() == QLatin1String("idevice");
    if (!global || !itemURL || !(itemURL->isLocalFile() || onDevice))
        return RenameRequest::NotPossible;
    const QString newPath = oldPath.left(slash + 1) + name;
    // An unchanged name is no rename: the operation would refuse it as taken.
    if (newPath == oldPath)
        return RenameRequest::Unchanged;
    if (onDevice) {
        // Items on a device are renamed through its file service.
        const QUrl newURL = deviceEntryURL(itemURL->host(), newPath).value_or(QUrl());
        // The States object is the timer's context, so the call is dropped if the window's state
        // goes first. `select` is asked only when the timer fires; an empty function counts as
        // yes.
        QTimer::singleShot(
            0, global.data(), [global = global, item = *itemURL, newURL, select = std::move(select)] {
                if (global)
                    FileOperation(global).rename(item, newURL, !select || select());
            });
    } else {
        QTimer::singleShot(0, global.data(), [global = global, oldPath, newPath, select = std::move(select)] {
            if (global)
                FileOperation(global).performRename(oldPath, newPath, !select || select());
        });
    }
    return RenameRequest::Requested;
}

bool MyTextField::commit(std::function<bool()> select)
{
    if (!m_started || m_ended)
        return false;
    const QString old = oldString.value_or(QString());
    const RenameRequest request = requestRename(global, itemURL, old, text(), std::move(select));
    setText(old);
    // After a refusal the edit is not marked as ended, but the folder's updates resume at once.
    // The later endEditing resets the view's flag and, finding updates already on, does not read
    // the folder again.
    if (request == RenameRequest::Refused) {
        resumeUpdates(true);
        return false;
    }
    if (request == RenameRequest::NotPossible)
        return false;
    // Runs before the queued rename, so updates are accepted again by the time the file operation
    // starts.
    endEditing();
    return request == RenameRequest::Requested;
}

void MyTextField::endEditing()
{
    // The delegate calls this again when it destroys the editor after a commit; the second call
    // must not touch a view that may already be editing another item.
    if (m_ended)
        return;
    m_ended = true;
    if (fileName)
        setText(*fileName);
    if (FileView* view = fileView())
        view->isEditing = false;
    resumeUpdates(false);
}

void MyTextField::resumeUpdates(bool always)
{
    if (!global || !m_started)
        return;
    // Updates already on mean that nothing was held back by this edit, so the reload is skipped
    // unless the caller insists.
    if (!always && global->fileViewAcceptsUpdates)
        return;
    global->fileViewAcceptsUpdates = true;
    // Changes held back during the edit are read now, once; the notice itself names none.
    if (const DirItemPtr& dir = global->currDir())
        DirMonitor2::fireShared(dir->destinationUrl, EntryChanges {});
}

bool MyTextField::mayRenameInPlace(
    const States* global, const FileItemPtr& item, const QEvent* event, const QRectF& nameRect)
{
    if (!item || !mayEdit(global, item->fullFileName, item->fileName))
        return false;
    // Without a mouse press or release, as with an edit begun from the keyboard, the click rules
    // below do not apply.
    if (!event || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease))
        return true;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton
        && !(mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        && !item->isDocumentContainer && nameRect.contains(mouse->position());
}
