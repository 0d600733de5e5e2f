#pragma once

#include <QString>

#include <optional>

// The user's templates folder as the desktop names it: XDG_TEMPLATES_DIR of user-dirs.dirs, read by
// GLib as the desktop's other programs read it, again at each call so that a change shows. None when
// the file names none.
std::optional<QString> userTemplatesFolder();
