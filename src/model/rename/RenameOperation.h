#pragma once

#include <QList>
#include <QString>

#include <optional>

// One step of a batch rename. Never stored: it lives only in the batch-rename sheet's list, so the
// fields a kind does not use keep their values and come back when the kind is switched back.

enum class RenameOperationKind {
    ReplaceText,
    ReplaceRegEx,
    ChangeCase,
    AddText,
    AddDate,
    AddSequence,
    AddMetadata
};
enum class RenameOperationApplyTo { FileName, Extension, FileNameAndExtension };
enum class RenameOperationCase { Uppercase, Lowercase, Titlecase, SentenceCase };
enum class RenameOperationPosition { Beginning, End, Custom };
enum class RenameOperationRefPosition { Beginning, End };
enum class RenameOperationDate { DateCreated, DateModified, DateAdded, Now };
enum class RenameOperationSort { Current, FileName, Result, DateCreated, DateModified, DateAdded };
enum class RenameOperationMetadata {
    FileSize,
    Version,
    Build,
    PixelWidth,
    PixelHeight,
    DPIWidth,
    DPIHeight,
    Duration,
    Make,
    Model,
    ExposureProgram,
    ExposureTime,
    FNumber,
    FocalLen,
    ISOSpeed,
    MeteringMode,
    GPSLatitude,
    GPSLongitude,
    GPSAltitude,
    AlbumName,
    ArtistName,
    TrackTitle,
    TrackNumber,
    RecordingYear,
};
enum class RenameOperationFormat { DMS, Degrees };
enum class RenameOperationDelim { Symbols, Long, Short, Custom };
enum class RenameOperationTimeFormat { Long, Short, Cap, None };

// The number of cases of each option enumeration, and the case of a raw value (none outside 0..n-1).
template <typename E> constexpr int renameOptionCount();
template <> constexpr int renameOptionCount<RenameOperationKind>()
{
    return 7;
}
template <> constexpr int renameOptionCount<RenameOperationApplyTo>()
{
    return 3;
}
template <> constexpr int renameOptionCount<RenameOperationCase>()
{
    return 4;
}
template <> constexpr int renameOptionCount<RenameOperationPosition>()
{
    return 3;
}
template <> constexpr int renameOptionCount<RenameOperationRefPosition>()
{
    return 2;
}
template <> constexpr int renameOptionCount<RenameOperationDate>()
{
    return 4;
}
template <> constexpr int renameOptionCount<RenameOperationSort>()
{
    return 6;
}
template <> constexpr int renameOptionCount<RenameOperationMetadata>()
{
    return 24;
}
template <> constexpr int renameOptionCount<RenameOperationFormat>()
{
    return 2;
}
template <> constexpr int renameOptionCount<RenameOperationDelim>()
{
    return 4;
}
template <> constexpr int renameOptionCount<RenameOperationTimeFormat>()
{
    return 4;
}

template <typename E> std::optional<E> renameOptionFromRaw(qint64 raw)
{
    if (raw < 0 || raw >= renameOptionCount<E>())
        return std::nullopt;
    return static_cast<E>(raw);
}

struct RenameOperation
{
    RenameOperationKind op = RenameOperationKind::ReplaceText;
    QString find;
    bool replaceAll = false;
    bool caseSensitive = true;
    QString text;
    RenameOperationApplyTo applyTo = RenameOperationApplyTo::FileName;
    RenameOperationCase applyCase = RenameOperationCase::Uppercase;
    RenameOperationPosition position = RenameOperationPosition::Beginning;
    qint64 offset = 1;
    RenameOperationRefPosition referencePosition = RenameOperationRefPosition::Beginning;
    RenameOperationDate date = RenameOperationDate::DateCreated;
    // Calendar years ("yyyy"): the week-based year ("YYYY") reads 2026 on 29 December 2025.
    QString dateFmt = QStringLiteral("yyyy-MM-dd");
    QString customDateFmt = QStringLiteral("yyyy-MM-dd");
    qint64 seqStart = 1;
    qint64 seqStep = 1;
    qint64 seqPadding = 1;
    RenameOperationMetadata metadata = RenameOperationMetadata::PixelWidth;
    QString prefix;
    QString suffix;
    RenameOperationSort sort = RenameOperationSort::Current;
    bool sortReverse = false;
    RenameOperationFormat gpsFmt = RenameOperationFormat::DMS;
    RenameOperationDelim gpsDelim = RenameOperationDelim::Short;
    QString gpsCustomDelim = QStringLiteral("-");
    QString timeUnits = QStringLiteral("h");
    RenameOperationTimeFormat timeFmt = RenameOperationTimeFormat::None;
    QString timeDelim = QStringLiteral(":");
    bool timeShowZeros = true;
    bool timePad = true;
    bool timeShowFrac = false;

    // Every field counts, also those the kind does not use; texts compare canonically.
    bool operator==(const RenameOperation& other) const;
    bool operator!=(const RenameOperation& other) const { return !(*this == other); }
};

// One entry of a choice list: the label shown and the value stored (a raw value, or a text for the
// date patterns and time units). A separator has an empty label and no value.
struct RenameChoice
{
    QString label;
    qint64 value = -1;
    QString text;
    bool isSeparator() const { return label.isEmpty(); }
};

namespace RenameChoices {
// "Change case" only while the items' volume preserves case.
QList<RenameChoice> kinds(bool casePreserving);
QList<RenameChoice> applyTo();
QList<RenameChoice> cases();
QList<RenameChoice> positions();
QList<RenameChoice> referencePositions();
QList<RenameChoice> dates();
QList<RenameChoice> sorts();
// Six groups with a separator between consecutive groups.
QList<RenameChoice> metadata();
QList<RenameChoice> gpsFormats();
QList<RenameChoice> gpsDelimiters();
// In the order Long, Cap, Short, None.
QList<RenameChoice> timeFormats();
// Texts: "h", "m", "s".
QList<RenameChoice> timeUnits();
// Texts: 28 patterns and "Custom" (the empty text, which selects the custom pattern).
QList<RenameChoice> datePatterns();
} // namespace RenameChoices
