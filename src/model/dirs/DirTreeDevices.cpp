/*
 * Keeps the sidebar's root nodes for iOS devices in step with device notifications. The handlers
 * take the UDID from the notification and build a prefix from it, which is how they all find the
 * same root in allData. A device can first appear as a trust placeholder, which the connect
 * handler replaces with a full root; a refusal or a disconnection removes it. The outlines updated
 * here are main thread only, so the handlers must run there too.
 */
#include "model/dirs/DirTree.h"

#include "model/devices/IDeviceManager.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString deviceIdString(const QString& udid)
{
    return QStringLiteral("idevice-") + udid + QLatin1Char(':');
}

bool belongsTo(const DirItemPtr& node, const QString& idString)
{
    // The parent test limits the match to top-level roots, so a node below a device is not taken
    // for the device itself.
    return node->prefix == idString && !node->parentNode();
}

QString reconnectText()
{
    return QCoreApplication::translate("Standalone", "Reconnect to pair");
}

std::optional<QString> udidOf(const Notification& notification)
{
    const QVariant value = notification.userInfo.value(QStringLiteral("udid"));
    // A missing value and a value of another type both end here, and the handlers then ignore the
    // notification.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// `children` tells two states apart: an empty list for a connected device, no list at all for a
// placeholder that has nothing to show.
DirItemPtr makeDeviceRoot(const QString& udid, const QString& name, std::optional<DirItemList> children)
{
    DirItemPtr root = DirItem::create({.prefix = deviceIdString(udid),
        .name = name,
        .children = std::move(children),
        .nodeType = "idevice"});
    const QUrl url(QStringLiteral("idevice://") + udid + QLatin1Char('/'));
    if (url.isValid())
        root->destinationUrl = url;
    return root;
}

} // namespace

void DirTree::onIDeviceConnected(const Notification& notification)
{
    // The manager announces the device by its UDID; the device itself is looked up on its queue.
    const std::optional<QString> udid = udidOf(notification);
    if (!udid)
        return;
    const std::shared_ptr<ConnectedIDevice> device = IDeviceManager::shared().device(*udid);
    if (!device)
        return;
    const QString idString = deviceIdString(device->udid);
    // Takes out the trust placeholder or an earlier root of this device first, so a repeated
    // announcement does not leave two.
    std::erase_if(allData, [&](const DirItemPtr& node) { return belongsTo(node, idString); });
    const DirItemPtr root = makeDeviceRoot(device->udid, device->displayName, DirItemList());
    root->customIcon = deviceSymbolName(device->productType);
    root->isExternal = true;
    const QUrl url(QStringLiteral("idevice://") + device->udid + QLatin1Char('/'));
    if (url.isValid())
        root->originalUrl = url;
    allData.push_back(root);
    for (const auto& view : pruneOutlineViews())
        view->reloadKeepingSelection(allData);
    rebuildInStoredOrder();
}

void DirTree::onIDeviceAwaitingTrust(const Notification& notification)
{
    const std::optional<QString> udid = udidOf(notification);
    if (!udid)
        return;
    const QString idString = deviceIdString(*udid);
    // Any root of this device is enough to stop here: a connected one must not be joined by a
    // placeholder, and a second announcement adds nothing.
    if (std::any_of(allData.begin(), allData.end(),
            [&](const DirItemPtr& node) { return belongsTo(node, idString); }))
        return;
    const DirItemPtr placeholder = makeDeviceRoot(
        *udid, QCoreApplication::translate("Standalone", "Tap Trust on Device"), std::nullopt);
    // No device record is looked up at this stage, so the icon is fixed instead of coming from the
    // product type.
    placeholder->customIcon = QStringLiteral("iphone");
    placeholder->isUnmounted = true;
    allData.push_back(placeholder);
    for (const auto& view : pruneOutlineViews()) {
        view->reloadKeepingSelection(allData);
        view->refresh(true);
    }
    rebuildInStoredOrder();
}

void DirTree::onIDevicePairingFailed(const Notification& notification)
{
    const std::optional<QString> udid = udidOf(notification);
    if (!udid)
        return;
    const QString idString = deviceIdString(*udid);
    const QVariant reason = notification.userInfo.value(QStringLiteral("reason"));
    // Only this reason removes the root. Any other reason, or none, keeps it and changes its name
    // to the reconnect text.
    if (reason.typeId() == QMetaType::QString && reason.toString() == QLatin1String("userDenied")) {
        const size_t before = allData.size();
        std::erase_if(allData, [&](const DirItemPtr& node) { return belongsTo(node, idString); });
        if (allData.size() != before)
            coalescedRefresh();
        return;
    }
    const auto found = std::find_if(
        allData.begin(), allData.end(), [&](const DirItemPtr& node) { return belongsTo(node, idString); });
    // A root that already carries the text is left alone, so repeated failures cause no further
    // refreshes.
    if (found == allData.end() || (*found)->name == reconnectText())
        return;
    (*found)->name = reconnectText();
    coalescedRefresh();
}

void DirTree::onIDeviceDisconnected(const Notification& notification)
{
    const std::optional<QString> udid = udidOf(notification);
    if (!udid)
        return;
    const QString idString = deviceIdString(*udid);
    const size_t before = allData.size();
    std::erase_if(allData, [&](const DirItemPtr& node) { return belongsTo(node, idString); });
    // An unchanged size means the device had no root, so the outlines need no update.
    if (allData.size() == before)
        return;
    for (const auto& view : pruneOutlineViews())
        view->refresh(true);
}
