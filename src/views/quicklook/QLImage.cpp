/*
 * Wraps one preview view and loads or refreshes it only when the URL or flag differs from the last
 * one applied.
 */
#include "views/quicklook/QLImage.h"

#include "views/quicklook/MyQLPreviewView.h"

#include <QPainter>
#include <QVBoxLayout>

QLImage::Change QLImage::apply(Coordinator& coordinator, const std::optional<QUrl>& url, bool update)
{
    // An unset optional differs from every URL, so the first call after construction or stop()
    // loads, even with an empty URL.
    if (coordinator.url != url) {
        // Setting the item loads it: no refresh on top.
        coordinator.url = url;
        coordinator.update = update;
        return Change::Load;
    }
    // Only a change of the flag counts: true then false for one URL is a refresh, false again is
    // nothing.
    if (coordinator.update != update) {
        coordinator.update = update;
        return Change::Refresh;
    }
    return Change::None;
}

QLImage::QLImage(QWidget* parent)
    : QWidget(parent)
    , m_view(new MyQLPreviewView(this, MyQLPreviewView::Room::Frame))
{
    setObjectName(QStringLiteral("quickLookImage"));
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_view);
}

void QLImage::setItem(const QUrl& url, bool update)
{
    switch (apply(m_coordinator, url, update)) {
    case Change::Load:
        m_view->setPreviewItem(url);
        break;
    case Change::Refresh:
        m_view->refreshPreviewItem();
        break;
    case Change::None:
        break;
    }
}

void QLImage::stop()
{
    m_coordinator = {};
    m_view->stop();
}

void QLImage::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline reaches one pixel past the rectangle's width and height; unadjusted, its
    // right and bottom sides would be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
