/*
 * Keeps and paints a pile of up to three pictures for the selected items. A selection is merged
 * into the order in which its items joined, and the last three are turned into layers one after
 * the other: the picture is made on a background queue, stored and repainted on the main thread,
 * then the next one starts. A run ends early through a shared flag given to the background work
 * and a generation number compared before a result is stored.
 */
#include "views/info/MultiImage.h"

#include "model/files/SortOrder.h"
#include "model/listing/SortDescriptors.h"
#include "model/prefs/States.h"
#include "platform/DispatchQueue.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

// Items are matched by URL, so a record made anew for the same URL is still the same item; the
// kept entries are the older records. With ordered A, B, C and sorted D, C, B the result is B, C,
// D.
QList<FileItemPtr> orderedSelectionAfter(const QList<FileItemPtr>& ordered, const QList<FileItemPtr>& sorted)
{
    const auto contains = [](const QList<FileItemPtr>& list, const FileItemPtr& item) {
        return std::any_of(list.begin(), list.end(), [&](const FileItemPtr& other) { return other->url == item->url; });
    };
    QList<FileItemPtr> result;
    for (const FileItemPtr& item : ordered) {
        if (contains(sorted, item))
            result.append(item);
    }
    QList<FileItemPtr> additions;
    for (const FileItemPtr& item : sorted) {
        if (!contains(ordered, item))
            additions.append(item);
    }
    return result + additions;
}

namespace {

constexpr int pileSide = 293;
constexpr double frameSide = 290;

QSizeF fittedSize(const QImage& image, double divisor)
{
    // A divisor of 2 gives a square of 145, in which a 400 x 200 picture becomes 145 x 72.5.
    const double side = frameSide / divisor;
    return QSizeF(image.size()).scaled(QSizeF(side, side), Qt::KeepAspectRatio);
}

// A soft shadow under a picture: the picture's shape blurred, black at a third.
QImage shadowOf(const QImage& image, double radius)
{
    // The blur spreads outwards, so the mask has a margin of twice the radius on each side: for
    // radius 5 the picture sits at 10, 10. paintEvent moves the shadow back by the same margin.
    QImage mask(image.size() + QSize(int(radius * 4), int(radius * 4)), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.drawImage(QPointF(radius * 2, radius * 2), image);
        // SourceIn keeps the picture's alpha and replaces its colour, so transparent parts cast no
        // shadow.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(mask.rect(), QColor(0, 0, 0, 84));
    }
    // A box blur in two passes is enough for a shadow this small.
    const int r = std::max(1, int(radius));
    QImage blurred = mask;
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 averages along the row, pass 1 along the column. The window must read values from
        // before the pass, hence the copy; the first scanLine() call detaches blurred from it.
        QImage source = blurred;
        for (int y = 0; y < source.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(blurred.scanLine(y));
            for (int x = 0; x < source.width(); ++x) {
                int alpha = 0, count = 0;
                for (int dx = -r; dx <= r; ++dx) {
                    const int sx = x + (pass == 0 ? dx : 0);
                    const int sy = y + (pass == 1 ? dx : 0);
                    if (sx < 0 || sy < 0 || sx >= source.width() || sy >= source.height())
                        continue;
                    alpha += qAlpha(pass == 0 ? in[sx] : reinterpret_cast<const QRgb*>(source.constScanLine(sy))[x]);
                    ++count;
                }
                out[x] = qRgba(0, 0, 0, count ? alpha / count : 0);
            }
        }
    }
    return blurred;
}

} // namespace

MultiImage::MultiImage(States* global, QWidget* parent)
    : QWidget(parent)
    , m_global(global)
{
    setFixedSize(pileSide, pileSide);
}

MultiImage::~MultiImage()
{
    stop();
}

QSize MultiImage::sizeHint() const
{
    return {pileSide, pileSide};
}

void MultiImage::stop()
{
    cancelRun();
    // A stopped pile may hold only part of its pictures: the next selection loads them again.
    m_selectionURLs.clear();
}

// The flag reaches work in progress, which holds its own reference to it; the generation turns
// away a result already queued for the main thread. Dropping the pointer makes isLoading() false.
void MultiImage::cancelRun()
{
    if (m_cancelled)
        m_cancelled->store(true);
    m_cancelled.reset();
    ++m_generation;
}

void MultiImage::setSelection(const QList<FileItemPtr>& selection, bool reload)
{
    QList<QUrl> urls;
    for (const FileItemPtr& item : selection)
        urls.append(item->url);
    // The panel shows its content again for any change of the window's state: the same selection
    // keeps the pictures it has (or is making).
    if (!reload && urls == m_selectionURLs && (isLoading() || !m_ordered.isEmpty()))
        return;
    m_selectionURLs = urls;
    QList<FileItemPtr> sorted = selection;
    if (m_global)
        sortFileItems(sorted, viewSortOptions(m_global->applied, m_global->sortDescriptors));
    // m_ordered survives stop(), so items that stay selected keep their place when loading starts
    // again.
    m_ordered = orderedSelectionAfter(m_ordered, sorted);
    loadImages();
}

void MultiImage::loadImages()
{
    cancelRun();
    const qsizetype n = m_ordered.size();
    if (n == 0) {
        m_layers = {};
        update();
        return;
    }
    // Copied here: the pictures are made without reading the shared records.
    QList<PreviewSubject> subjects;
    // Newest first: of five items the indices 4, 3 and 2 become layers 0, 1 and 2. With two items
    // n - 3 is negative and the bound is 0.
    for (qsizetype i = n - 1; i >= std::max<qsizetype>(0, n - 3); --i)
        subjects.append(PreviewSubject::of(*m_ordered[i]));
    if (subjects.size() < 3) {
        m_layers[2] = {};
        update();
    }
    m_cancelled = std::make_shared<std::atomic_bool>(false);
    loadLayer(0, subjects, m_generation);
}

// Handles one layer, then calls itself for the next from the main thread. The background part
// works on copies, including the pixel ratio read beforehand.
void MultiImage::loadLayer(int index, QList<PreviewSubject> subjects, quint64 generation)
{
    if (index >= subjects.size()) {
        // Cleared before the signal, so a slot of loaded() finds isLoading() false.
        m_cancelled.reset();
        emit loaded();
        return;
    }
    const std::shared_ptr<std::atomic_bool> cancelled = m_cancelled;
    const double scale = devicePixelRatioF();
    QPointer<MultiImage> self(this);
    DispatchQueue::global().async([self, index, subjects, generation, cancelled, scale] {
        const PreviewSubject& subject = subjects[index];
        const PreviewPicture picture = PreviewPictures::pileImage(scale, subject, cancelled.get());
        DispatchQueue::main().async([self, index, subjects, generation, picture, url = subject.url] {
            // A run the selection has moved past stores nothing more.
            if (!self || self->m_generation != generation)
                return;
            const QSizeF size = picture.image.size();
            // A null picture is stored too: paintEvent skips it and the run goes on.
            Layer layer {picture.image, PreviewPictures::fitDivisor(size), picture.isThumbnail, url, {}};
            if (layer.isThumbnail && !layer.image.isNull()) {
                const QSize fitted = fittedSize(layer.image, layer.divisor).toSize();
                // The shadow is measured in the widget's units. With a pixel ratio of 2 left on,
                // the picture would be drawn into the mask at half its size.
                QImage plain = layer.image;
                plain.setDevicePixelRatio(1);
                // The radii 5 and 4 must match the shadow values in paintEvent, which works out
                // the margin from them.
                layer.shadow = shadowOf(
                    plain.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation), index == 0 ? 5 : 4);
            }
            self->m_layers[index] = layer;
            self->update();
            emit self->layerStored(index);
            self->loadLayer(index + 1, subjects, generation);
        });
    });
}

void MultiImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF center(width() / 2.0, height() / 2.0);
    // Bottom first: the third-last turned counter-clockwise, the second-last clockwise, then the top.
    const struct
    {
        int layer;
        double degrees;
        double shadow;
    } order[] = {{2, -10, 4}, {1, 10, 4}, {0, 0, 5}};
    for (const auto& step : order) {
        const Layer& layer = m_layers[step.layer];
        if (layer.image.isNull())
            continue;
        const QSizeF fitted = fittedSize(layer.image, layer.divisor);
        painter.save();
        painter.translate(center);
        painter.rotate(step.degrees);
        const QRectF target(-fitted.width() / 2, -fitted.height() / 2, fitted.width(), fitted.height());
        if (!layer.shadow.isNull())
            painter.drawImage(target.topLeft() - QPointF(step.shadow * 2, step.shadow * 2), layer.shadow);
        painter.drawImage(target, layer.image);
        painter.restore();
    }
}
