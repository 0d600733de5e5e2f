#pragma once

#include "model/files/FileItem.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

class SingleFileInfoView;
class States;

// What a section of the single item view describes.
struct InfoItem
{
    FileItemPtr file;
    QPointer<States> global;
    // The view describes the window's current folder because nothing is selected.
    bool currFolder = false;
    // The view the section sits in: its shared state (gotSize, the updaters).
    SingleFileInfoView* view = nullptr;
};

// One section of the single item view (header, kind line, details, tags, permissions, media...).
// The view hands every section the item it shows; a section that does not apply to the item hides
// itself. Main thread.
class InfoSection : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Shows `item`. `sameItem` is true when the item is the one shown before and only its values
    // changed (or the panel was asked to reload): a section keeps its edits and scroll then, and
    // restarts its loading work only when the item changed.
    virtual void showItem(const InfoItem& item, bool sameItem) = 0;
    // The window asked for fresh details of the item shown (its attributes changed).
    virtual void reloadItem(const InfoItem& item) { showItem(item, true); }
    // The view leaves the screen or shows nothing: running work stops, temporary copies go.
    virtual void clearItem() { }
};

// A font of the panel given in the sizes the panel's design uses (13 is the desktop's normal
// size), scaled to the desktop's font.
QFont infoFont(double designSize, bool bold = false);

// A thin horizontal rule between sections.
QWidget* makeInfoDivider(QWidget* parent);
