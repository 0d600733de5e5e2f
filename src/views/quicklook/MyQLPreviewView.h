#pragma once

#include "platform/PreviewContent.h"

#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <memory>

class PdfPagesView;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

// The live preview of one file, read off the interface thread: a picture fitted to the view (an
// animated GIF playing), the start of a text, every page of a PDF scrolled up and down, a sound or
// film in its player, and a card with the icon, name, kind, size and date for folders and everything
// else. Setting the item starts its preview at once; until the read is done the card shows the name.
// The Quick Look panel shows one; the info panel embeds one through `QLImage`. Main thread.
class MyQLPreviewView : public QWidget
{
    Q_OBJECT

public:
    enum class Room {
        // A window of its own: roomy margins.
        Window,
        // A small frame inside another view: narrow margins, small notes.
        Frame,
    };

    explicit MyQLPreviewView(QWidget* parent = nullptr, Room room = Room::Window);
    ~MyQLPreviewView() override;

    // The largest picture the view asks for, in pixels.
    void setPixelBound(QSize bound) { m_pixelBound = bound; }

    QUrl previewItem() const { return m_url; }
    // Shows the file at `url`: its card with `icon` (the file's own when null) until its read ends.
    // The same item again reads nothing.
    void setPreviewItem(const QUrl& url, const QPixmap& icon = {});
    // Reads the item shown again, as it is now on disk.
    void refreshPreviewItem();
    // No item: the card says `message`.
    void showNothing(const QString& message);
    // Stops every read and the player, and forgets the item.
    void stop();

    bool isLoading() const { return m_loading; }
    PreviewContent::Kind shownKind() const { return m_shown.kind; }
    const PreviewContent& shownContent() const { return m_shown; }
    // The reads started so far; for tests.
    int readsStarted() const { return m_readsStarted; }
    PdfPagesView* pdfPages() const { return m_pdfPages; }
    QWidget* player() const { return m_player; }

signals:
    // The item's content (or its card) is in place.
    void contentShown();

private:
    void load(const QUrl& url, const QPixmap& icon);
    void present(PreviewContent content);
    void showCard(const PreviewContent& content, const QPixmap& icon);
    void updatePageNote(int page);

    Room m_room;
    QSize m_pixelBound {2400, 2400};
    QUrl m_url;
    bool m_loading = false;
    int m_readsStarted = 0;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic_bool> m_cancel;
    PreviewContent m_shown;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_imagePage = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_textNote = nullptr;
    QWidget* m_textPage = nullptr;
    PdfPagesView* m_pdfPages = nullptr;
    QLabel* m_pdfNote = nullptr;
    QWidget* m_pdfPage = nullptr;
    QWidget* m_mediaPage = nullptr;
    QVBoxLayout* m_mediaLayout = nullptr;
    QPointer<QWidget> m_player;
    QWidget* m_cardPage = nullptr;
    QLabel* m_cardIcon = nullptr;
    QLabel* m_cardName = nullptr;
    QLabel* m_cardKind = nullptr;
    QLabel* m_cardSize = nullptr;
    QLabel* m_cardDate = nullptr;
    QLabel* m_cardProblem = nullptr;
};
