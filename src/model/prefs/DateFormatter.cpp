/*
 * Turns dates into text through an ICU DateFormat held in Impl, which keeps the ICU types out of
 * the header. The factories styled and fixed build a formatter and choose its format once; string
 * then applies that format to each date it is given.
 */
#include "model/prefs/DateFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

struct DateFormatter::Impl
{
    std::unique_ptr<icu::DateFormat> format;
};

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style)
{
    switch (style) {
    case DateFormatter::Style::None:
        return icu::DateFormat::kNone;
    case DateFormatter::Style::Short:
        return icu::DateFormat::kShort;
    case DateFormatter::Style::Medium:
        return icu::DateFormat::kMedium;
    case DateFormatter::Style::Long:
        return icu::DateFormat::kLong;
    }
    return icu::DateFormat::kMedium;
}

QString toQString(const icu::UnicodeString& text)
{
    // ICU and Qt both hold UTF-16, so the units are copied unchanged, with the length given
    // because the buffer need not be terminated.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

std::shared_ptr<DateFormatter> DateFormatter::styled(
    const QString& localeName, Style dateStyle, Style timeStyle, bool relative)
{
    std::shared_ptr<DateFormatter> formatter(new DateFormatter);
    formatter->m_impl = std::make_unique<Impl>();
    const icu::Locale locale(localeName.toLatin1().constData());
    auto date = icuStyle(dateStyle);
    // kRelative is a flag added to a date style, so it is left out when no date is written.
    if (relative && date != icu::DateFormat::kNone)
        date = icu::DateFormat::EStyle(date | icu::DateFormat::kRelative);
    const auto time = icuStyle(timeStyle);
    // With both styles None there would be nothing to write; a medium date is used instead.
    if (date == icu::DateFormat::kNone && time == icu::DateFormat::kNone)
        formatter->m_impl->format.reset(
            icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    else
        formatter->m_impl->format.reset(icu::DateFormat::createDateTimeInstance(date, time, locale));
    if (!formatter->m_impl->format)
        formatter->m_impl->format.reset(
            icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, time));
    formatter->m_relative = relative && date != icu::DateFormat::kNone;
    return formatter;
}

std::shared_ptr<DateFormatter> DateFormatter::fixed(const QString& pattern)
{
    std::shared_ptr<DateFormatter> formatter(new DateFormatter);
    formatter->m_impl = std::make_unique<Impl>();
    // ICU calls return at once when handed a failed status, so it has to start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString icuPattern(
        reinterpret_cast<const char16_t*>(pattern.utf16()), int32_t(pattern.size()));
    auto format = std::make_unique<icu::SimpleDateFormat>(icuPattern, icu::Locale("en_US_POSIX"), status);
    // A pattern ICU rejects leaves the format null, and string then returns an empty text.
    if (U_SUCCESS(status))
        formatter->m_impl->format = std::move(format);
    return formatter;
}

void DateFormatter::warmUp(const QString& localeName)
{
    const std::shared_ptr<DateFormatter> formatter = styled(localeName, Style::Medium, Style::Short, true);
    formatter->string(QDateTime::currentDateTime());
}

// Defined here, where Impl is complete, as unique_ptr needs the full type to delete it.
DateFormatter::~DateFormatter() = default;

QString DateFormatter::string(const QDateTime& date) const
{
    if (!m_impl->format || !date.isValid())
        return {};
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch as a double, so the value needs no scaling.
    m_impl->format->format(UDate(date.toMSecsSinceEpoch()), text);
    return toQString(text);
}
