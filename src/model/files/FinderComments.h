#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class States;

// The comment of an item: its "com.apple.metadata:kMDItemFinderComment" attribute, a property-list
// string. The comment field of the information panel sets it through here.
//
// Writes `comment` (an empty one removes the attribute) off the interface thread. A change registers
// one undo step, "Change Comment", on the window's undo manager: its undo puts the earlier comment
// back the same way, and the window's selection is marked for a refresh. A comment equal to the one
// there registers nothing. `done` gets whether the item now has the comment: false with a diagnostic
// line when it could not be read or written, leaving the undo stack as it was. Main thread.
void setFinderComment(const QUrl& url, const QString& comment, States* global, std::function<void(bool)> done = {});
