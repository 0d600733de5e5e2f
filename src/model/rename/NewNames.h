#pragma once

#include "model/files/FileItem.h"
#include "model/rename/RenameOperation.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QUrl>
#include <QVariant>

#include <functional>

// The new names of a batch rename: the operations applied in list order to each item's name. No
// widget and no file system: it reads the items' fields and the attribute table only.

// Per item (by URL), the indexed attributes the audio values read ("kMDItemAlbum" and its kin).
using RenameAttributeTable = QHash<QUrl, QMap<QString, QString>>;

struct NewNameTable
{
    // Parallel to the items: the name each will get, keyed by item, never by name (two items of
    // the same name from different folders keep apart).
    QStringList names;
    // Rows a pattern could not be run on (invalid, or stopped for running away): Rename stays off.
    QList<bool> failed;
    // Why, for the rows marked failed; empty otherwise.
    QString problem;
    bool anyFailed() const { return failed.contains(true); }
};

// `now` stands for the moment the names are computed (and for a missing sort date).
NewNameTable computeNewNames(const QList<FileItemPtr>& files, const QList<RenameOperation>& operations,
    const RenameAttributeTable& attributes = {}, const QDateTime& now = QDateTime::currentDateTime());

// One indexed attribute as text: a list's texts joined by ", ", anything else its plain text.
QString metadataAttributeText(const QVariant& value);

// Whole degrees, minutes and seconds of a coordinate taken in single precision; none when the value
// is not finite or its seconds leave the 64-bit range.
struct DegreesMinutesSeconds
{
    qint64 degrees = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
};
std::optional<DegreesMinutesSeconds> degreesMinutesSeconds(double coordinate);

// The duration text of the metadata value Duration, by the operation's time options.
QString renameDurationText(double seconds, const RenameOperation& operation);

// A number of the sequence, zero-filled by hand to `padding` characters (clamped to 0..255).
QString paddedSequenceNumber(qint64 value, qint64 padding);

// Why a row's new name cannot be used; None when it can.
enum class NameRefusal {
    None,
    // The row's pattern could not be run (the table's `problem` says why).
    PatternFailed,
    Empty,
    DotName,
    Slash,
    Nul,
    TooLong,
    // Another row gets the same name.
    UsedTwice,
    // An item of the folder that is not renamed has it.
    Taken,
};

// What the file system takes and the sheet accepts of a name alone: not empty, "." or ".."; no "/"
// or NUL; at most 255 bytes. Uniqueness is judged over the whole table (checkNewNames).
NameRefusal nameRefusal(const QString& name);
bool isAcceptableName(const QString& name);
// The refusal in words, as the sheet says it; empty for None and for PatternFailed, whose words are
// the table's.
QString nameRefusalText(NameRefusal refusal);

struct NewNameChecks
{
    // Parallel to the table: the row's new name is acceptable and no other row has it.
    QList<bool> valid;
    // Parallel to the table: why a row is not valid.
    QList<NameRefusal> refusals;
    // Some name changes (case alone counts) and every row is valid.
    bool canRename = false;
};

// Whether the new name of a row is the name of an item beside it that is not renamed.
using TakenNameCheck = std::function<bool(qsizetype row, const QString& name)>;

// With `caseSensitive` false, names that differ in case alone are the same name.
NewNameChecks checkNewNames(const QStringList& initialNames, const NewNameTable& table, bool caseSensitive,
    const TakenNameCheck& isTaken = {});
