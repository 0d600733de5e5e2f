#pragma once

#include "model/files/FileItem.h"

#include <QLineEdit>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class FileView;
class States;

// The editor of a name in a file view: renames the item in place. It shows the complete file name while
// editing (an extension the cell hides included) with the part before the last "." selected, holds
// back the reloading of the folder until the edit ends and hands the rename to the file operations. The
// item's URL is taken when editing begins, so a reload during the edit cannot redirect the rename. Main
// thread only.
class MyTextField : public QLineEdit
{
    Q_OBJECT

public:
    MyTextField(States* global, FileView* view, QWidget* parent = nullptr);

    QPointer<States> global;
    // The file view whose item is renamed (the table, the list); null once it is gone.
    FileView* fileView() const { return m_viewWidget ? m_view : nullptr; }
    QWidget* fileViewWidget() const { return m_viewWidget; }
    // The complete name as it stood when editing began.
    std::optional<QString> oldString;
    // The item's complete file name, and the name as the cell shows it (perhaps without extension).
    std::optional<QString> fullFileName;
    std::optional<QString> fileName;
    std::optional<QUrl> itemURL;

    // Whether an item may be renamed in place: a window, no search running, a file name, and not the
    // "Documents" folder shown under another name.
    // Whether the rename field may open on `item`, whose name is drawn in `nameRect` (view
    // coordinates): an item that may be renamed, and, when `event` is a click, a left click on the
    // name without Shift, Ctrl or Alt, never on a document container.
    static bool mayRenameInPlace(
        const States* global, const FileItemPtr& item, const QEvent* event, const QRectF& nameRect);
    static bool mayEdit(const States* global, const std::optional<QString>& fullFileName,
        const std::optional<QString>& fileName);
    // Why the item shown as `old` cannot be renamed to `name`, in the words the user is shown: an
    // empty name, "." or "..", a "/" or NUL, more than the 255 bytes a name holds; none when it can.
    static std::optional<QString> refusal(const QString& old, const QString& name);
    // What a typed name for the item at `itemURL` (shown as `old`) comes to. The typed text is an
    // edit of the shown name: what it left as shown keeps the item's own characters and bytes
    // (editedFileName), so that the shown name unchanged is no rename. Refused (the user is told why),
    // not possible (no window, or an item that is neither local nor on a device), unchanged, or a
    // rename asked of the file operations on the next turn of the event loop, where `select` says
    // whether the item is to be selected under its new name. Shared by the file views' rename
    // editors.
    enum class RenameRequest { Refused, NotPossible, Unchanged, Requested };
    static RenameRequest requestRename(const QPointer<States>& global, const std::optional<QUrl>& itemURL,
        const QString& old, const QString& typed, std::function<bool()> select);

    // Takes the names and URL of the item to rename (none: nothing to rename); `shownName` is the name
    // as the view shows it, the item's own name when empty.
    void takeItem(const FileItemPtr& item, const QString& shownName = {});

    bool isEditingStarted() const { return m_started; }
    // Shows the full name with its stem selected and holds back the folder's reloading. False when
    // this item may not be edited.
    bool beginEditing();
    // Selects the name up to its last "." (all of it without one), counted in UTF-16 units.
    void preselect();
    // Ends the edit with the typed name: an empty or unusable name is refused with an error and the
    // item keeps its name; any other name is asked of the file operations on the next turn of the
    // event loop, after the click that may have ended the edit has reached the table; `select`,
    // asked then, has the item selected under its new name. Answers whether a rename was asked for.
    bool commit(std::function<bool()> select);
    // Ends the edit without renaming: the cell's name again, and the folder reloads once if updates
    // had been held back.
    void endEditing();

private:
    void resumeUpdates(bool always);

    FileView* m_view;
    QPointer<QWidget> m_viewWidget;
    bool m_started = false;
    bool m_ended = false;
};
