#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

class FileItem;
class States;

// The cloud badge drawn inside a grid item's name, in line with the text; clicking it asks for the
// download. The grid item draws `image` where the cell sits in its name.
class CloudAttachmentCell : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The window whose item the cell shows.
    QPointer<States> global;

    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);
    // Asks for the download of the item the badge belongs to and shows the downloading badge.
    void download(FileItem& item);

signals:
    // The picture changed: the item draws its name again.
    void imageChanged();

private:
    QImage m_image;
};
