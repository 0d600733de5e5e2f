#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The custom icon of a folder: an emoji or a symbol name kept as a one-key JSON object in the
// folder's attribute "com.apple.icon.folder#S" (read back by iconDescriptionFromJSON).
namespace FolderIconAttribute {

// "com.apple.icon.folder#S".
const QString& attributeName();

// Whether the text is one user-perceived character (a flag or an emoji with a skin tone counts as
// one). Pure.
bool isSingleCharacter(const QString& text);

// The stored bytes for an icon: {"emoji":"…"} for one character, {"sym":"…"} for anything else,
// compact, encoded by a JSON writer so that quotes and backslashes in the text stay text. Pure.
QByteArray jsonFor(const QString& icon);

// Writes the icon (replacing an earlier one), or removes the attribute when `icon` is none. Only
// local folders; acts on the target of a symbolic link. False when the file system refuses (no
// permission, read-only, no user attributes) or there was nothing to remove; nothing is reported.
// Any thread.
bool write(const QUrl& folder, const std::optional<QString>& icon);

} // namespace FolderIconAttribute
