#include "platform/ThemeIcons.h"

#include "platform/BackgroundPool.h"
#include "platform/DispatchQueue.h"
#include "platform/ThemeIconFiles.h"
#include "platform/ThemeIconTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QSvgRenderer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// Resources of a library are registered by a call outside any namespace.
static void initOwnPictures()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(devices);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool hasGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Without a desktop session (a bare X server, a minimal window manager) Qt knows no icon theme;
// look in Adwaita then, which every Debian desktop installs. GUI thread only.
void ensureFallbackTheme()
{
    static const bool done = [] {
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == u"hicolor")
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    Q_UNUSED(done);
}

// Whether Qt's last resort, the fallback folders of loose pictures, has a picture named `name`.
bool inFallbackFolders(const QString& name)
{
    for (const QString& folder : QIcon::fallbackSearchPaths()) {
        for (const char* suffix : {".png", ".svg", ".xpm"}) {
            if (QFileInfo::exists(folder + u'/' + name + QLatin1String(suffix)))
                return true;
        }
    }
    return false;
}

// GUI thread only.
QIcon resolve(const QStringList& names)
{
    ensureFallbackTheme();
    const ThemeIconFiles::Setup setup = ThemeIconFiles::current();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        if (name.isEmpty())
            continue;
        // A picture of our own, from the resources.
        if (name.startsWith(QLatin1String(":/"))) {
            initOwnPictures();
            if (QFile::exists(name))
                return QIcon(name);
            continue;
        }
        // A name no theme of the chain has sends Qt's loader through every inherited theme, reading
        // their indexes on this thread (hicolor's takes milliseconds); once the chain read at start
        // tells it is missing, the next name is asked instead.
        if (i + 1 < names.size() && ThemeIconFiles::hasIfRead(setup, name) == false
            && !inFallbackFolders(name))
            continue;
        QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return {};
}

// GUI thread only.
QImage render(const QStringList& names, int pixels)
{
    const QIcon icon = resolve(names);
    if (icon.isNull())
        return {};
    QImage image = icon.pixmap(QSize(pixels, pixels), 1.0).toImage();
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(1.0);
    if (image.width() == pixels && image.height() == pixels)
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A theme without the size hands out a smaller picture: centre it on a square of the size asked.
    QImage square(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    const QImage scaled = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage((pixels - scaled.width()) / 2, (pixels - scaled.height()) / 2, scaled);
    return square;
}

struct ImageCache
{
    std::mutex lock;
    QHash<QString, QImage> images;
};

ImageCache& imageCache()
{
    static ImageCache cache;
    return cache;
}

// Icons come from pictures decoded at the size drawn: Qt's loader would decode the theme's largest
// picture (often 512 px) on the GUI thread and keep it for each kind, and it asks every image
// plugin about each PNG it reads. Those drawn this large or larger are decoded by a worker.
constexpr int decodedAsideFrom = 32;

// The GUI thread's DecodingHere in force: how many, and until when.
struct DecodingHereState
{
    int depth = 0;
    QElapsedTimer clock;
    qint64 budgetNs = 0;
};

DecodingHereState& decodingHereState()
{
    static DecodingHereState state;
    return state;
}

bool decodingHere()
{
    const DecodingHereState& state = decodingHereState();
    return state.depth > 0 && state.clock.nsecsElapsed() < state.budgetNs;
}

// The threads that decode theme pictures for the GUI thread: idle at start, unlike the background
// pool, which reads the themes and loads plugins then.
QThreadPool& pictureWorkers()
{
    static QThreadPool pool;
    static const bool limited = [] {
        pool.setMaxThreadCount(2);
        return true;
    }();
    Q_UNUSED(limited);
    return pool;
}

// Theme pictures at the sizes drawn, per names, pixel size and scale; GUI thread only. A picture
// drawn on a widget for the first time is decoded by a worker: the generic document stands in for
// it meanwhile, and the places that waited are repainted when it arrives.
class SizedPictures
{
public:
    static SizedPictures& shared()
    {
        static SizedPictures pictures;
        return pictures;
    }

    // The picture to draw now: the icon, its stand-in (null: nothing yet), or none when the theme
    // has no file for the names and Qt's own lookup should draw them. Without `widget` the picture is
    // decoded before this returns.
    std::optional<QImage> picture(const QStringList& names, int side, double ratio, QObject* widget = nullptr)
    {
        const int scale = std::max(1, int(std::ceil(ratio)));
        const int pixels = std::max(1, int(std::ceil(side * ratio)));
        const QString key = names.join(u'|') + u'@' + QString::number(pixels) + u'x' + QString::number(scale);
        const ThemeIconFiles::Setup& files = setup();
        auto found = m_entries.find(key);
        if (found == m_entries.end() || (found->state == State::Pending && !widget)) {
            if (m_entries.size() > 1024) {
                forgetDrawn();
                found = m_entries.find(key);
            }
            if (!widget) {
                // Wanted at once: decoded here (a worker's later answer for it is dropped).
                if (found == m_entries.end())
                    found = m_entries.insert(key, Entry());
                found->image = load(files, names, side, scale, pixels, ratio);
                found->state = found->image.isNull() ? State::Missing : State::Ready;
                repaint(*found);
            } else {
                const QImage placeholder = standIn(side, ratio);
                // The stand-in may be this very picture.
                found = m_entries.find(key);
                if (found == m_entries.end()) {
                    found = m_entries.insert(key, Entry());
                    found->waiters.append(widget);
                    pictureWorkers().start([key, names, side, scale, pixels, ratio, files] {
                        QImage image = load(files, names, side, scale, pixels, ratio);
                        QCoreApplication* app = QCoreApplication::instance();
                        if (!app)
                            return;
                        QMetaObject::invokeMethod(
                            app, [key, image = std::move(image)] { shared().arrived(key, image); },
                            Qt::QueuedConnection);
                    });
                    ++m_standInsDrawn;
                    return placeholder;
                }
            }
        }
        if (found->state == State::Ready)
            return found->image;
        if (found->state == State::Missing)
            return std::nullopt;
        found->waiters.append(widget);
        ++m_standInsDrawn;
        return standIn(side, ratio);
    }

    quint64 standInsDrawn() const { return m_standInsDrawn; }

private:
    enum class State { Pending, Ready, Missing };
    struct Entry
    {
        State state = State::Pending;
        QImage image;
        QList<QPointer<QObject>> waiters;
    };

    static QImage load(const ThemeIconFiles::Setup& setup, const QStringList& names, int side, int scale,
        int pixels, double ratio)
    {
        QImage image = ThemeIconFiles::decode(ThemeIconFiles::find(setup, names, side, scale), pixels);
        image.setDevicePixelRatio(ratio);
        return image;
    }

    const ThemeIconFiles::Setup& setup()
    {
        ensureFallbackTheme();
        ThemeIconFiles::Setup now = ThemeIconFiles::current();
        if (!(now == m_setup)) {
            // Another theme: what was drawn from the old one is drawn again.
            m_setup = std::move(now);
            m_entries.clear();
        }
        return m_setup;
    }

    QImage standIn(int side, double ratio)
    {
        static const QStringList generic
            = ThemeIcons::namesForMimeType(QStringLiteral("application/octet-stream"));
        return picture(generic, side, ratio).value_or(QImage());
    }

    void arrived(const QString& key, const QImage& image)
    {
        const auto found = m_entries.find(key);
        if (found == m_entries.end() || found->state != State::Pending)
            return;
        found->image = image;
        found->state = image.isNull() ? State::Missing : State::Ready;
        repaint(*found);
    }

    static void repaint(Entry& entry)
    {
        QList<QObject*> widgets;
        for (const QPointer<QObject>& widget : std::as_const(entry.waiters)) {
            if (widget && !widgets.contains(widget.data()))
                widgets.append(widget.data());
        }
        // Updates of one turn are painted together.
        for (QObject* widget : std::as_const(widgets))
            QMetaObject::invokeMethod(widget, "update");
        entry.waiters.clear();
    }

    // Sizes come and go with the zoom: keep the memory to what is being drawn.
    void forgetDrawn()
    {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->state == State::Pending)
                ++it;
            else
                it = m_entries.erase(it);
        }
    }

    ThemeIconFiles::Setup m_setup;
    QHash<QString, Entry> m_entries;
    quint64 m_standInsDrawn = 0;
};

// The theme's vector picture of a one-colour symbol, drawn at `pixels`: Qt's lookup takes it for
// such a symbol. Null for a symbol the theme draws otherwise, which Qt draws itself.
QImage drawShape(const ThemeIconFiles::Setup& setup, const QString& name, int pixels)
{
    QImage shape;
    const QString file = ThemeIconFiles::find(setup, {name}, pixels);
    if (file.endsWith(QLatin1String("-symbolic.svg"))) {
        QSvgRenderer renderer(file);
        QSize size = renderer.isValid() ? renderer.defaultSize() : QSize();
        size.scale(pixels, pixels, Qt::KeepAspectRatio);
        if (!size.isEmpty()) {
            shape = QImage(size, QImage::Format_ARGB32_Premultiplied);
            shape.fill(0);
            QPainter painter(&shape);
            renderer.render(&painter);
        }
    }
    return shape;
}

// Shapes of one-colour symbols that buttons draw, decoded by a worker once their window tells
// their sizes, ahead of its first paint. Keyed by the first name and the size in pixels: a shape is
// decoded only when the theme has that first name, so it is the picture the whole list finds too.
// Its picture is drawn the way Qt's vector icon engine draws it; one not prepared is drawn at its
// first paint, without Qt's loader, once the theme is read. GUI thread, but for the workers.
class PreparedSymbols
{
public:
    static PreparedSymbols& shared()
    {
        static PreparedSymbols symbols;
        return symbols;
    }

    void prepare(const QString& name, int pixels)
    {
        ensureFallbackTheme();
        const ThemeIconFiles::Setup setup = ThemeIconFiles::current();
        follow(setup);
        const QString key = keyOf(name, pixels);
        if (m_shapes.contains(key))
            return;
        auto decoded = std::make_shared<std::promise<QImage>>();
        m_shapes.insert(key, decoded->get_future().share());
        pictureWorkers().start(
            [decoded, name, pixels, setup] { decoded->set_value(drawShape(setup, name, pixels)); });
    }

    // The shape prepared for `name` at `pixels`; none when none was prepared, the theme has no
    // vector picture for it, or its worker has not drawn it yet.
    std::optional<QImage> shape(const QString& name, int pixels)
    {
        if (m_shapes.isEmpty() || !(ThemeIconFiles::current() == m_setup))
            return std::nullopt;
        const auto found = m_shapes.constFind(keyOf(name, pixels));
        if (found == m_shapes.constEnd())
            return std::nullopt;
        // Never waited for: one not drawn yet is drawn the common way, now and from then on.
        if (found->wait_for(std::chrono::seconds(0)) != std::future_status::ready || found->get().isNull()) {
            m_shapes.erase(found);
            return std::nullopt;
        }
        ++m_drawn;
        return found->get();
    }

    // The shape of `name` at `pixels`: the one prepared, else drawn here, once the themes that tell
    // which picture it is are read; none when the theme has no vector picture for it.
    std::optional<QImage> shapeNow(const QString& name, int pixels)
    {
        if (std::optional<QImage> prepared = shape(name, pixels))
            return prepared;
        ensureFallbackTheme();
        const ThemeIconFiles::Setup setup = ThemeIconFiles::current();
        // Found in the themes read alone, the lookup waits for no reading.
        if (!ThemeIconFiles::hasIfRead(setup, name).value_or(false))
            return std::nullopt;
        QImage drawn = drawShape(setup, name, pixels);
        if (drawn.isNull())
            return std::nullopt;
        follow(setup);
        std::promise<QImage> ready;
        ready.set_value(drawn);
        m_shapes.insert(keyOf(name, pixels), ready.get_future().share());
        ++m_drawn;
        return drawn;
    }

    quint64 drawn() const { return m_drawn; }

private:
    static QString keyOf(const QString& name, int pixels) { return name + u'@' + QString::number(pixels); }

    // Shapes of another theme setup are dropped.
    void follow(const ThemeIconFiles::Setup& setup)
    {
        if (!(setup == m_setup)) {
            m_setup = setup;
            m_shapes.clear();
        }
    }

    ThemeIconFiles::Setup m_setup;
    QHash<QString, std::shared_future<QImage>> m_shapes;
    quint64 m_drawn = 0;
};

// Whether the theme draws the first of `names` it has with a one-colour picture. GUI thread.
bool isSymbolic(const QStringList& names)
{
    // The same settings as the pictures' lookups, so that both share one reading of the theme.
    ensureFallbackTheme();
    static QHash<QString, bool> known;
    static ThemeIconFiles::Setup knownFor;
    const ThemeIconFiles::Setup setup = ThemeIconFiles::current();
    if (!(setup == knownFor)) {
        known.clear();
        knownFor = setup;
    }
    const QString key = names.join(u'|');
    auto found = known.constFind(key);
    if (found == known.constEnd()) {
        const QString file = QFileInfo(ThemeIconFiles::find(setup, names, 16)).fileName();
        found = known.insert(
            key, file.contains(QLatin1String("-symbolic.")) || file.endsWith(QLatin1String(".symbolic.png")));
    }
    return *found;
}

// The palette a picture drawn by `painter` is coloured for: its widget's, else the application's.
QPalette paletteOf(QPainter* painter)
{
    QPaintDevice* device = painter ? painter->device() : nullptr;
    // The platform layer has no widgets: a widget's palette is read as its property.
    if (device && device->devType() == QInternal::Widget) {
        if (auto* widget = dynamic_cast<QObject*>(device)) {
            const QVariant palette = widget->property("palette");
            if (palette.canConvert<QPalette>())
                return palette.value<QPalette>();
        }
    }
    return QGuiApplication::palette();
}

// The shape `draw` makes in one colour, kept under `key`, so repaints cost a lookup.
QPixmap inOneColour(const QString& key, const std::function<QPixmap()>& draw, const QColor& color)
{
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = draw();
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), pixmap.deviceIndependentSize().toSize() + QSize(1, 1)), color);
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// The shape of `source` in one colour.
QPixmap recoloured(QIcon& source, const QSize& size, qreal scale, QIcon::State state, const QColor& color)
{
    const QString key = QStringLiteral("arvenzo-symbol:%1:%2x%3@%4:%5:%6")
                            .arg(source.cacheKey())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(scale)
                            .arg(int(state))
                            .arg(color.rgba());
    return inOneColour(
        key, [&] { return source.pixmap(size, scale, QIcon::Normal, state); }, color);
}

void paintRecoloured(
    QIcon& source, QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = recoloured(source, source.actualSize(rect.size(), QIcon::Normal, state), scale,
        state, ThemeIcons::symbolColor(paletteOf(painter), mode));
    if (pixmap.isNull())
        return;
    // Centred, as Qt draws an icon in a larger rect.
    const QSize drawn = pixmap.deviceIndependentSize().toSize();
    painter->drawPixmap(QRect(QPoint(rect.x() + (rect.width() - drawn.width()) / 2,
                                  rect.y() + (rect.height() - drawn.height()) / 2),
                            drawn),
        pixmap);
}

// Any icon drawn as a one-colour symbol. GUI thread.
class SymbolicIconEngine : public QIconEngine
{
public:
    explicit SymbolicIconEngine(QIcon source)
        : m_source(std::move(source))
    { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        paintRecoloured(m_source, painter, rect, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return recoloured(
            m_source, size, scale, state, ThemeIcons::symbolColor(QGuiApplication::palette(), mode));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_source.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_source.availableSizes(mode, state);
    }
    bool isNull() override { return m_source.isNull(); }
    QString key() const override { return QStringLiteral("ArvenzoSymbolicIconEngine"); }
    QIconEngine* clone() const override { return new SymbolicIconEngine(m_source); }

private:
    QIcon m_source;
};

// Resolves its names on the GUI thread when it is first drawn there.
class ThemeIconEngine : public QIconEngine
{
public:
    explicit ThemeIconEngine(QStringList names)
        : m_names(std::move(names))
    { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        if (onGuiThread() && symbolic()) {
            paintRecoloured(resolved(), painter, rect, mode, state);
            return;
        }
        if (onGuiThread()) {
            // Qt looks icons up by the shorter side and stretches the picture to the rect.
            const int side = std::min(rect.width(), rect.height());
            if (mode == QIcon::Normal && hasGuiApplication()) {
                QPaintDevice* device = painter->device();
                // A widget (a QObject too) is repainted when its picture arrives; other devices wait.
                QObject* widget = side >= decodedAsideFrom && device && device->devType() == QInternal::Widget
                        && !decodingHere()
                    ? dynamic_cast<QObject*>(device)
                    : nullptr;
                const auto picture = SizedPictures::shared().picture(
                    m_names, side, device ? device->devicePixelRatioF() : 1.0, widget);
                if (picture) {
                    if (!picture->isNull())
                        painter->drawImage(rect, *picture);
                    return;
                }
            } else if (hasGuiApplication()) {
                QPaintDevice* device = painter->device();
                const QPixmap shaded
                    = guiPixmap(rect.size(), device ? device->devicePixelRatioF() : 1.0, mode, state);
                if (!shaded.isNull()) {
                    painter->drawPixmap(rect, shaded);
                    return;
                }
            }
            resolved().paint(painter, rect, Qt::AlignCenter, mode, state);
            return;
        }
        if (const auto picture = ThemeIcons::image(m_names, std::max(rect.width(), rect.height())))
            painter->drawImage(rect, *picture);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (onGuiThread())
            return guiPixmap(size, 1.0, mode, state);
        if (const auto picture = ThemeIcons::image(m_names, std::max(size.width(), size.height())))
            return QPixmap::fromImage(*picture);
        return {};
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        if (onGuiThread())
            return guiPixmap(size, scale, mode, state);
        return pixmap(size * scale, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (!onGuiThread())
            return size;
        // Each paint asks it first, and Qt's loader would read the theme's index on this thread.
        if (!m_isResolved) {
            if (const auto known = sizeFromReadThemes(size))
                return *known;
        }
        return resolved().actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        if (onGuiThread())
            return resolved().availableSizes(mode, state);
        return {};
    }

    bool isNull() override
    {
        if (!onGuiThread())
            return m_names.isEmpty();
        if (!m_isResolved && nameFromReadThemes())
            return false;
        return resolved().isNull();
    }
    QString key() const override { return QStringLiteral("ArvenzoThemeIconEngine"); }
    QString iconName() override { return m_names.value(0); }
    QIconEngine* clone() const override { return new ThemeIconEngine(m_names); }

private:
    QPixmap guiPixmap(const QSize& size, qreal scale, QIcon::Mode mode, QIcon::State state)
    {
        if (symbolic()) {
            const QColor color = ThemeIcons::symbolColor(QGuiApplication::palette(), mode);
            if (const auto shape = preparedShape(size, scale))
                return tinted(*shape, color);
            return recoloured(resolved(), size, scale, state, color);
        }
        const int side = std::min(size.width(), size.height());
        if (hasGuiApplication()) {
            if (const auto picture = SizedPictures::shared().picture(m_names, side, scale)) {
                const QPixmap normal = QPixmap::fromImage(*picture);
                if (mode == QIcon::Normal || normal.isNull())
                    return normal;
                // The other modes are the style's own shading of it, as Qt's loader makes them.
                return QIcon(normal).pixmap(
                    normal.deviceIndependentSize().toSize(), normal.devicePixelRatio(), mode, state);
            }
        }
        return resolved().pixmap(size, scale, mode, state);
    }

    std::optional<QImage> preparedShape(const QSize& size, qreal scale)
    {
        if (scale != 1.0 || size.width() != size.height() || m_names.isEmpty())
            return std::nullopt;
        return PreparedSymbols::shared().shapeNow(m_names.first(), size.width());
    }

    // A prepared shape in one colour.
    QPixmap tinted(const QImage& shape, const QColor& color)
    {
        const QString key = QStringLiteral("arvenzo-prepared-symbol:%1@%2x%3:%4")
                                .arg(m_names.first())
                                .arg(shape.width())
                                .arg(shape.height())
                                .arg(color.rgba());
        return inOneColour(
            key, [&] { return QPixmap::fromImage(shape); }, color);
    }

    // GUI thread only.
    bool symbolic()
    {
        if (!m_isSymbolic)
            m_isSymbolic = hasGuiApplication() && isSymbolic(m_names);
        return *m_isSymbolic;
    }

    // The name resolve() would take, known from the themes read ahead alone; none when telling it
    // takes Qt's loader. GUI thread only.
    const QString* nameFromReadThemes()
    {
        if (m_readName)
            return &*m_readName;
        if (!hasGuiApplication())
            return nullptr;
        ensureFallbackTheme();
        const ThemeIconFiles::Setup setup = ThemeIconFiles::current();
        for (const QString& name : std::as_const(m_names)) {
            if (name.isEmpty())
                continue;
            const std::optional<bool> has = ThemeIconFiles::hasIfRead(setup, name);
            if (!has || (!*has && inFallbackFolders(name)))
                return nullptr;
            if (*has) {
                m_readName = name;
                return &*m_readName;
            }
        }
        return nullptr;
    }

    std::optional<QSize> sizeFromReadThemes(const QSize& size)
    {
        if (m_readSize && m_readSize->first == size)
            return m_readSize->second;
        const QString* name = nameFromReadThemes();
        if (!name)
            return std::nullopt;
        const std::optional<QSize> drawn
            = ThemeIconFiles::drawnSizeIfRead(ThemeIconFiles::current(), *name, size);
        if (drawn)
            m_readSize.emplace(size, *drawn);
        return drawn;
    }

    // GUI thread only, so it needs no lock.
    QIcon& resolved()
    {
        if (!m_isResolved) {
            m_resolved = hasGuiApplication() ? resolve(m_names) : QIcon();
            m_isResolved = true;
        }
        return m_resolved;
    }

    QStringList m_names;
    QIcon m_resolved;
    bool m_isResolved = false;
    std::optional<bool> m_isSymbolic;
    std::optional<QString> m_readName;
    // The last size asked of the themes read ahead, and their answer: a view asks it at each paint.
    std::optional<std::pair<QSize, QSize>> m_readSize;
};

} // namespace

namespace ThemeIcons {

QColor symbolColor(const QPalette& palette, QIcon::Mode mode)
{
    switch (mode) {
    case QIcon::Disabled:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case QIcon::Selected:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    case QIcon::Active:
    case QIcon::Normal:
        break;
    }
    return palette.color(QPalette::Active, QPalette::WindowText);
}

QIcon symbolic(const QIcon& icon)
{
    return icon.isNull() ? icon : QIcon(new SymbolicIconEngine(icon));
}

QIcon icon(const QStringList& names)
{
    return QIcon(new ThemeIconEngine(names));
}

std::optional<QImage> image(const QStringList& names, int pixels, std::chrono::milliseconds timeout)
{
    if (pixels < 1 || names.isEmpty() || !hasGuiApplication())
        return std::nullopt;
    const QString key = names.join(u'|') + u'@' + QString::number(pixels);
    ImageCache& cache = imageCache();
    {
        const std::lock_guard guard(cache.lock);
        const auto found = cache.images.constFind(key);
        if (found != cache.images.constEnd())
            return found->isNull() ? std::nullopt : std::optional<QImage>(*found);
    }

    QImage rendered;
    if (onGuiThread()) {
        rendered = render(names, pixels);
    } else {
        struct Answer
        {
            std::mutex lock;
            std::condition_variable ready;
            bool done = false;
            QImage image;
        };
        auto answer = std::make_shared<Answer>();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [answer, names, pixels] {
                QImage image = render(names, pixels);
                const std::lock_guard guard(answer->lock);
                answer->image = std::move(image);
                answer->done = true;
                answer->ready.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock guard(answer->lock);
        if (!answer->ready.wait_for(guard, timeout, [&] { return answer->done; }))
            return std::nullopt;
        rendered = answer->image;
    }

    const std::lock_guard guard(cache.lock);
    cache.images.insert(key, rendered);
    return rendered.isNull() ? std::nullopt : std::optional<QImage>(rendered);
}

QStringList namesForMimeType(const QString& mimeType)
{
    if (mimeType == u"inode/directory")
        return {QStringLiteral("folder")};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    QStringList names;
    if (type.isValid()) {
        names << type.iconName() << type.genericIconName();
        names.removeAll(QString());
    }
    // Adwaita has no "unknown": the generic document follows it.
    names << QStringLiteral("unknown") << QStringLiteral("application-x-generic");
    names.removeDuplicates();
    return names;
}

void ensureIconTheme()
{
    // Platforms without a desktop theme plugin (offscreen, minimal) search only the resources:
    // add the icon folders of the XDG data folders, where the installed themes are.
    QStringList paths = QIcon::themeSearchPaths();
    const QString home = QDir::homePath();
    QStringList wanted {qEnvironmentVariable("XDG_DATA_HOME", home + QStringLiteral("/.local/share"))
            + QStringLiteral("/icons"),
        home + QStringLiteral("/.icons")};
    const QString dataDirs
        = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString& folder : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        wanted << folder + QStringLiteral("/icons");
    bool added = false;
    for (const QString& folder : std::as_const(wanted)) {
        if (!paths.contains(folder) && QFileInfo(folder).isDir()) {
            paths << folder;
            added = true;
        }
    }
    if (added)
        QIcon::setThemeSearchPaths(paths);

    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return;
    for (const QString& theme :
        {QStringLiteral("Adwaita"), QStringLiteral("breeze"), QStringLiteral("gnome")}) {
        for (const QString& folder : QIcon::themeSearchPaths()) {
            if (QFileInfo::exists(folder + QLatin1Char('/') + theme + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(theme);
                return;
            }
        }
    }
}

void prepareSymbol(const QIcon& icon, const QSize& size, double ratio)
{
    // Only ours draw symbols from the theme's files, and only at one pixel per point they draw them
    // the way Qt's loader would.
    if (ratio != 1.0 || size.width() != size.height() || size.isEmpty() || icon.isNull()
        || !hasGuiApplication())
        return;
    // An icon tells its engine's names only by its name: ours gives its first theme name, under
    // which its paint looks the shape up.
    const QString name = icon.name();
    if (name.isEmpty() || !isSymbolic({name}))
        return;
    PreparedSymbols::shared().prepare(name, size.width());
}

void preparePicture(const QStringList& names, int side, double ratio)
{
    if (names.isEmpty() || side < 1 || !hasGuiApplication())
        return;
    ensureFallbackTheme();
    const ThemeIconFiles::Setup setup = ThemeIconFiles::current();
    const int scale = std::max(1, int(std::ceil(ratio)));
    const int pixels = std::max(1, int(std::ceil(side * ratio)));
    pictureWorkers().start([setup, names, side, scale, pixels] {
        const QString file = ThemeIconFiles::find(setup, names, side, scale);
        // Only bitmaps are kept; a vector picture is drawn at each size anyway.
        if (!ThemeIconFiles::isVectorPicture(file))
            (void)ThemeIconFiles::decode(file, pixels);
    });
}

void waitForPreparedSymbols()
{
    pictureWorkers().waitForDone();
}

quint64 preparedSymbolsDrawn()
{
    return PreparedSymbols::shared().drawn();
}

DecodingHere::DecodingHere(bool active, std::chrono::milliseconds budget)
    : m_active(active && onGuiThread())
{
    if (!m_active)
        return;
    DecodingHereState& state = decodingHereState();
    // An inner one keeps the outer one's budget.
    if (state.depth++ == 0) {
        state.clock.start();
        state.budgetNs = std::chrono::nanoseconds(budget).count();
    }
}

DecodingHere::~DecodingHere()
{
    if (m_active)
        --decodingHereState().depth;
}

quint64 standInsDrawn()
{
    return SizedPictures::shared().standInsDrawn();
}

void readIconThemeInBackground()
{
    ensureFallbackTheme();
    ThemeIconFiles::preload(
        ThemeIconFiles::current(), [](std::function<void()> job) { backgroundPool().start(std::move(job)); });
    // Qt loads its engine for vector pictures with the first one drawn, on the thread that draws
    // the first window; its loader locks itself and hands the plugin to the GUI thread.
    backgroundPool().start([] {
        const QString picture = QStringLiteral(":/icons/arvenzo-pro.svg");
        // Made from a file, an icon loads its engine at once.
        if (QFile::exists(picture)) {
            const QIcon loaded(picture);
            Q_UNUSED(loaded);
        }
    });
}

namespace {

struct ImagePluginLoad
{
    std::mutex mutex;
    bool held = false;
    bool started = false;
    bool done = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
};

ImagePluginLoad& imagePluginLoad()
{
    static ImagePluginLoad load;
    return load;
}

void runWhenStillThere(QPointer<QObject> context, std::function<void()> done)
{
    DispatchQueue::main().async([context = std::move(context), done = std::move(done)] {
        if (context)
            done();
    });
}

} // namespace

void holdImagePluginLoad()
{
    ImagePluginLoad& load = imagePluginLoad();
    const std::lock_guard lock(load.mutex);
    // A load begun already is not affected: only one not started waits for the hold.
    load.held = true;
}

void loadImagePluginsInBackground()
{
    {
        ImagePluginLoad& load = imagePluginLoad();
        const std::lock_guard lock(load.mutex);
        load.held = false;
    }
    whenImagePluginsLoaded(nullptr, {});
}

void whenImagePluginsLoaded(QObject* context, std::function<void()> done)
{
    ImagePluginLoad& load = imagePluginLoad();
    bool loaded = false;
    bool start = false;
    {
        const std::lock_guard lock(load.mutex);
        loaded = load.done;
        if (!loaded) {
            if (done)
                load.waiting.emplace_back(context, std::move(done));
            start = !load.held && !std::exchange(load.started, true);
        }
    }
    if (loaded && done)
        runWhenStillThere(context, std::move(done));
    if (!start)
        return;
    backgroundPool().start([&load] {
        // Asking for the formats loads each plugin once for the whole process; the loader locks itself.
        QImageReader::supportedImageFormats();
        std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
        {
            const std::lock_guard lock(load.mutex);
            load.done = true;
            waiting.swap(load.waiting);
        }
        for (auto& [waiter, then] : waiting)
            runWhenStillThere(std::move(waiter), std::move(then));
    });
}

QStringList namesForFolderSymbol(const QString& symbol)
{
    // Symbols that stand for a command in menus and for a well-known folder in the sidebar.
    static const QHash<QString, QStringList> folders {
        {QStringLiteral("doc.on.doc"), {QStringLiteral("folder-documents"), QStringLiteral("folder")}},
        {QStringLiteral("arrow.down.circle"), {QStringLiteral("folder-download"), QStringLiteral("folder")}},
    };
    return folders.value(symbol, namesForSymbol(symbol));
}

QStringList namesForSymbol(const QString& symbol)
{
    const QHash<QString, QStringList>& table = themeSymbolTable();
    const auto found = table.constFind(symbol);
    if (found != table.constEnd())
        return *found;
    return {QStringLiteral("folder")};
}

QStringList knownSymbols()
{
    QStringList names = themeSymbolTable().keys();
    names.sort();
    return names;
}

QPixmap tintedSymbol(const QString& symbol, const QColor& color, int side, double ratio)
{
    QPixmap pixmap = icon(namesForSymbol(symbol)).pixmap(QSize(side, side), ratio);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

QPixmap tintedPicture(const QIcon& icon, const QColor& color, int side, double ratio)
{
    const int pixels = std::max(1, int(std::ceil(side * ratio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        icon.paint(&painter, QRect(0, 0, side, side));
    }
    image.convertTo(QImage::Format_ARGB32);
    const auto lightness
        = [](QRgb pixel) { return (qRed(pixel) * 11 + qGreen(pixel) * 16 + qBlue(pixel) * 5) / 32; };
    double sum = 0;
    double weight = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            sum += lightness(line[x]) * qAlpha(line[x]);
            weight += qAlpha(line[x]);
        }
    }
    const int average = weight > 0 ? int(std::lround(sum / weight)) : 0;
    const QRgb tint = color.rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int shift = lightness(line[x]) - average;
            line[x] = qRgba(std::clamp(qRed(tint) + shift, 0, 255), std::clamp(qGreen(tint) + shift, 0, 255),
                std::clamp(qBlue(tint) + shift, 0, 255), qAlpha(line[x]) * color.alpha() / 255);
        }
    }
    return QPixmap::fromImage(std::move(image));
}

} // namespace ThemeIcons
