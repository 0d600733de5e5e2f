#pragma once

#include "platform/TextRecognition.h"

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

// Live Text over the gallery's picture: it draws the picture where the preview places it, finds its
// words and codes off the interface thread (Tesseract and ZBar through the "ocr" module), and lets
// the user pick words by dragging over them and copy them (Ctrl+C or the context menu). A drag that
// starts off the words pans the picture, reported to the preview. Main thread.
class LiveTextLayer : public QWidget
{
    Q_OBJECT

public:
    enum class State { Idle, Analysing, Done, Failed };

    explicit LiveTextLayer(QWidget* parent = nullptr);
    ~LiveTextLayer() override;

    // The picture shown (and analysed) for `url`; a picture file's `path` is analysed at a higher
    // resolution than the shown copy. The same URL and picture start nothing new.
    void setPicture(const QUrl& url, const QImage& shown, const QString& path);
    // Where the picture is drawn in this layer.
    void setImageFrame(const QRectF& frame);

    State state() const { return m_state; }
    const TextAnalysis& analysis() const { return m_analysis; }
    // The picked words, in reading order.
    QList<int> selectedWords() const;
    void selectWords(int first, int last);
    void selectAll();
    // The picked words as text: words of a line joined by spaces, lines by line breaks.
    QString selectedText() const;
    void copySelection() const;
    // A word's box in this layer's coordinates.
    QRectF wordRect(int index) const;

    // Words `first` to `last` of an analysis as text.
    static QString textOf(const TextAnalysis& analysis, int first, int last);

signals:
    void panChanged(QSizeF translation);
    void panEnded();
    void analysisFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void analyse(const QString& path);
    std::optional<int> wordAt(QPointF point) const;
    QTransform toLayer() const;

    QUrl m_url;
    QImage m_shown;
    QRectF m_frame;
    // The size of the picture the analysis ran on (its boxes are in its pixels).
    QSize m_analysedSize;
    TextAnalysis m_analysis;
    State m_state = State::Idle;
    std::shared_ptr<std::atomic_bool> m_cancel;
    quint64 m_generation = 0;
    std::optional<int> m_anchor;
    std::optional<int> m_focus;
    std::optional<QPointF> m_pressAt;
    bool m_panning = false;
};
