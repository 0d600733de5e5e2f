#pragma once

#include <QImage>
#include <QPointer>
#include <QToolButton>

class FileItem;
class States;

// The button that shows an item's cloud state in a table row; clicking it asks for the download.
class CloudButton : public QToolButton
{
    Q_OBJECT

public:
    using QToolButton::QToolButton;

    // The window whose item the button shows.
    QPointer<States> global;

    // The badge drawn on the button.
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);
    // Asks for the download of the item the badge belongs to and shows the downloading badge.
    void download(FileItem& item);

private:
    QImage m_image;
};
