#pragma once

#include "model/info/PreviewPictures.h"
#include "model/files/FileItem.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <memory>

class States;

// The order items joined a selection: those still selected keep their places, new ones (in the
// window's sort order) go to the end. Pure.
QList<FileItemPtr> orderedSelectionAfter(const QList<FileItemPtr>& ordered, const QList<FileItemPtr>& sortedSelection);

// The pile of pictures of a selection: the last three items that joined it, the newest straight on
// top and the two before it turned by ten degrees to either side. Pictures are made one after the
// other in the background, each stored as it comes, and a change of selection stops the run.
class MultiImage : public QWidget
{
    Q_OBJECT

public:
    explicit MultiImage(States* global, QWidget* parent = nullptr);
    ~MultiImage() override;

    // Takes the window's selection (sorted as its views sort) and loads the three pictures, when
    // the selection changed (item by item) or `reload` asks for fresh pictures.
    void setSelection(const QList<FileItemPtr>& selection, bool reload = false);
    // The running load stops; nothing more is stored.
    void stop();

    const QList<FileItemPtr>& orderedSelection() const { return m_ordered; }
    struct Layer
    {
        QImage image;
        double divisor = 1.0;
        bool isThumbnail = false;
        QUrl url;
        // Drawn under a thumbnail; made once when the picture is stored.
        QImage shadow;
    };
    // Top, middle and bottom.
    const std::array<Layer, 3>& layers() const { return m_layers; }
    bool isLoading() const { return bool(m_cancelled); }

    QSize sizeHint() const override;

signals:
    // A layer's picture was stored; after the last one of a run, `loaded`.
    void layerStored(int index);
    void loaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadImages();
    void cancelRun();
    void loadLayer(int index, QList<PreviewSubject> subjects, quint64 generation);

    QPointer<States> m_global;
    QList<FileItemPtr> m_ordered;
    QList<QUrl> m_selectionURLs;
    std::array<Layer, 3> m_layers;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic_bool> m_cancelled;
};
