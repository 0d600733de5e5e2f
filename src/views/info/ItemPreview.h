#pragma once

#include "model/info/PreviewPictures.h"
#include "views/info/InfoSection.h"

#include <QLabel>
#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>

class AFCLocalPreview;
class QLImage;
class QPlainTextEdit;
class QVBoxLayout;

// The picture of an item, drawn 293 points wide at the height that keeps its proportions (at most
// 8000), inside a 1-point frame; a film's poster carries a play symbol.
class PreviewPictureLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PreviewPictureLabel(QWidget* parent = nullptr);
    void setPicture(const QImage& image, double height);
    void setPoster(bool poster);
    // A view laid over the whole frame in place of the picture (the live preview); it is drawn
    // instead of the picture while it shows.
    void setCover(QWidget* cover);
    const QImage& picture() const { return m_image; }
    double pictureHeight() const { return m_height; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyHeight();

    QImage m_image;
    double m_height = 0;
    bool m_poster = false;
    QPointer<QWidget> m_cover;
};

// The still or video preview of the single item view: the item's thumbnail (made in the background
// and stored only while it is still the item shown), or the large icon; a film shows its poster until
// a click starts the player (its picture as high as the film's proportions ask, 273 points wide,
// playing at once). A document with a live preview (a PDF, every page scrolled through; an
// animated GIF playing) shows it in the frame its thumbnail sets. Audio, short texts and files in the
// gallery are left to the other sections.
class ItemPreview : public InfoSection
{
    Q_OBJECT

public:
    explicit ItemPreview(QWidget* parent = nullptr);
    ~ItemPreview() override;

    void showItem(const InfoItem& item, bool sameItem) override;
    void reloadItem(const InfoItem& item) override;
    void clearItem() override;

    // Makes the picture of the shown item again.
    void reloadPreviewImage();

    PreviewPictureLabel* pictureLabel() const { return m_picture; }
    // The live preview of a document; shown only for those that have one.
    QLImage* quickLookImage() const { return m_quickLook; }
    bool showsQuickLook() const { return m_usesQuickLook; }
    // Whether an item is shown live rather than by its picture: a document of a kind the live view
    // draws (a PDF, a GIF, a text), not a cloud placeholder, a local file or one on a device (shown
    // from its private copy once that is there).
    static bool wantsQuickLook(FileItem& item);
    // The private copy a device item is played or shown live from.
    AFCLocalPreview* devicePreview() const { return m_afcPreview; }
    // The start of a text file, shown live in place of a picture.
    QPlainTextEdit* textView() const { return m_text; }
    QWidget* player() const { return m_player; }
    bool isPoster() const { return m_isVideo && !m_player; }
    // Pictures made so far for this view; for tests and benchmarks.
    int loadsFinished() const { return m_loadsFinished; }

    // Whether the section shows for the item in a window of this view kind.
    static bool applies(const FileItem& item, bool gallery);
    // The sections before it in the view that show some items in its place (a player, a text
    // editor): while one of them shows, the preview does not.
    void setAlternatives(const QList<InfoSection*>& sections);

signals:
    void previewShown();

private:
    void startPlayer();
    void openPlayer(const QUrl& url, double aspect);
    void closePlayer();
    // The file the live view and the player read: the item's own, or its device copy (none while
    // that is being made).
    std::optional<QUrl> localUrl() const;
    void onDeviceCopy();

    InfoItem m_item;
    QVBoxLayout* m_column;
    PreviewPictureLabel* m_picture;
    QLImage* m_quickLook;
    bool m_usesQuickLook = false;
    // Flipped by each reload request of the panel: the live preview reads its file again.
    bool m_quickLookUpdate = false;
    QPlainTextEdit* m_text;
    QWidget* m_player = nullptr;
    // Counts player starts: a start whose size reading comes back after another item, or after
    // the player closed, opens nothing.
    quint64 m_playerRun = 0;
    QList<QPointer<InfoSection>> m_alternatives;
    bool m_isVideo = false;
    // A click on a device film's poster before its copy was there: it plays when the copy comes.
    bool m_playRequested = false;
    AFCLocalPreview* m_afcPreview;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic_bool> m_cancelled;
    int m_loadsFinished = 0;
};
