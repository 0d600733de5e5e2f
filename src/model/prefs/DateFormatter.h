#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

// Writes dates as the settings ask: a locale style (short, medium, long; relative day names when
// asked) or a fixed numeric pattern. Built through `Preferences::dateFormatter` and kept while the
// inputs stay the same. Not safe for use from several threads at once; meant for the main thread.
class DateFormatter
{
public:
    enum class Style { None, Short, Medium, Long };

    // A locale form: `localeName` as QLocale names it ("de_DE"); `timeStyle` None writes the date only.
    static std::shared_ptr<DateFormatter> styled(
        const QString& localeName, Style dateStyle, Style timeStyle, bool relative);
    // A fixed pattern in the POSIX locale ("yyyy-MM-dd HH:mm:ss"), never relative.
    static std::shared_ptr<DateFormatter> fixed(const QString& pattern);
    // Writes one date of the default form in `localeName` and drops the formatter: ICU loads a
    // locale's calendar, patterns and time zone once for the process, and the first formatter made
    // after this, on any thread, finds them loaded. Any thread.
    static void warmUp(const QString& localeName);

    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    QString string(const QDateTime& date) const;
    bool isRelative() const { return m_relative; }

private:
    DateFormatter() = default;

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_relative = false;
};
