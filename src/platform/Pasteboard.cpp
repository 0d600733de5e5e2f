/*
 * Carries URL lists to and from the clipboard and drags, keeping "idevice" items apart from the
 * rest. Writes build a QMimeData and go through writeData, which swaps the clipboard contents and
 * raises the change count; notices from the clipboard and, on Wayland, focus changes raise it too.
 * Reads go through static functions that work on a QMimeData, whether from the clipboard or from a
 * drop. A drag with device items uses PromisedItemsMimeData, whose files are written on a worker
 * while retrieveData runs the event loop until they are ready.
 */
#include "platform/Pasteboard.h"

#include "platform/DispatchQueue.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

QString typeName(const char* type)
{
    return QString::fromLatin1(type);
}

// One line of a URL list as a URL; none for a line that is not UTF-8 or not a URL with a scheme.
std::optional<QUrl> pasteboardURLFromLine(const QByteArray& line)
{
    const QString text = QString::fromUtf8(line);
    // A byte such as 0xFF decodes to U+FFFD, which encodes back as three other bytes, so the round
    // trip shows the damage.
    if (text.toUtf8() != line) // not UTF-8: the decoder replaced something
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

// Lines without their line ends; one final line end does not start another line.
QList<QByteArray> pasteboardLines(QByteArray bytes)
{
    // "a\r\nb\r\n" loses its last "\n", splits into "a\r" and "b\r", and ends as "a" and "b".
    // Empty lines in the middle are kept, because itemURLs reads them as places for files.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    // Splitting an empty array would give one empty line instead of none.
    if (bytes.isEmpty())
        return {};
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// A URL list (RFC 2483): comment lines start with "#"; lines that are no URL are left out.
QList<QUrl> uriListURLs(const QByteArray& bytes)
{
    QList<QUrl> result;
    for (const QByteArray& line : pasteboardLines(bytes)) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (auto url = pasteboardURLFromLine(line))
            result.append(*url);
    }
    return result;
}

QString itemName(const QUrl& url)
{
    // Without the strip, a folder URL ending in "/" would have an empty file name.
    return url.adjusted(QUrl::StripTrailingSlash).fileName();
}

bool isWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

Pasteboard& Pasteboard::general()
{
    // Lives as long as the application: parented to it, so it goes before the clipboard does.
    static Pasteboard* instance = new Pasteboard;
    return *instance;
}

Pasteboard::Pasteboard()
    : QObject(QCoreApplication::instance())
{
    if (auto* clipboard = QGuiApplication::clipboard()) {
        connect(clipboard, &QClipboard::dataChanged, this, &Pasteboard::clipboardChanged);
        // Records what is on offer at the start, so that the first activation does not count it as
        // a change. Elsewhere m_lastTypes stays unused.
        if (isWayland())
            m_lastTypes = types();
    }
    if (isWayland()) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationActivated();
        });
    }
}

void Pasteboard::raise()
{
    // Raised before the signal, so a slot that reads changeCount() sees the value it was sent.
    ++m_changeCount;
    emit changed(m_changeCount);
}

void Pasteboard::clipboardChanged()
{
    // writeData raises the count itself; counting the notice as well would make one write count
    // twice.
    if (m_writing)
        return;
    if (isWayland())
        m_lastTypes = types();
    raise();
}

// Compares only the names and order of the offered formats, so no contents are fetched on a focus
// change.
void Pasteboard::applicationActivated()
{
    const QStringList now = types();
    if (now == m_lastTypes)
        return;
    m_lastTypes = now;
    raise();
}

// Owns `data` from the call on: without a clipboard it is deleted here and the count stays as it
// was.
void Pasteboard::writeData(QMimeData* data)
{
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        delete data;
        return;
    }
    m_writing = true;
    clipboard->setMimeData(data);
    m_writing = false;
    // Remembers our own types, or the next activation would find a difference and count this write
    // again.
    if (isWayland())
        m_lastTypes = types();
    raise();
}

void Pasteboard::writeURLs(const QList<QUrl>& urls, bool cut)
{
    writeData(makeMimeData(urls, cut));
}

void Pasteboard::writeText(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    writeData(data);
}

void Pasteboard::clear()
{
    // An empty QMimeData sent through writeData raises the count as other writes do.
    writeData(new QMimeData);
}

const QMimeData* Pasteboard::mimeData() const
{
    auto* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

QStringList Pasteboard::types() const
{
    const QMimeData* data = mimeData();
    return data ? data->formats() : QStringList();
}

bool Pasteboard::hasFileURL() const
{
    return hasFileURL(mimeData());
}

QList<QUrl> Pasteboard::itemURLs() const
{
    return itemURLs(mimeData());
}

QList<QUrl> Pasteboard::fileURLs() const
{
    return fileURLs(mimeData());
}

bool Pasteboard::isCut() const
{
    return isCut(mimeData());
}

QString Pasteboard::text() const
{
    const QMimeData* data = mimeData();
    return data ? data->text() : QString();
}

// The device lines keep the order of a mixed list. For a local file A followed by a device item D,
// the URL list is "A\r\n" and the device lines are "\n" then "D\n"; the empty line marks where A
// belongs. itemURLs relies on this layout.
QMimeData* Pasteboard::makeMimeData(const QList<QUrl>& urls, bool cut)
{
    QByteArray uriList;
    QByteArray deviceLines;
    // The first line is the verb and each URL brings its own leading line end, as in "cut\nA\nB";
    // isCut reads the verb back.
    QByteArray gnomeList = cut ? "cut" : "copy";
    QStringList names;
    bool anyDevice = false;
    for (const QUrl& url : urls) {
        const QByteArray encoded = url.toEncoded();
        names.append(itemName(url));
        if (url.scheme() == QLatin1String("idevice")) {
            anyDevice = true;
            deviceLines += encoded + '\n';
            continue;
        }
        deviceLines += '\n';
        uriList += encoded + "\r\n";
        gnomeList += '\n' + encoded;
    }
    auto* data = new QMimeData;
    // With device items alone there is no URL list and no GNOME list, so a cut is then marked only
    // by the KDE type.
    if (!uriList.isEmpty()) {
        data->setData(typeName(fileURLType), uriList);
        data->setData(typeName(gnomeCopiedFilesType), gnomeList);
    }
    if (cut)
        data->setData(typeName(kdeCutSelectionType), "1");
    if (anyDevice)
        data->setData(typeName(deviceURLType), deviceLines);
    data->setText(names.join(QLatin1Char('\n')));
    return data;
}

namespace {

PromisedItemsMimeData::Writer& promiseWriter()
{
    // Shared by setPromiseWriter and makeDragData. Each drag copies the writer when it is made, so
    // a later change does not reach a drag already under way.
    static PromisedItemsMimeData::Writer writer;
    return writer;
}

} // namespace

// Shared by the mime data, the worker and the waiting retrieveData calls, so it outlives whichever
// of them ends first. `lock` guards the other members.
struct PromisedItemsMimeData::Writing
{
    std::mutex lock;
    bool done = false;
    // Indexed by device item, not by position among all the items.
    QList<std::optional<QUrl>> written;
    std::optional<QByteArray> uriList;
};

PromisedItemsMimeData::PromisedItemsMimeData(QList<QUrl> items, Writer writer)
    : m_items(std::move(items))
    , m_writer(std::move(writer))
{
    // Reads m_items because `items` has already been moved from.
    QMimeData* plain = Pasteboard::makeMimeData(m_items, false);
    for (const QString& type : plain->formats())
        setData(type, plain->data(type));
    delete plain;
}

// When all the items are on a device the stored data has no URL list, so the type is added here;
// its contents come from retrieveData.
QStringList PromisedItemsMimeData::formats() const
{
    QStringList types = QMimeData::formats();
    if (!types.contains(typeName(Pasteboard::fileURLType)))
        types.prepend(typeName(Pasteboard::fileURLType));
    return types;
}

bool PromisedItemsMimeData::hasFormat(const QString& type) const
{
    return formats().contains(type);
}

void PromisedItemsMimeData::startWriting() const
{
    // A set m_writing means the work has started. The pointer itself is not locked, so calls must
    // stay on one thread.
    if (m_writing)
        return;
    m_writing = std::make_shared<Writing>();
    QList<QUrl> devices;
    for (const QUrl& url : m_items)
        if (url.scheme() == QLatin1String("idevice"))
            devices << url;
    // Captures copies and not `this`, which may be destroyed before the worker ends.
    DispatchQueue::global().async([writing = m_writing, writer = m_writer, devices] {
        // Runs without the lock, so that isDone never blocks behind a long write. An empty writer
        // gives an empty list, and the device items are then left out.
        QList<std::optional<QUrl>> written = writer ? writer(devices) : QList<std::optional<QUrl>>();
        {
            const std::lock_guard guard(writing->lock);
            writing->written = std::move(written);
            writing->done = true;
        }
        // Wakes a wait in retrieveData.
        DispatchQueue::main().async([] {});
    });
}

QVariant PromisedItemsMimeData::retrieveData(const QString& type, QMetaType kind) const
{
    if (type != typeName(Pasteboard::fileURLType))
        return QMimeData::retrieveData(type, kind);
    startWriting();
    // Copies: a window closed during the wait may take the drag, and this object, with it.
    const std::shared_ptr<Writing> writing = m_writing;
    const QList<QUrl> items = m_items;
    const auto isDone = [&writing] {
        const std::lock_guard guard(writing->lock);
        return writing->done;
    };
    // Asked for files: the device items are written once, off this thread, and offered beside the
    // others. A drop may ask again while this one waits; it waits too.
    while (!isDone())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // After the wait only the local copies may be used, since `this` may be gone. The first caller
    // to get here builds the list and later ones return the stored one.
    const std::lock_guard guard(writing->lock);
    if (!writing->uriList) {
        QByteArray list;
        qsizetype next = 0;
        for (const QUrl& url : items) {
            if (url.scheme() != QLatin1String("idevice")) {
                list += url.toEncoded() + "\r\n";
                continue;
            }
            // An item that could not be written is left out of the files.
            if (next < writing->written.size() && writing->written.at(next))
                list += writing->written.at(next)->toEncoded() + "\r\n";
            // Advances past failed items too, to stay in step with `written`. For A, D1, B, D2
            // with D1 written as F1 and D2 failed, the list is A, F1, B.
            ++next;
        }
        writing->uriList = list;
    }
    return *writing->uriList;
}

QMimeData* Pasteboard::makeDragData(const QList<QUrl>& urls)
{
    const bool anyDevice = std::any_of(
        urls.begin(), urls.end(), [](const QUrl& url) { return url.scheme() == QLatin1String("idevice"); });
    if (!anyDevice)
        return makeMimeData(urls, false);
    return new PromisedItemsMimeData(urls, promiseWriter());
}

void Pasteboard::setPromiseWriter(PromisedItemsMimeData::Writer writer)
{
    promiseWriter() = std::move(writer);
}

// Puts mixed items back in order: device lines "", D, "" with files A and B give A, D, B.
QList<QUrl> Pasteboard::itemURLs(const QMimeData* data)
{
    if (!data)
        return {};
    // Our own drag: its items as they are, nothing written.
    if (const auto* promised = qobject_cast<const PromisedItemsMimeData*>(data))
        return promised->items();
    const QList<QUrl> files = fileURLs(data);
    if (!data->hasFormat(typeName(deviceURLType)))
        return files;
    QList<QUrl> result;
    qsizetype nextFile = 0;
    for (const QByteArray& line : pasteboardLines(data->data(typeName(deviceURLType)))) {
        if (line.isEmpty()) {
            if (nextFile < files.size())
                result.append(files.at(nextFile++));
        } else if (auto url = pasteboardURLFromLine(line);
                   url && url->scheme() == QLatin1String("idevice") && !url->host().isEmpty()) {
            // Only a device item travels under the device type: a local path there is no item.
            result.append(*url);
        }
    }
    // Files that no empty line claimed are kept, at the end.
    result.append(files.mid(nextFile));
    return result;
}

// On a promised drag this starts the writing and waits for it, as the data comes from
// retrieveData.
QList<QUrl> Pasteboard::fileURLs(const QMimeData* data)
{
    return data ? uriListURLs(data->data(typeName(fileURLType))) : QList<QUrl>();
}

bool Pasteboard::isCut(const QMimeData* data)
{
    if (!data)
        return false;
    const QByteArray gnome = data->data(typeName(gnomeCopiedFilesType));
    // A GNOME list decides alone: if it says "copy", the KDE mark is not read.
    if (!gnome.isEmpty())
        return pasteboardLines(gnome).value(0).trimmed() == "cut";
    return data->data(typeName(kdeCutSelectionType)).trimmed() == "1";
}

bool Pasteboard::hasFileURL(const QMimeData* data)
{
    // The device type is asked for too, because a write of device items alone offers no URL list.
    return data && (data->hasFormat(typeName(fileURLType)) || data->hasFormat(typeName(deviceURLType)));
}
