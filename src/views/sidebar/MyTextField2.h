#pragma once

#include "model/dirs/DirItem.h"

#include <QLineEdit>
#include <QPointer>
#include <QUrl>

#include <optional>

class MyOutlineView;
class States;

// The name field of a sidebar row while it is renamed in place. It keeps the location it renames
// from the moment editing began, so a tree change during the edit cannot redirect the rename.
// Main thread only.
class MyTextField2 : public QLineEdit
{
    Q_OBJECT

public:
    MyTextField2(const DirItemPtr& dir, States* global, MyOutlineView* outlineView, QWidget* parent);

    std::weak_ptr<DirItem> dir;
    QPointer<States> global;
    QPointer<MyOutlineView> outlineView;
    // The text when the user began typing, the item's file name as shown, and the name shown in the row.
    std::optional<QString> oldString;
    std::optional<QString> fullFileName;
    std::optional<QString> fileName;

    // Whether a node may be renamed in place at all.
    static bool canEdit(const DirItem& node);
    // Why a name cannot be used (empty, ".", "..", a "/" or NUL, longer than a file name may be);
    // none when it can.
    static std::optional<QString> refusal(const QString& name, const QString& oldName);
    // How much of a file name is selected when editing starts: up to its last ".", all without one.
    static int selectionLength(const QString& name);

    // Shows the item's file name with its stem selected.
    void beginEditing();
    // Renames the item to the typed name, or reports why not. Answers whether a rename was asked for.
    bool commit();

private:
    // The item's own name, of which the field shows fullFileName.
    QString m_ownName;
    QUrl m_originalUrl;
    QUrl m_destinationUrl;
    bool m_isVolume = false;
    bool m_isRootPath = false;
};
