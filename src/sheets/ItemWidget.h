#pragma once

#include "model/files/FileItem.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QLabel;

// The summary of one item in the name-conflict sheets: picture, name, size, pixel size of an
// image, for folders the number of items inside (counted here, off the interface thread), and the
// dates. The thumbnail replaces the icon once it is made.
class ItemWidget : public QWidget
{
    Q_OBJECT

public:
    ItemWidget(FileItemPtr item, bool directories, QWidget* parent = nullptr);
    ~ItemWidget() override;

    const FileItemPtr& fileItem() const { return m_item; }
    std::optional<quint64> itemsInside() const { return m_itemsInside; }
    bool showsThumbnail() const { return m_showThumbnail; }
    // The texts of the rows below the name, in order, as shown (bold markup included).
    QStringList rowTexts() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void startThumbnail();
    void startCount();

    FileItemPtr m_item;
    bool m_directories;
    std::optional<quint64> m_itemsInside;
    bool m_showThumbnail = false;
    std::shared_ptr<std::atomic_bool> m_countCancelled;
    int m_subscription = -1;
    QLabel* m_picture = nullptr;
    QLabel* m_name = nullptr;
    QList<QLabel*> m_rows;
};

// The existing item and the incoming one side by side, a chevron pointing at the existing one.
class ConflictComparison : public QWidget
{
    Q_OBJECT

public:
    ConflictComparison(
        FileItemPtr existing, FileItemPtr incoming, bool directories, QWidget* parent = nullptr);
    ItemWidget* existingItem() const { return m_existing; }
    ItemWidget* incomingItem() const { return m_incoming; }

private:
    ItemWidget* m_existing;
    ItemWidget* m_incoming;
};
