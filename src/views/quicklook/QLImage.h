#pragma once

#include <QUrl>
#include <QWidget>

#include <optional>

class MyQLPreviewView;

// The live preview of one file inside another view (the info panel's), kept pointed at a URL with a
// refresh flag: a new URL shows the new file; the same URL with the flag flipped reads the same file
// again; the same URL and flag leave the preview as it is. The preview view is made once and then
// only re-pointed or refreshed. A 1-pixel border in the separator colour is drawn inside its edge.
// Not focusable: the keys stay with the window's views. Main thread.
class QLImage : public QWidget
{
    Q_OBJECT

public:
    // What was last applied to the preview view.
    struct Coordinator
    {
        std::optional<QUrl> url;
        std::optional<bool> update;
    };
    enum class Change { None, Load, Refresh };

    // What applying `url` and `update` after `coordinator` does, recorded in it. Pure.
    static Change apply(Coordinator& coordinator, const std::optional<QUrl>& url, bool update);

    explicit QLImage(QWidget* parent = nullptr);

    // Points the preview at `url` with the refresh flag `update`.
    void setItem(const QUrl& url, bool update);
    // Lets go of the item: nothing is read or played until the next `setItem`.
    void stop();

    MyQLPreviewView* previewView() const { return m_view; }
    const Coordinator& coordinator() const { return m_coordinator; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MyQLPreviewView* m_view;
    Coordinator m_coordinator;
};
