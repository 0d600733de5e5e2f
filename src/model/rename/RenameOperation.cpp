/*
 * Compares rename operations field by field and builds the lists of choices offered for their
 * options. Each list is put together anew on every call, so its labels come from the translation
 * in force at that moment. Most entries carry the raw number of an enumeration case, the form
 * renameOptionFromRaw turns back into the case; time units and date patterns carry a text instead
 * and leave the number at -1. List order is display order and differs from the enumeration's in
 * places, so an entry has to be matched by its value or text and not by its row.
 */
#include "model/rename/RenameOperation.h"

#include <QCoreApplication>

namespace {

// The lookup happens at run time under the context "BatchRename"; a text with no translation comes
// back unchanged.
QString label(const char* text)
{
    return QCoreApplication::translate("BatchRename", text);
}

// Canonically equal texts count as the same: "é" as one code point equals "e" followed by a
// combining accent. The plain comparison comes first and spares identical texts the normalization.
// Case still matters.
bool sameText(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

// The callers name E themselves, because it cannot be deduced from nested braces. Entries keep the
// order given, and their text stays empty.
template <typename E> QList<RenameChoice> inOrder(std::initializer_list<std::pair<E, const char*>> entries)
{
    QList<RenameChoice> list;
    for (const auto& [value, text] : entries)
        list.append({label(text), qint64(value), {}});
    return list;
}

} // namespace

// The fields are listed by hand: one added to the struct but not here would let two operations
// that differ only in it compare equal.
bool RenameOperation::operator==(const RenameOperation& o) const
{
    return op == o.op && sameText(find, o.find) && replaceAll == o.replaceAll
        && caseSensitive == o.caseSensitive && sameText(text, o.text) && applyTo == o.applyTo
        && applyCase == o.applyCase && position == o.position && offset == o.offset
        && referencePosition == o.referencePosition && date == o.date && sameText(dateFmt, o.dateFmt)
        && sameText(customDateFmt, o.customDateFmt) && seqStart == o.seqStart && seqStep == o.seqStep
        && seqPadding == o.seqPadding && metadata == o.metadata && sameText(prefix, o.prefix)
        && sameText(suffix, o.suffix) && sort == o.sort && sortReverse == o.sortReverse && gpsFmt == o.gpsFmt
        && gpsDelim == o.gpsDelim && sameText(gpsCustomDelim, o.gpsCustomDelim)
        && sameText(timeUnits, o.timeUnits) && timeFmt == o.timeFmt && sameText(timeDelim, o.timeDelim)
        && timeShowZeros == o.timeShowZeros && timePad == o.timePad && timeShowFrac == o.timeShowFrac;
}

namespace RenameChoices {

QList<RenameChoice> kinds(bool casePreserving)
{
    using K = RenameOperationKind;
    QList<RenameChoice> list
        = inOrder<K>({{K::ReplaceText, "Replace text"}, {K::ReplaceRegEx, "Replace RegEx"},
            {K::ChangeCase, "Change case"}, {K::AddText, "Add text"}, {K::AddDate, "Add date"},
            {K::AddSequence, "Add number sequence"}, {K::AddMetadata, "Add metadata value"}});
    // Uses the raw value of ChangeCase, 2, as a row, which holds only while the entries above
    // stand in enumeration order. The later rows move up but keep their values: "Add text" is then
    // in row 2 with value 3.
    if (!casePreserving)
        list.removeAt(int(K::ChangeCase));
    return list;
}

QList<RenameChoice> applyTo()
{
    using A = RenameOperationApplyTo;
    return inOrder<A>({{A::FileName, "File name"}, {A::Extension, "File extension"},
        {A::FileNameAndExtension, "File name with extension"}});
}

QList<RenameChoice> cases()
{
    using C = RenameOperationCase;
    return inOrder<C>({{C::Uppercase, "UPPERCASE"}, {C::Lowercase, "lowercase"}, {C::Titlecase, "Title Case"},
        {C::SentenceCase, "Sentence case"}});
}

QList<RenameChoice> positions()
{
    using P = RenameOperationPosition;
    return inOrder<P>(
        {{P::Beginning, "At the beginning"}, {P::End, "At the end"}, {P::Custom, "Custom position"}});
}

QList<RenameChoice> referencePositions()
{
    using R = RenameOperationRefPosition;
    return inOrder<R>({{R::Beginning, "From the beginning"}, {R::End, "From the end"}});
}

QList<RenameChoice> dates()
{
    using D = RenameOperationDate;
    return inOrder<D>({{D::DateCreated, "Created"}, {D::DateModified, "Modified"}, {D::DateAdded, "Added"},
        {D::Now, "Now"}});
}

QList<RenameChoice> sorts()
{
    using S = RenameOperationSort;
    return inOrder<S>({{S::Current, "Current order"}, {S::FileName, "Initial file name"},
        {S::Result, "Resulting file name"}, {S::DateCreated, "Date Created"},
        {S::DateModified, "Date Modified"}, {S::DateAdded, "Date Added"}});
}

QList<RenameChoice> metadata()
{
    using M = RenameOperationMetadata;
    // A default entry has an empty label, which is what isSeparator tests, and the value -1, which
    // renameOptionFromRaw refuses.
    const RenameChoice separator;
    // The groups do not follow the enumeration: Version and Build have the raw values 1 and 2 but
    // close the list. With the five separators the 24 cases fill 29 rows.
    QList<RenameChoice> list = inOrder<M>({{M::FileSize, "File size"}});
    list.append(separator);
    list += inOrder<M>({{M::PixelWidth, "Pixel width"}, {M::PixelHeight, "Pixel height"},
        {M::DPIWidth, "Horizontal DPI"}, {M::DPIHeight, "Vertical DPI"}, {M::Make, "Make"},
        {M::Model, "Model"}, {M::ExposureProgram, "Exposure program"}, {M::ExposureTime, "Exposure time"},
        {M::FNumber, "F number"}, {M::FocalLen, "Focal length (~35mm)"}, {M::ISOSpeed, "ISO speed"},
        {M::MeteringMode, "Metering mode"}});
    list.append(separator);
    list += inOrder<M>({{M::GPSLatitude, "GPS latitude"}, {M::GPSLongitude, "GPS longitude"},
        {M::GPSAltitude, "GPS altitude"}});
    list.append(separator);
    list += inOrder<M>({{M::Duration, "Duration"}});
    list.append(separator);
    list += inOrder<M>(
        {{M::AlbumName, "Album Name"}, {M::ArtistName, "Artist"}, {M::TrackTitle, "Track title"},
            {M::TrackNumber, "Track number"}, {M::RecordingYear, "Recording year"}});
    list.append(separator);
    list += inOrder<M>({{M::Version, "Version"}, {M::Build, "Build"}});
    return list;
}

QList<RenameChoice> gpsFormats()
{
    using F = RenameOperationFormat;
    return inOrder<F>({{F::DMS, "Deg, min, sec"}, {F::Degrees, "Fractions of a degree"}});
}

QList<RenameChoice> gpsDelimiters()
{
    using D = RenameOperationDelim;
    // Written out without inOrder, which would pass each label through the translation; the sample
    // made of symbols is a fixed text.
    return {{QStringLiteral("0\u00BA0'0\""), qint64(D::Symbols), {}},
        {label("0deg0min0sec"), qint64(D::Long), {}}, {label("0d0m0s"), qint64(D::Short), {}},
        {label("Custom"), qint64(D::Custom), {}}};
}

QList<RenameChoice> timeFormats()
{
    using T = RenameOperationTimeFormat;
    // Cap stands before Short here although its raw value is the higher one, so row 1 holds the
    // value 2 and row 2 the value 1.
    return inOrder<T>(
        {{T::Long, "hrs, min, secs"}, {T::Cap, "H, M, S"}, {T::Short, "h, m, s"}, {T::None, "Do not show"}});
}

QList<RenameChoice> timeUnits()
{
    // The choice is identified by its text, the form the operation's timeUnits field holds. The -1
    // does not make these rows separators, since their labels are not empty.
    return {{label("Hours, minutes, seconds"), -1, QStringLiteral("h")},
        {label("Minutes, seconds"), -1, QStringLiteral("m")},
        {label("Seconds only"), -1, QStringLiteral("s")}};
}

QList<RenameChoice> datePatterns()
{
    // Each pattern serves as both label and stored text, so it is shown untranslated.
    static const char* const patterns[] = {"MM-dd", "MM-dd-yy", "MM-dd-yyyy", "MM.dd", "MM.dd.yy",
        "MM.dd.yyyy", "MMdd", "MMddyy", "MMddyyyy", "dd-MM", "dd-MM-yy", "dd-MM-yyyy", "dd.MM", "dd.MM.yy",
        "dd.MM.yyyy", "ddMM", "ddMMyy", "ddMMyyyy", "yy-MM-dd", "yyyy-MM-dd", "yy.MM.dd", "yyyy.MM.dd",
        "yyMMdd", "yyyyMMdd", "hh:mm a", "hh:mm:ss a", "HH:mm", "HH:mm:ss"};
    QList<RenameChoice> list;
    for (const char* pattern : patterns)
        list.append({QString::fromLatin1(pattern), -1, QString::fromLatin1(pattern)});
    // Number and text equal those of a separator; only the label tells this row apart from one.
    list.append({label("Custom"), -1, QString()});
    return list;
}

} // namespace RenameChoices
