#pragma once

#include <QImage>

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Where the desktop's icon theme keeps the picture of an icon name, found the way Qt's theme lookup
// finds it (the theme's folders by size, its Inherits chain, the fallback theme, then hicolor), but
// without Qt's process-wide loader, so that pictures can be found and decoded on any thread.
namespace ThemeIconFiles {

// The theme settings a lookup follows.
struct Setup
{
    QString themeName;
    QString fallbackThemeName;
    QStringList searchPaths;
    // The folders of loose pictures Qt looks in once no theme has a name.
    QStringList fallbackPaths;
    bool operator==(const Setup&) const = default;
};

// QIcon's current theme settings. GUI thread.
Setup current();

// Reads the folders of the theme `setup` names, of its parents and of its fallback, so that the
// lookups that follow find them read; a lookup of a theme being read waits for it. Each chain is
// read by a job handed to `run`, which runs it off the GUI thread (the jobs block on the file system).
void preload(const Setup& setup, const std::function<void(std::function<void()>)>& run);

// The file of the first of `names` the theme or the folders of loose pictures have, the one Qt
// would pick for an icon of `size` × `size` points at `scale` pixels per point; empty when none has
// one. A name starting with ":/" stands for itself. Any thread.
QString find(const Setup& setup, const QStringList& names, int size, int scale = 1);

// Whether the themes of `setup` (with their parents and fallback, and the name's more generic forms)
// have a picture named `name`, answered from the themes already read alone: none while one of them
// is still being read or was never read. Any thread; never waits.
std::optional<bool> hasIfRead(const Setup& setup, const QString& name);

// The size Qt's loader gives the picture of `name` in a `size` rect, answered from the themes
// already read alone: none while one of them is still being read or when they have no picture of
// the name. Any thread; never waits.
std::optional<QSize> drawnSizeIfRead(const Setup& setup, const QString& name, const QSize& size);

// The picture in `file` no larger than `pixels` on its longer side: vector pictures drawn at that
// size, larger bitmaps decoded and scaled down, smaller ones kept as they are (as Qt does); null
// when it cannot be read. Any thread.
QImage decode(const QString& file, int pixels);
// Whether `file` names a vector picture, which decode() draws at each size. Any thread.
bool isVectorPicture(const QString& file);
// How many pictures decode() has read from their files so far, for tests. Any thread.
quint64 picturesRead();

} // namespace ThemeIconFiles
