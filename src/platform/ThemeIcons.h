#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QObject;

// Icons of the desktop's icon theme, safe to ask for from any thread.
//
// Qt's theme lookup keeps process-wide state that belongs to the GUI thread, so every lookup and
// every rendering from the theme happens there: an icon made elsewhere resolves its names when it is
// first drawn, and an image asked for elsewhere is rendered on the GUI thread while the caller waits.
namespace ThemeIcons {

// The theme icon of the first of `names` the theme knows (none known: a null icon when drawn).
// Any thread.
QIcon icon(const QStringList& names);

// Icons of the theme's one-colour ("-symbolic") pictures are drawn in symbolColor of the palette at
// paint time, the widget's when drawn on one, else the application's, as GTK recolours them.

// The colour a one-colour symbol is drawn in on `palette` in `mode`: the text colour of that state.
QColor symbolColor(const QPalette& palette, QIcon::Mode mode);

// `icon` drawn as a one-colour symbol: its shape in symbolColor at paint time. GUI thread.
QIcon symbolic(const QIcon& icon);

// The icon rendered at `pixels` × `pixels`, or none when the theme knows none of `names`, no GUI
// application runs, or the GUI thread did not answer within `timeout`. Any thread; off the GUI
// thread it blocks for at most `timeout`. Rendered images are kept, so a repeated request is quick.
std::optional<QImage> image(
    const QStringList& names, int pixels, std::chrono::milliseconds timeout = std::chrono::seconds(2));

// Has a worker draw the shape of `icon` at `size` points (`ratio` pixels per point) now, when it is
// one of the theme's one-colour symbols, for a button that will draw it there: its window's first
// paint then only colours it. GUI thread.
void prepareSymbol(const QIcon& icon, const QSize& size, double ratio);
// Has a worker read the theme's picture for `names` at `side` points (`ratio` pixels per point) now,
// for a view that will soon draw it large: a large bitmap it reads stays at hand for the next
// drawing of it at any size, which then only scales it. GUI thread.
void preparePicture(const QStringList& names, int side, double ratio);
// Waits until the workers have drawn the shapes asked for so far; for tests. GUI thread.
void waitForPreparedSymbols();
// How many times a prepared shape was drawn, so far. GUI thread.
quint64 preparedSymbolsDrawn();

// How many stand-ins have been drawn on widgets for pictures still being decoded, so far: a paint
// that drew one is followed by a repaint of its widget once the picture arrives. GUI thread.
quint64 standInsDrawn();

// While an active one lives, the pictures drawn on widgets are decoded on the GUI thread at once,
// until `budget` has gone by since it was made, instead of by a worker behind a stand-in: a new
// location's first rows then show with their pictures in their first paint, not after a paint that
// is covered and another once the workers answered. GUI thread.
class DecodingHere
{
public:
    DecodingHere(bool active, std::chrono::milliseconds budget);
    ~DecodingHere();
    DecodingHere(const DecodingHere&) = delete;
    DecodingHere& operator=(const DecodingHere&) = delete;

private:
    bool m_active;
};

// Makes sure icons come from a full theme: without a desktop session Qt names only "hicolor", which
// has almost no icons; the first installed of the common themes is taken then. GUI thread.
void ensureIconTheme();

// Starts reading the folders of the current theme off the GUI thread, so that the first window's
// icons do not wait for them. GUI thread.
void readIconThemeInBackground();

// Loads Qt's image format plugins off the GUI thread, for the pictures read after it: the first
// picture Qt reads from a file loads every one of them, which takes the thread that reads it several
// milliseconds. GUI thread.
void loadImagePluginsInBackground();
// Until loadImagePluginsInBackground is called, work asked for below waits for that call instead of
// starting the load: while the plugins load, each picture the GUI thread decodes waits for the
// loader's lock, so a start holds the load back until its first rows are drawn. GUI thread.
void holdImagePluginLoad();
// Runs `done` on the GUI thread once those plugins are loaded, unless `context` is gone by then; starts
// their load when it has not started and is not held. For work that would load them itself (a look
// at the clipboard's formats, say) and can wait for them instead. GUI thread.
void whenImagePluginsLoaded(QObject* context, std::function<void()> done);

// Theme names for a MIME type, most specific first: its own icon, its generic icon, then "unknown".
// For "inode/directory": "folder". Any thread.
QStringList namesForMimeType(const QString& mimeType);

// Theme names for a symbol name of the kind the rest of the application passes around ("folder",
// "eject.fill", "externaldrive"), best first, ending in a generic name the common themes have.
// Unknown symbols give "folder". Any thread.
QStringList namesForSymbol(const QString& symbol);
// Every symbol name the mapping above knows, sorted.
QStringList knownSymbols();
// The same for the symbol of a folder in the sidebar: where a symbol also stands for a command (the
// copy sheets of Documents, the arrow of Downloads), the folder's picture.
QStringList namesForFolderSymbol(const QString& symbol);

// The symbol's picture (`side` points at `ratio` pixels per point) in one colour, as the sidebar's
// symbols are drawn; null when the theme has none. GUI thread.
QPixmap tintedSymbol(const QString& symbol, const QColor& color, int side, double ratio);
// `icon` at `side` points (`ratio` pixels per point) in the shades of `color`: each pixel takes the
// colour, lighter or darker as the pixel is lighter or darker than the picture on the whole, so a
// full-colour picture keeps its shading and a one-colour symbol comes out in `color` itself. GUI thread.
QPixmap tintedPicture(const QIcon& icon, const QColor& color, int side, double ratio);

} // namespace ThemeIcons
