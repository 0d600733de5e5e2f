#pragma once

#include <QString>

// How a name is shown, and what an edit of the shown name comes to. A name keeps every character it
// has: one that would not show (a control or format character, a line break) shows as a visible mark
// in its place, a byte that is no UTF-8 as U+FFFD. Pure; any thread.

// `name` (text that may hold escaped bytes, see platform/FileSystem.h) as the views show it.
QString visibleFileName(const QString& name);

// The name that `typed`, an edit of `visibleFileName(name)`, stands for: what the edit left as it was
// shown keeps `name`'s own characters and bytes, what was typed is taken as typed. `name` itself when
// nothing was changed.
QString editedFileName(const QString& name, const QString& typed);

// The part of `name` that `visibleFileName(name)` shows from `from` to `to` (UTF-16 units of the
// shown text): each mark in that range stands for its character again.
QString fileNameTextShownAt(const QString& name, qsizetype from, qsizetype to);
