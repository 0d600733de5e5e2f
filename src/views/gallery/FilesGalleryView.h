#pragma once

#include "model/files/FileItem.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

class FileList;
class FileRowModel;
class FilesEmptyState;
class GalleryControlRow;
class GalleryPreview;
class GalleryStripe;
class FileView;
class LoadingIndicator;
class States;

// The gallery presentation of a folder: the large preview of the selection above, its row of
// controls along the preview's bottom edge, and the thumbnail strip of the folder's items below, with
// the empty state or the loading indicator over the strip. A view over the window's rows and their
// one selection, like the table and the list. Main thread.
class FilesGalleryView : public QWidget
{
    Q_OBJECT

public:
    FilesGalleryView(
        States* states, const std::shared_ptr<FileList>& list, FileRowModel* rows, QWidget* parent = nullptr);

    GalleryPreview* preview() const { return m_preview; }
    GalleryControlRow* controlRow() const { return m_controls; }
    GalleryStripe* strip() const { return m_strip; }
    QWidget* stripPane() const { return m_pane; }
    // The window's table, over the same rows: the Quick Look panel it controls is the strip's.
    void setWindowHost(FileView* table);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Page Up and Page Down in the strip page through a PDF in the preview.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void updateLayers();
    double supplement() const;
    void selectAsRowsCome();
    void askToSelectOnOpen();
    // A folder opened in the gallery selects the item last selected there, else its first item, once
    // its items are listed.
    void selectOnOpen();
    // Whether the first item of the folder opened is still to be chosen: the preview then waits for
    // it without a word.
    void setSelectOnOpen(bool waiting);
    void rememberSelection();
    QString shownFolderKey() const;

    QPointer<States> m_states;
    std::shared_ptr<FileList> m_list;
    GalleryPreview* m_preview;
    GalleryControlRow* m_controls;
    QWidget* m_pane;
    GalleryStripe* m_strip;
    FilesEmptyState* m_emptyState;
    LoadingIndicator* m_loading;
    // The item last selected in each folder shown in this window, by the folder's URL, with its row
    // then: where it is looked for first when the folder shows again.
    struct Remembered
    {
        QUrl url;
        int row = 0;
    };
    QHash<QString, Remembered> m_lastSelected;
    bool m_selectOnOpen = false;
    bool m_selectAsked = false;
};
