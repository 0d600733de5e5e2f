#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// The application's settings: a dictionary of typed values kept in a property-list file.
//
// Values keep their type: Boolean, integer (64-bit), real, text, data, arrays, dictionaries and dates
// (held as bool, qint64, double, QString, QByteArray, QVariantList, QVariantMap and QDateTime in UTC,
// to the millisecond). A typed getter answers only a value of its own type: a stored value of
// another type reads as the registered default, and without one as the getter's fallback. `real`
// also takes an integer, as both are numbers.
//
// Reads are served from memory. A write changes memory at once, emits `changed` and is written to
// the file shortly after, on a background queue; `synchronize` writes at once. Pending writes are
// also flushed when the object goes and when the application quits.
//
// Two processes may share a file: a write holds a lock on "<file>.lock", re-reads the file and puts
// in only the keys this object changed or removed, then replaces the file atomically. Values another
// process writes are seen by objects created after it wrote them.
//
// A settings file that cannot be read or is not a property-list dictionary gives an empty store
// and a diagnostic line; it stays as it is until a value is set, and is then kept beside the new
// file as "<file>.corrupt" before it is replaced.
//
// Every method may be called from any thread; `changed` is emitted on the object's thread.
class UserDefaults : public QObject
{
    Q_OBJECT

public:
    // A store over `filePath`, read at once (for tests and special stores; the application uses
    // `standard` and `suite`). The files of `siteFilePaths` (most important first) give values below
    // the store's own and above the registered defaults; they are read, never written.
    explicit UserDefaults(
        const QString& filePath, const QStringList& siteFilePaths = {}, QObject* parent = nullptr);
    // Writes what is still pending.
    ~UserDefaults() override;

    // The application's store: "$XDG_CONFIG_HOME/com.quenlith.arvenzo-pro/com.quenlith.arvenzo-pro.plist".
    static UserDefaults& standard();
    // A named group of its own, such as one window's scene storage, kept in "suites/<name>.plist"
    // of the configuration folder. One object per name and process. Throws std::invalid_argument
    // for a name that `isValidSuiteName` refuses.
    static UserDefaults& suite(const QString& name);
    // 1 to 128 characters of letters, digits, ".", "_" and "-", not starting with ".": a name that
    // stays inside the suites folder.
    static bool isValidSuiteName(const QString& name);

    QString filePath() const;

    // Fallbacks for keys that hold no value of the asked type; never written to the file. A value
    // that could not be stored is left out.
    void registerDefaults(const QVariantMap& defaults);

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant object(const QString& key) const;
    // Whether the store itself holds the key (registered defaults do not count).
    bool contains(const QString& key) const;

    bool boolValue(const QString& key, bool fallback = false) const;
    qint64 integer(const QString& key, qint64 fallback = 0) const;
    double real(const QString& key, double fallback = 0.0) const;
    QString string(const QString& key, const QString& fallback = {}) const;
    QByteArray data(const QString& key, const QByteArray& fallback = {}) const;
    QVariantList array(const QString& key, const QVariantList& fallback = {}) const;
    QVariantMap dictionary(const QString& key, const QVariantMap& fallback = {}) const;
    QDateTime date(const QString& key, const QDateTime& fallback = {}) const;

    // A structured value kept as the UTF-8 JSON text in a data value (a text value is read too).
    // Undefined when the key holds none or its text is not JSON; then `error`, when given, says why
    // (it stays empty for a missing key).
    QJsonValue json(const QString& key, QString* error = nullptr) const;
    // Stores the compact JSON text of `value` as data; false for an undefined value.
    bool setJson(const QString& key, const QJsonValue& value);

    // Stores `value` under `key`. Returns false and changes nothing for an empty key or a value that
    // cannot be stored: an invalid or unsupported QVariant, a non-finite real, a text holding a NUL
    // character, an integer beyond 64-bit signed, a date outside 1933 to 2069, or an array or
    // dictionary holding any of these.
    bool set(const QString& key, const QVariant& value);
    // Removes the stored value; `changed` is emitted only when there was one.
    void remove(const QString& key);

    // The keys the store holds, sorted.
    QStringList keys() const;
    // The registered defaults overlaid with the stored values.
    QVariantMap dictionaryRepresentation() const;

    // Writes pending changes now and waits for it; false when the file could not be written (the
    // changes stay pending and are tried again with the next write). Blocks on disk I/O: avoid it
    // on the GUI thread except at quit and in tests.
    bool synchronize();

    struct State;

signals:
    // After every write of `key` (set, setJson, and remove of a stored key).
    void changed(const QString& key);

private:
    std::shared_ptr<State> m_state;

    void announce(const QString& key);
};
