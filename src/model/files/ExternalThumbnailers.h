#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The thumbnailers other packages install for the desktop (fonts, RAW photos, e-books, office
// documents): "*.thumbnailer" key files under thumbnailers/ of $XDG_DATA_HOME and each folder of
// $XDG_DATA_DIRS, the first file of a name shadowing later ones. Each names the MIME types it
// pictures and a command line whose %u, %i, %o and %s become the file's URI, its path, the PNG
// to write and the size in pixels.
//
// A thumbnailer runs as a process of its own (never through a shell) with the file's own bytes as
// arguments, in a process group that is killed once its time is up; what it writes is read as a
// PNG of bounded size. Any thread but the interface thread; runs do not wait on each other.
class ExternalThumbnailers
{
public:
    struct Entry
    {
        // The .thumbnailer file it came from.
        QString file;
        // The command line split into arguments, field codes still in them.
        QList<QByteArray> command;
        QStringList mimeTypes;
    };

    struct Outcome
    {
        enum class Kind { NoThumbnailer, Failed, Made };
        Kind kind = Kind::NoThumbnailer;
        QImage image;
    };

    static constexpr double defaultTimeLimit = 10.0;
    static constexpr qint64 defaultOutputLimit = 32 * 1024 * 1024;

    // Over the thumbnailers installed now: read again once a thumbnailers folder changes, so that
    // one a package installs meanwhile is used without a restart.
    static std::shared_ptr<const ExternalThumbnailers> current();
    // Whatever the data folders of the environment hold now.
    static QList<Entry> installed();
    // The entry of one .thumbnailer file; none when it is malformed or its TryExec is missing.
    static std::optional<Entry> parse(const QString& file, const QByteArray& contents);

    explicit ExternalThumbnailers(
        QList<Entry> entries, double timeLimit = defaultTimeLimit, qint64 outputLimit = defaultOutputLimit);

    // The entry for a MIME type: one naming it, else one naming a type it inherits from.
    const Entry* entryFor(const QString& mimeType) const;

    // A picture of the file at `path`, at most `size` pixels.
    Outcome make(const QString& path, const QByteArray& uri, const QString& mimeType, int size) const;

    // The MIME type of a file for a thumbnailer: `known` when given, else the one its name suggests.
    static QString typeForThumbnailer(const QString& path, const QString& known);

    // A picture of a local file our makers could not picture: the shared cache's (at `standardSize`
    // or larger), else one an installed thumbnailer makes, shared from then on; none when neither has
    // one. Off the interface thread.
    static std::optional<QImage> sharedOrMade(const QString& path, const QString& mimeType, int standardSize);

private:
    QList<Entry> m_entries;
    double m_timeLimit;
    qint64 m_outputLimit;
};
