#pragma once

#include <QList>
#include <QMimeData>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Dragged items some of which are files on a device: this program reads the items themselves, while
// a program that asks for files ("text/uri-list") gets the device items written to local files first,
// once, when its drop asks for them. Linux has no file promises; this is their counterpart.
class PromisedItemsMimeData : public QMimeData
{
    Q_OBJECT

public:
    // Writes device items to local files and answers, in order, each one's file URL, or none for an
    // item that could not be written (the writer tells the user why). Runs on a worker thread.
    using Writer = std::function<QList<std::optional<QUrl>>(const QList<QUrl>& deviceItems)>;

    PromisedItemsMimeData(QList<QUrl> items, Writer writer);
    const QList<QUrl>& items() const { return m_items; }
    QStringList formats() const override;
    bool hasFormat(const QString& type) const override;

    // Starts writing the device items on a worker, once; asking for the files waits for it.
    void startWriting() const;

protected:
    // Asked for files, waits for the writing with the event loop running, so the windows keep
    // drawing and answering while a large folder comes off the device.
    QVariant retrieveData(const QString& type, QMetaType kind) const override;

private:
    struct Writing;

    QList<QUrl> m_items;
    Writer m_writer;
    mutable std::shared_ptr<Writing> m_writing;
};

// The desktop clipboard as file managers on Linux share it: items as "text/uri-list" with their names
// as "text/plain"; a cut also as "x-special/gnome-copied-files" and KDE's cut mark, so other file
// managers move on paste; items on an iOS device under a type of our own. Qt's clipboard has no change
// count, so this one keeps it: raised when the clipboard says it changed, by our own writes, and on
// Wayland (whose clipboard tells only the focused window) when the application gets the focus back
// with other types on offer. Reading the count costs nothing; reading contents asks the owning
// program and can wait on it. Main thread.
class Pasteboard : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* fileURLType = "text/uri-list";
    static constexpr const char* textType = "text/plain";
    static constexpr const char* gnomeCopiedFilesType = "x-special/gnome-copied-files";
    static constexpr const char* kdeCutSelectionType = "application/x-kde-cutselection";
    // Device URLs, one line per clipboard item in item order; an empty line for an item that is no
    // device item (it is the next line of the URL list).
    static constexpr const char* deviceURLType = "com.quenlith.arvenzo.idevice-url";

    // The application's clipboard. Needs a running QGuiApplication.
    static Pasteboard& general();

    // Rises by at least one with every change of the clipboard's contents; never falls.
    qint64 changeCount() const { return m_changeCount; }

    // Each write replaces the clipboard's contents and raises the count once.
    // Items by URL ("file" or "idevice"), in order; `cut` marks them to be moved by the paste.
    void writeURLs(const QList<QUrl>& urls, bool cut = false);
    void writeText(const QString& text);
    // Any contents; the clipboard takes `data` over.
    void writeData(QMimeData* data);
    void clear();

    // The clipboard's contents (may wait on the owning program); null without a clipboard.
    const QMimeData* mimeData() const;
    QStringList types() const;
    // Whether the clipboard offers file or device items: a look at the offered types only.
    bool hasFileURL() const;
    QList<QUrl> itemURLs() const;
    QList<QUrl> fileURLs() const;
    bool isCut() const;
    QString text() const;

    // The contents `writeURLs` puts on the clipboard.
    static QMimeData* makeMimeData(const QList<QUrl>& urls, bool cut);
    // What a drag of the items carries: as `makeMimeData`, and when some are device items, their
    // files promised to other programs through the writer set with `setPromiseWriter`.
    static QMimeData* makeDragData(const QList<QUrl>& urls);
    static void setPromiseWriter(PromisedItemsMimeData::Writer writer);
    // The URL each item carries, in order: its device URL when it has one, else its file URL; lines
    // that are not UTF-8 or no URL with a scheme are left out.
    static QList<QUrl> itemURLs(const QMimeData* data);
    // The file URLs ("text/uri-list") alone.
    static QList<QUrl> fileURLs(const QMimeData* data);
    // Whether the items were cut rather than copied, by GNOME's or KDE's mark.
    static bool isCut(const QMimeData* data);
    static bool hasFileURL(const QMimeData* data);

signals:
    void changed(qint64 changeCount);

private:
    Pasteboard();
    void raise();
    void clipboardChanged();
    void applicationActivated();

    qint64 m_changeCount = 0;
    // A write of ours in progress: its own change notice is counted by the write.
    bool m_writing = false;
    // The types on offer when last seen; Wayland compares them on focus-in.
    QStringList m_lastTypes;
};
