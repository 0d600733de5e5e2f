#pragma once

#include "model/operations/Queue.h"

#include <QList>
#include <QUrl>

#include <optional>

// What the sidebar's Trash holds and where its items came from.

// Everything the Trash shows: the user's Trash merged with the private trash and this user's Trash
// folders on the other volumes. What Empty Trash deletes is exactly this list, taken when it asks.
// Any thread.
QList<QUrl> trashContents();

// What Empty Trash deletes: the items of every Trash folder, each folder once; one on a volume that
// does not answer, or that cannot be read, is passed over. Blocks on the file system: a worker thread.
QList<QUrl> listTrashForEmptying();
// Whether any of those folders holds an item; reads only the start of each. Blocks on the file
// system: a worker thread.
bool trashHasItems();

// Where an item lying directly in a Trash goes back to: the place its record names for an item of a
// freedesktop Trash, the place it was cut from for an item a Cut moved to the private trash. None
// when neither is known. Main thread (the cut list lives there).
std::optional<QUrl> putBackPlace(const QUrl& trashedItem);

// (place in the Trash, former place) pairs for put back, of the items whose place is known. Items a
// Cut moved there are taken off the cut list: once put back, no paste moves them again. Main thread.
PairList takePutBackPairs(const QList<QUrl>& trashedItems);
