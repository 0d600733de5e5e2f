#pragma once

#include "views/info/InfoSection.h"

#include <QString>

class QTextEdit;

class DirItem;
class MyTextField;
class QHBoxLayout;
class QLabel;
class QToolButton;

// The top row of the single item view: the item's icon, its name, which a click turns into a
// rename field, and, for the window's current folder on an ejectable or external volume, Eject.
class ItemHeader : public InfoSection
{
    Q_OBJECT

public:
    explicit ItemHeader(QWidget* parent = nullptr);

    void showItem(const InfoItem& item, bool sameItem) override;
    void clearItem() override;

    // The name as the header shows it.
    QString nameText() const;
    bool isRenaming() const;
    // Whether a click on the name starts renaming now.
    bool canRename() const;
    // Turns the name into the rename field, its stem selected (a click on the name does this).
    void startRenaming();
    MyTextField* renameField() const { return m_field; }
    QToolButton* ejectButton() const { return m_eject; }

    // The header's name for an item: a device root's device name, "Trash" for the Trash's folder, a
    // document container's display name, else the full file name.
    static QString nameOf(const FileItem& item);
    // The user's Trash itself, which is neither renamed nor shown by its folder's name.
    static bool isTrashFolder(const FileItem& item);

signals:
    // The user asked to eject the volume the view describes.
    void ejectRequested(const std::shared_ptr<DirItem>& volume);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTruncation();
    void endRenaming(bool commit);
    bool isDeviceRoot() const;

    InfoItem m_item;
    QLabel* m_icon;
    QLabel* m_name;
    MyTextField* m_field = nullptr;
    QToolButton* m_eject;
    QHBoxLayout* m_row;
    QString m_fullName;
};

// The kind line: kind, item count and size in one text.
//   kind ", " [count] [", " size]
// The kind is "Current folder" / "Current archive" for the window's own folder, else the item's
// kind; the count "%n items" when counted, "No access" for a selected folder that could not be;
// the size "···" while a requested size is being summed. Laid out in a `paragraph` of a direction,
// each part keeps its own.
QString kindLineText(const FileItem& item, bool currFolder, bool currDirIsArchive, bool gotSize,
    Qt::LayoutDirection paragraph = Qt::LayoutDirectionAuto);

// The row under the header that starts with the kind line; the size line's buttons go after it.
class KindLine : public InfoSection
{
    Q_OBJECT

public:
    explicit KindLine(QWidget* parent = nullptr);

    void showItem(const InfoItem& item, bool sameItem) override;
    QString text() const;
    // The row that holds the kind line, for the controls that follow it.
    QHBoxLayout* row() const { return m_row; }

private:
    QLabel* m_label;
    QHBoxLayout* m_row;
};

class ItemPathText;

// The item's full path, under the header while a search lists items of many folders.
class ItemPathRow : public InfoSection
{
    Q_OBJECT

public:
    explicit ItemPathRow(QWidget* parent = nullptr);
    void showItem(const InfoItem& item, bool sameItem) override;
    // The path as shown: selectable, copied with Ctrl+C and from its context menu.
    QTextEdit* pathText() const;

private:
    ItemPathText* m_path;
};
