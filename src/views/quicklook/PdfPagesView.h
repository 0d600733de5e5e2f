#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>

// The pages of a PDF one below the other, as wide as the view, scrolled up and down. Only the pages
// in view and the one after are drawn, off the interface thread through the PDF module and at the
// width they are shown; pages scrolled far away are let go, so a long document costs no more than
// a short one. A page not drawn yet shows as a blank sheet. Main thread.
class PdfPagesView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // Space around and between the pages.
    static constexpr int margin = 8;

    explicit PdfPagesView(QWidget* parent = nullptr);
    ~PdfPagesView() override;

    // Shows the document at `path` from its top: its pages of `pageSizes` (points), the first one
    // already drawn as `firstPage` (drawn again when the view is wider than it).
    void setDocument(const QString& path, const QList<QSizeF>& pageSizes, const QImage& firstPage);
    // Shows nothing; the document's file is let go.
    void clear();
    // Lets go of the file of a document read for a view but never shown in it.
    static void letGo(const QString& path);

    QString path() const { return m_path; }
    int pageCount() const { return int(m_pageSizes.size()); }
    // The page that fills the most of the view (from 0); 0 without pages.
    int currentPage() const;
    // Scrolls to the top of page `index`.
    void scrollToPage(int index);
    // Where page `index` lies in the document at the present width (content coordinates).
    QRect pageRect(int index) const;
    // The drawing of a page held now (null when none); for tests.
    QImage drawnPage(int index) const { return m_drawn.value(index); }
    // How many pages are held drawn now.
    int drawnCount() const { return int(m_drawn.size()); }

signals:
    // The page that fills the most of the view changed.
    void currentPageChanged(int page);
    // A page drawing arrived and is shown.
    void pageDrawn(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Work;

    void relayout();
    // The pages that meet the view, first and last; {0, -1} without pages.
    std::pair<int, int> visiblePages() const;
    // Asks for the pages in view (and the next) that are not drawn at the present width, and lets
    // go of those far from view.
    void requestPages();
    QSize wantedPixels(int index) const;
    void notePage();

    QString m_path;
    QList<QSizeF> m_pageSizes;
    // Top of each page and the document's height at the present width.
    QList<int> m_tops;
    int m_height = 0;
    int m_layoutWidth = -1;
    QHash<int, QImage> m_drawn;
    // The pixel width each page was asked for and is still awaited.
    QHash<int, int> m_pending;
    std::shared_ptr<Work> m_work;
    int m_currentPage = 0;
};
