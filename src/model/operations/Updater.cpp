#include "model/operations/Updater.h"

#include "model/devices/PasteboardItemURL.h"
#include "model/utilities/SharedObjects.h"
#include "platform/Pasteboard.h"

#include <QSet>

namespace {

QSet<QUrl> toSet(const QList<QUrl>& urls)
{
    return QSet<QUrl>(urls.cbegin(), urls.cend());
}

Updater::ReplacedClipboardQuestion& replacedClipboardQuestion()
{
    static Updater::ReplacedClipboardQuestion question;
    return question;
}

} // namespace

Updater::Updater(QObject* parent)
    : QObject(parent)
    , m_changeCount(Pasteboard::general().changeCount())
{
    refreshHasFileURL();
    // A change the clipboard announces is followed at once (the views dim and undim cut items by
    // the list); queued, as a question may open from here.
    connect(
        &Pasteboard::general(), &Pasteboard::changed, this, &Updater::pollPasteboard, Qt::QueuedConnection);
}

void Updater::setReplacedClipboardQuestion(ReplacedClipboardQuestion question)
{
    replacedClipboardQuestion() = std::move(question);
}

void Updater::pollPasteboard()
{
    const qint64 count = Pasteboard::general().changeCount();
    if (m_asking || count == m_changeCount)
        return;
    m_changeCount = count;
    if (!cutItems().isEmpty() && !pasteboardFileURLs())
        cutItems().clear();
    if (!cutToTrashItems().isEmpty() && !checkPasteboard()) {
        askAboutReplacedClipboard();
        return;
    }
    publish();
}

void Updater::publish()
{
    refreshHasFileURL();
    m_updater = !m_updater;
    emit changed();
}

void Updater::refreshHasFileURL()
{
    const bool has = Pasteboard::general().hasFileURL();
    const bool moved = has != m_hasFileURL;
    m_hasFileURL = has;
    if (moved)
        emit hasFileURLChanged(has);
}

void Updater::askAboutReplacedClipboard()
{
    // The question's own event loop delivers the clipboard's announcements: none asks again.
    m_asking = true;
    const ReplacedClipboardQuestion question = replacedClipboardQuestion();
    const bool restore = question ? question() : false;
    m_asking = false;
    if (restore) {
        QList<QUrl> trashed;
        for (const auto& pair : cutToTrashItems())
            trashed.append(pair.second);
        Pasteboard::general().writeURLs(trashed, false);
        m_changeCount = Pasteboard::general().changeCount();
    } else {
        // The items stay where they are: in the Trash, or in the private trash.
        cutToTrashItems().clear();
    }
    publish();
    // What changed while the question was open is looked at now.
    QMetaObject::invokeMethod(this, &Updater::pollPasteboard, Qt::QueuedConnection);
}

bool Updater::pasteboardFileURLs()
{
    return pasteboardFileURLs(Pasteboard::general().mimeData(), cutItems());
}

bool Updater::pasteboardFileURLs(const QMimeData* data, const QList<QUrl>& cutList)
{
    return toSet(pasteboardItemURLs(data)) == toSet(cutList);
}

bool Updater::checkPasteboard()
{
    return checkPasteboard(Pasteboard::general().mimeData(), cutToTrashItems());
}

bool Updater::checkPasteboard(const QMimeData* data, const QList<QPair<QUrl, QUrl>>& record)
{
    QSet<QUrl> trashed;
    for (const auto& pair : record)
        trashed.insert(pair.second);
    return toSet(::pasteboardFileURLs(data)) == trashed;
}
