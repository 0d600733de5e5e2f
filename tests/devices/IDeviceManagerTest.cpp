/*
 * Exercises the shared device registry through one connect and disconnect, while an observer logs
 * each notice whose name starts with IDevice as "name:udid". URL lookups run before and after
 * removal, and the log is compared at the end.
 */
#include "devices/IDeviceManager.h"

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

TEST(IDeviceManager, findsConnectedDevicesByUrlHostWithoutRegardToCase)
{
    IDeviceManager manager;
    auto& shared = IDeviceManager::shared();
    QStringList seen;
    const auto token
        = NotificationCenter::defaultCenter().addObserver({}, nullptr, [&](const Notification& n) {
              if (n.name.startsWith(QLatin1String("IDevice")))
                  seen << n.name + QLatin1Char(':') + n.userInfo.value(QStringLiteral("udid")).toString();
          });

    auto device = std::make_shared<ConnectedIDevice>();
    device->udid = QStringLiteral("ABC123");
    shared.deviceConnected(device);
    // QUrl lowercases hosts, so a URL can't carry ABC123 as the device spells it.
    EXPECT_EQ(connectedDeviceForURL(QUrl(QStringLiteral("idevice://abc123/DCIM"))), device);
    EXPECT_EQ(connectedDeviceForURL(QUrl(QStringLiteral("idevice://other/DCIM"))), nullptr);
    EXPECT_EQ(connectedDeviceForURL(QUrl::fromLocalFile(QStringLiteral("/abc123"))), nullptr);

    shared.deviceDisconnected(QStringLiteral("abc123"));
    shared.deviceDisconnected(QStringLiteral("abc123")); // already gone: no second notice
    EXPECT_EQ(connectedDeviceForURL(QUrl(QStringLiteral("idevice://abc123/"))), nullptr);
    // The disconnect notice repeats the spelling passed to the call, not the device's own.
    EXPECT_EQ(seen, (QStringList {"IDeviceConnected:ABC123", "IDeviceDisconnected:abc123"}));
    EXPECT_TRUE(manager.connectedDevices().empty());
    EXPECT_EQ(ideviceURLPasteboardType(), QStringLiteral("com.quenlith.arvenzo.idevice-url"));
    // The observer holds a reference to the local seen list, so it has to go before the test
    // returns.
    NotificationCenter::defaultCenter().removeObserver(token);
}
