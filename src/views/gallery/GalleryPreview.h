#pragma once

#include "model/files/FileItem.h"
#include "views/gallery/GalleryGeometry.h"
#include "views/gallery/GalleryImages.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AFCLocalPreview;
class EventMonitorView;
class LiveTextLayer;
class QLabel;
class QToolButton;
class States;

// The large preview of the gallery: the selected picture fitted or zoomed and panned, a carousel of
// two to ten items, the count of more, a film or a sound in its player, and the words of a picture
// picked out while Live Text is on. It follows the window's selection; a picture that arrives for a
// selection that has moved on is dropped (each load carries a generation number). Main thread.
class GalleryPreview : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { None, Single, Video, Audio, Carousel, TooMany };

    struct CarouselImage
    {
        QImage image;
        int id = 0;
        QString title;
    };

    explicit GalleryPreview(States* states, QWidget* parent = nullptr);
    ~GalleryPreview() override;

    Mode mode() const { return m_mode; }
    // Whether "No selection" is written while nothing is selected: not while the view is about to
    // choose the first item of a folder it opens, whose rows are still coming.
    void setShowsNoSelection(bool shows);
    bool showsNoSelection() const { return m_showsNoSelection; }
    // What a selection is shown as: nothing, a film, a sound, a picture, the carousel, or a count.
    static Mode modeFor(const QList<FileItemPtr>& selection);
    // The size of the gallery's whole area and the preview's usable size.
    void setContentArea(QSizeF contentArea, QSizeF windowSize);
    QSizeF contentArea() const { return m_contentArea; }
    QSizeF windowSize() const { return m_windowSize; }

    // --- the single picture ---
    FileItemPtr shownItem() const { return m_item; }
    const QImage& originalImage() const { return m_original; }
    const QImage& displayedImage() const { return m_displayed; }
    // Its own size in points (pixels at zoom 1).
    QSizeF imageSize() const { return m_imageSize; }
    bool imageHasAlpha() const { return m_imageHasAlpha; }
    bool isLoading() const { return m_loading; }
    // Where the picture is drawn, in this widget's coordinates.
    QRectF imageFrame() const;

    // --- zoom and pan ---
    const GalleryGeometry::Zoom& zoom() const { return m_zoom; }
    float actualZoom() const { return m_actualZoom; }
    QSizeF offset() const { return m_offset; }
    void zoomIn();
    void zoomOut();
    void setLockZoom(bool lock);
    // The wheel over the preview; false when the point lies outside it.
    bool wheelZoom(QPointF position, int verticalDelta);
    // Brings the pan back within the picture's edges, animated unless `animated` is false.
    void refitOffset(bool animated = true);

    // --- background and transforms ---
    BackgroundColor background() const { return m_background; }
    void setBackground(BackgroundColor color);
    bool operationInProgress() const { return m_opInProgress; }
    bool transformFailed() const { return m_wasError; }
    // Turns or mirrors the selected picture's file (with undo); code 0 to 3.
    void transformSelectedImage(int code);

    // --- carousel ---
    const QList<CarouselImage>& carouselImages() const { return m_images; }
    double carouselPosition() const { return m_dragging; }
    void dragCarousel(double translation);
    void endCarouselDrag(double predictedTranslation);

    // --- media ---
    QWidget* player() const { return m_player; }
    // The file the player plays: the item's own, or the private copy of a file on a device.
    const QUrl& mediaUrl() const { return m_mediaUrl; }
    AFCLocalPreview* devicePreview() const { return m_afcPreview; }
    double videoAspect() const { return m_videoAspect; }
    QSizeF playerFrame() const;

    LiveTextLayer* liveTextLayer() const { return m_liveText; }

    // --- the pages of a PDF ---
    // The page shown (from 0) and the document's page count; 0 for anything but a PDF.
    int pdfPage() const { return m_pdfPage; }
    int pdfPageCount() const { return int(m_pdfPageSizes.size()); }
    // Shows the page `delta` pages on, within the document; false when there is none to go to.
    bool stepPdfPage(int delta);
    // The bar over the preview with the page buttons and the page number; shown for a PDF of
    // several pages.
    QWidget* pageBar() const { return m_pageBar; }

signals:
    // Anything the control row shows changed.
    void stateChanged();
    // A secondary click on the preview asks for the shown items' context menu.
    void contextMenuRequested(const QPoint& globalPoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void onSelectionChanged();
    void reloadSingle(bool resetView);
    void loadCarousel();
    void showMedia(bool video);
    void makePlayer(const QUrl& url, bool video);
    void dropPlayer();
    void applyPicture(const GalleryImages::Picture& picture);
    void updateDisplayed();
    void updateActualZoom();
    // Decodes the picture again when the zoom shows more pixels than the decoded copy holds.
    void ensureResolution();
    void setOffsetAnimated(QSizeF target);
    void layoutChildren();
    void updateLiveText();
    QSize decodeBounds() const;
    void paintTooMany(QPainter& painter, int count);
    void paintCarousel(QPainter& painter);
    // Reads the page sizes of a PDF shown alone, and lets go of the one shown before.
    void loadPdfPages();
    void updatePageBar();

    QPointer<States> m_states;
    Mode m_mode = Mode::None;
    bool m_showsNoSelection = true;
    QSizeF m_contentArea;
    QSizeF m_windowSize;

    FileItemPtr m_item;
    QImage m_original;
    QImage m_displayed;
    QSizeF m_imageSize;
    bool m_imageHasAlpha = false;
    bool m_loading = false;
    bool m_isImageFile = false;
    // Each load of the single picture, the carousel and the media set-up; a result of an older one
    // is dropped.
    quint64 m_generation = 0;
    quint64 m_resolutionGeneration = 0;
    quint64 m_mediaGeneration = 0;

    GalleryGeometry::Zoom m_zoom;
    float m_actualZoom = 1.f;
    QSizeF m_offset;
    QSizeF m_savedOffset;
    QVariantAnimation m_offsetAnimation;

    BackgroundColor m_background = BackgroundColor::transparent;
    bool m_opInProgress = false;
    bool m_wasError = false;

    QList<CarouselImage> m_images;
    std::shared_ptr<std::function<void(int)>> m_carouselChain;
    double m_snapped = 0;
    double m_dragging = 0;
    QVariantAnimation m_carouselAnimation;

    QWidget* m_player = nullptr;
    QUrl m_mediaUrl;
    // The private copy a film or sound on a device plays from.
    AFCLocalPreview* m_afcPreview;
    double m_videoAspect = 16.0 / 9.0;

    // A press that may become a drag of the picture or the carousel.
    std::optional<QPointF> m_pressAt;
    bool m_dragActive = false;
    QPointF m_lastMove;
    qint64 m_lastMoveTime = 0;
    double m_velocity = 0;

    QToolButton* m_stepLeft;
    QToolButton* m_stepRight;
    LiveTextLayer* m_liveText = nullptr;
    // The PDF shown alone: its file, its pages' sizes and the page shown.
    QString m_pdfPath;
    QList<QSizeF> m_pdfPageSizes;
    int m_pdfPage = 0;
    QWidget* m_pageBar;
    QToolButton* m_pagePrevious;
    QToolButton* m_pageNext;
    QLabel* m_pageLabel;
    std::unique_ptr<EventMonitorView> m_wheelMonitor;
};
