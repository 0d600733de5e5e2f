/*
 * Wraps a parsed GLib key file so that callers deal only in Qt types. fromData makes the Impl that
 * holds it, and the KeyFile that owns the Impl frees it. Queries turn their names into UTF-8, ask
 * GLib and copy text answers before freeing GLib's own; a missing group or key reads as an empty
 * optional or, from keys(), an empty list.
 */
#include "platform/KeyFile.h"

#include <glib.h>

struct KeyFile::Impl
{
    GKeyFile* file = g_key_file_new();
    ~Impl() { g_key_file_free(file); }
};

namespace {

// GLib's strings are freed by GLib.
QString takeString(gchar* text)
{
    // A null text, which GLib gives as the start group of a file without groups, becomes a null
    // QString; g_free accepts null too.
    QString value = QString::fromUtf8(text);
    g_free(text);
    return value;
}

QStringList takeList(gchar** texts, gsize count)
{
    QStringList values;
    for (gsize i = 0; i < count; ++i)
        values << QString::fromUtf8(texts[i]);
    // Frees the strings along with the array, so they must be copied by now.
    g_strfreev(texts);
    return values;
}

// Callers take constData() of the returned temporary, which lives until the full expression ends
// and so through the GLib call; a pointer kept longer would dangle.
QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace

std::optional<KeyFile> KeyFile::fromData(const QByteArray& bytes)
{
    auto impl = std::make_unique<Impl>();
    GError* error = nullptr;
    // Lines that end in "\r\n", as files made elsewhere have them, read as the lines they are.
    QByteArray text = bytes;
    text.replace("\r\n", "\n");
    // Without flags GLib keeps only the current locale's translations, so keys() does not list the
    // others.
    if (!g_key_file_load_from_data(impl->file, text.constData(), gsize(text.size()), G_KEY_FILE_NONE, &error)) {
        g_clear_error(&error);
        return std::nullopt;
    }
    return KeyFile(std::move(impl));
}

KeyFile::KeyFile(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{ }

// Defaulted here because unique_ptr needs Impl complete. A moved-from KeyFile has a null m_impl:
// assign to it or destroy it, but do not query it.
KeyFile::KeyFile(KeyFile&&) noexcept = default;
KeyFile& KeyFile::operator=(KeyFile&&) noexcept = default;
KeyFile::~KeyFile() = default;

QString KeyFile::startGroup() const
{
    return takeString(g_key_file_get_start_group(m_impl->file));
}

bool KeyFile::hasGroup(const QString& group) const
{
    return g_key_file_has_group(m_impl->file, utf8(group).constData());
}

QStringList KeyFile::groups() const
{
    gsize count = 0;
    gchar** names = g_key_file_get_groups(m_impl->file, &count);
    return takeList(names, count);
}

QStringList KeyFile::keys(const QString& group) const
{
    gsize count = 0;
    gchar** names = g_key_file_get_keys(m_impl->file, utf8(group).constData(), &count, nullptr);
    return names ? takeList(names, count) : QStringList();
}

std::optional<QByteArray> KeyFile::rawValue(const QString& group, const QString& key) const
{
    gchar* value = g_key_file_get_value(m_impl->file, utf8(group).constData(), utf8(key).constData(), nullptr);
    if (!value)
        return std::nullopt;
    QByteArray bytes(value);
    g_free(value);
    return bytes;
}

std::optional<QString> KeyFile::string(const QString& group, const QString& key) const
{
    gchar* value = g_key_file_get_string(m_impl->file, utf8(group).constData(), utf8(key).constData(), nullptr);
    if (!value)
        return std::nullopt;
    return takeString(value);
}

std::optional<QString> KeyFile::localeString(const QString& group, const QString& key) const
{
    gchar* value = g_key_file_get_locale_string(
        m_impl->file, utf8(group).constData(), utf8(key).constData(), nullptr, nullptr);
    if (!value)
        return std::nullopt;
    return takeString(value);
}

std::optional<QStringList> KeyFile::stringList(const QString& group, const QString& key) const
{
    gsize count = 0;
    gchar** values = g_key_file_get_string_list(
        m_impl->file, utf8(group).constData(), utf8(key).constData(), &count, nullptr);
    if (!values)
        return std::nullopt;
    return takeList(values, count);
}

std::optional<bool> KeyFile::boolean(const QString& group, const QString& key) const
{
    GError* error = nullptr;
    const gboolean value
        = g_key_file_get_boolean(m_impl->file, utf8(group).constData(), utf8(key).constData(), &error);
    // GLib returns FALSE on failure too, so only the error tells a stored false from a missing or
    // unreadable value.
    if (error) {
        g_clear_error(&error);
        return std::nullopt;
    }
    return value != FALSE;
}

std::optional<int> KeyFile::integer(const QString& group, const QString& key) const
{
    GError* error = nullptr;
    const gint value = g_key_file_get_integer(m_impl->file, utf8(group).constData(), utf8(key).constData(), &error);
    // As with boolean, 0 is also the failure result; a number outside int's range sets the error
    // as well.
    if (error) {
        g_clear_error(&error);
        return std::nullopt;
    }
    return value;
}
