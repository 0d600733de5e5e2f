#pragma once

#include <QUrl>

// Makes a symbolic link at `link` to `target` (with `alias`, one with a record of its target in
// AliasRecords), never over an existing name, a dangling link's included; a symbolic link to a
// missing target is refused. Throws.
void makeItemLink(const QUrl& target, const QUrl& link, bool alias);
// Removes the link at `link` (and with `alias` its record); an item that is no link any more is
// refused, never removed. Throws.
void removeItemLink(const QUrl& link, bool alias);
