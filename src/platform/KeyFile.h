#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The desktop's key files (desktop entries, icon theme index files, Trash records), read by GLib's
// GKeyFile as every other program of the desktop reads them: groups, comments, escapes and
// localized keys by its rules. Any thread; one object per thread at a time.
class KeyFile
{
public:
    // Nothing when the bytes are no key file (a line outside any group, say).
    static std::optional<KeyFile> fromData(const QByteArray& bytes);

    KeyFile(KeyFile&&) noexcept;
    KeyFile& operator=(KeyFile&&) noexcept;
    ~KeyFile();

    // The first group of the file, where desktop entries keep theirs.
    QString startGroup() const;
    bool hasGroup(const QString& group) const;
    QStringList groups() const;
    QStringList keys(const QString& group) const;

    // The value as written: no escape is undone (Trash records percent-encode theirs).
    std::optional<QByteArray> rawValue(const QString& group, const QString& key) const;
    // The value with the key file escapes (\s \n \t \r \\) undone.
    std::optional<QString> string(const QString& group, const QString& key) const;
    // The value for the current locale (Name[de] before Name), as the desktop shows it.
    std::optional<QString> localeString(const QString& group, const QString& key) const;
    // A ";"-separated list.
    std::optional<QStringList> stringList(const QString& group, const QString& key) const;
    std::optional<bool> boolean(const QString& group, const QString& key) const;
    std::optional<int> integer(const QString& group, const QString& key) const;

private:
    struct Impl;
    explicit KeyFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};
