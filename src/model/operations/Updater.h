#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <functional>

class QMimeData;

// The clipboard watcher of the file operations. It follows the clipboard's change count when the
// clipboard announces a change (the desktop's clipboard tells of every change, so nothing polls and
// an idle window stays asleep), and reads the contents only when the count moved (an owner that does
// not answer can hold a read for seconds): it publishes whether the clipboard holds file or device items,
// forgets the marks of a plain cut (`cutItems`) once the clipboard no longer holds exactly those items, and
// when items cut via the Trash (`cutToTrashItems`) are no longer on it, asks whether to put them back on the
// clipboard. One for the application, observed by every window. Main thread.
class Updater : public QObject
{
    Q_OBJECT

public:
    explicit Updater(QObject* parent = nullptr);

    // Flips on every handled clipboard change; its change is what counts.
    bool updater() const { return m_updater; }
    // The clipboard offers a file or a device item (pasting is possible).
    bool hasFileURL() const { return m_hasFileURL; }
    // The change count last handled.
    qint64 changeCount() const { return m_changeCount; }

    void pollPasteboard();
    void refreshHasFileURL();
    void askAboutReplacedClipboard();

    // How "Clipboard Replaced" is put to the user: true for "Restore Clipboard", false for
    // "Proceed". The interface installs the real alert; without one nothing overwrites what the user
    // copied: the items stay in the Trash, as after "Proceed".
    using ReplacedClipboardQuestion = std::function<bool()>;
    static void setReplacedClipboardQuestion(ReplacedClipboardQuestion question);

    // Whether the clipboard's items (device URL first, else file URL) are the cut list, as sets.
    static bool pasteboardFileURLs();
    static bool pasteboardFileURLs(const QMimeData* data, const QList<QUrl>& cutList);

    // Whether the clipboard's file URLs are the second URLs of the Cut-via-Trash record, as sets.
    static bool checkPasteboard();
    static bool checkPasteboard(const QMimeData* data, const QList<QPair<QUrl, QUrl>>& record);

signals:
    // A handled change: pasteboard-dependent state should be read again.
    void changed();
    void hasFileURLChanged(bool hasFileURL);

private:
    void publish();

    bool m_updater = false;
    bool m_hasFileURL = false;
    qint64 m_changeCount = 0;
    // The replaced-clipboard question is open: changes announced meanwhile wait for its answer.
    bool m_asking = false;
};
