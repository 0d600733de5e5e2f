#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The one order of names in the application, shared by the file views, the sidebar and the groups:
// the user's locale (the ICU root order when it names none, as the C locale does), letter case
// ignored, digit runs by numeric value. Any thread: each thread has a collator of its own.
namespace NameCollation {

// Keys that order as the names do, compared byte by byte (QByteArray's own comparison).
QByteArray sortKey(const QString& name);
// The same key appended to `out`: many keys in one block, without an allocation each.
void appendSortKey(const QString& name, QByteArray& out);
// Below zero when `a` comes first, zero when the two are equal in this order.
int compare(const QString& a, const QString& b);
// The name as this order reads it: letter case folded.
QString folded(const QString& name);
// compare(name, other) for an `other` already folded: one name against many, without making keys.
int compareWithFolded(const QString& name, const QString& foldedOther);
// The same for a name given as its bytes, when they are plain printable ASCII (the same characters in
// any encoding) and the locale orders such text simply: without decoding the name. None otherwise.
std::optional<int> compareAsciiWithFolded(QByteArrayView name, const QString& foldedOther);

} // namespace NameCollation
