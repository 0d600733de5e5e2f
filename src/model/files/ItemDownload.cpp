// The cloud badge's download action.
#include "model/files/FileItem.h"

#include "model/prefs/States.h"
#include "operations/FileOperation.h"
#include "views/Grid/CloudAttachmentCell.h"
#include "views/TableView/CloudButton.h"

#include <cmath>

void FileItem::download(QObject* sender)
{
    auto* button = qobject_cast<CloudButton*>(sender);
    auto* cell = qobject_cast<CloudAttachmentCell*>(sender);
    States* states = button ? button->global.data() : cell ? cell->global.data() : nullptr;
    if (!states || !isAwaitingDownload())
        return;
    FileOperation(states).downloadNow({url});
    cloudState = CloudState::Downloading;

    // The new badge keeps the size of the one it replaces: the symbol's point size follows from the
    // picture's width less the gap.
    const QImage& current = button ? button->image() : cell->image();
    if (current.isNull())
        return;
    const double width = current.deviceIndependentSize().width();
    const double gap = button ? 4.0 : 3.0;
    const double pointSize = double(std::lround((width - gap) / 1.45));
    const QImage badge = statusBadgeImage(pointSize, gap);
    if (button)
        button->setImage(badge);
    else
        cell->setImage(badge);
}
