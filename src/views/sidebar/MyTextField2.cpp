#include "views/sidebar/MyTextField2.h"

#include "model/devices/DevicePaths.h"
#include "model/files/ShownNames.h"
#include "model/operations/FileOperation.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/States.h"
#include "model/utilities/Localization.h"
#include "model/utilities/MyError.h"
#include "model/utilities/PathHelpers.h"
#include "views/common/MyTextField.h"
#include "views/sidebar/MyOutlineView.h"

#include <QApplication>
#include <QPalette>
#include <QTimer>

MyTextField2::MyTextField2(const DirItemPtr& node, States* states, MyOutlineView* outline, QWidget* parent)
    : QLineEdit(parent)
    , dir(node)
    , global(states)
    , outlineView(outline)
    , m_originalUrl(node->originalUrl)
    , m_destinationUrl(node->destinationUrl)
    , m_isVolume(node->isVolume)
    , m_isRootPath(node->path == QLatin1String("/"))
{
    fileName = node->name ? *node->name : node->description();
    // A volume is renamed by its label, which is the name its row shows; a folder's name shows as the
    // file views show it.
    m_ownName = m_isVolume ? *fileName : lastPathComponent(urlPath(node->originalUrl));
    fullFileName = m_isVolume ? m_ownName : visibleFileName(m_ownName);
    setFrame(false);
    setAutoFillBackground(true);
    // The outline's own base is clear; the field covers the row's name with the usual field colour.
    QPalette colors = palette();
    colors.setColor(QPalette::Base, QApplication::palette(this).color(QPalette::Active, QPalette::Base));
    setPalette(colors);
    // A secondary click goes to the outline's menu, not to the editor.
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!oldString)
            oldString = fullFileName.value_or(QString());
    });
}

bool MyTextField2::canEdit(const DirItem& node)
{
    if (node.isCategory || node.isNonEnumerable)
        return false;
    // Top-level nodes are the sections' own entries; only a volume whose label can be written is
    // renamed there.
    if (!node.parentNode())
        return node.isVolume && node.canRename();
    return node.originalUrl.isLocalFile() && !lastPathComponent(node.originalUrl.path()).isEmpty();
}

std::optional<QString> MyTextField2::refusal(const QString& name, const QString& oldName)
{
    return MyTextField::refusal(oldName, name);
}

int MyTextField2::selectionLength(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? int(name.size()) : int(dot);
}

void MyTextField2::beginEditing()
{
    const QString name = fullFileName.value_or(QString());
    setText(name);
    // A volume's name has no extension: all of it is selected.
    const int selected = m_isVolume ? int(name.size()) : selectionLength(name);
    setSelection(0, selected);
    // The item view selects the whole text of a new line editor after this; the stem wins.
    QTimer::singleShot(0, this, [this, name, selected] {
        if (text() == name && !oldString)
            setSelection(0, selected);
    });
    if (outlineView)
        outlineView->isEditing = true;
}

bool MyTextField2::commit()
{
    const QString old = oldString.value_or(fullFileName.value_or(QString()));
    // What the field still shows as it was keeps the name's own characters and bytes.
    const QString name = m_isVolume ? text() : editedFileName(m_ownName, text());
    if (const std::optional<QString> reason = refusal(name, old)) {
        showError(MyError(*reason));
        setText(old);
        return false;
    }
    if (m_isVolume) {
        if (name == m_ownName) {
            setText(fileName.value_or(QString()));
            return false;
        }
        FileOperation(global).renameVolumeOrItem(m_destinationUrl, name);
        setText(fileName.value_or(QString()));
        return true;
    }
    const bool onDevice = m_originalUrl.scheme() == QLatin1String("idevice");
    if (!onDevice && !m_originalUrl.isLocalFile())
        return false;
    const QString oldPath = urlPath(m_originalUrl);
    const QString folder = oldPath.left(oldPath.lastIndexOf(QLatin1Char('/')));
    const QString newPath = (m_isRootPath ? QString() : folder) + QLatin1Char('/') + name;
    if (newPath == oldPath) {
        setText(fileName.value_or(QString()));
        return false;
    }
    if (onDevice) {
        // A folder on a device is renamed through its file service.
        const QUrl newURL = deviceEntryURL(m_originalUrl.host(), newPath).value_or(QUrl());
        FileOperation(global).rename(m_originalUrl, newURL, true);
    } else {
        FileOperation(global).performRename(oldPath, newPath, true);
    }
    setText(fileName.value_or(QString()));
    return true;
}
