// The cloud badge's download action.
#include "model/files/FileItem.h"

#include "model/prefs/States.h"
#include "model/operations/FileOperation.h"

#include <cmath>

QImage FileItem::download(States* states, const QImage& currentBadge, double gap)
{
    if (!states || !isAwaitingDownload())
        return {};
    FileOperation(states).downloadNow({url});
    cloudState = CloudState::Downloading;

    // The new badge keeps the size of the one it replaces: the symbol's point size follows from the
    // picture's width less the gap.
    if (currentBadge.isNull())
        return {};
    const double width = currentBadge.deviceIndependentSize().width();
    const double pointSize = double(std::lround((width - gap) / 1.45));
    return statusBadgeImage(pointSize, gap);
}
