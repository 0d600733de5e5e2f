#include "model/devices/LibimobiledeviceAfcClient.h"

#include <gtest/gtest.h>

// No device is connected here: connecting goes through the loaded device module and fails with
// the error of an unreachable device, never a crash or a client without a connection.
TEST(LibimobiledeviceAfcClientTest, aDeviceThatIsNotConnectedCannotBeReached)
{
    const QString udid = QStringLiteral("00008030-000000000000DEAD");
    try {
        LibimobiledeviceAfcClient client(udid);
        FAIL() << "connected to a device that does not exist";
    } catch (const AfcError& error) {
        EXPECT_EQ(error.path(), udid);
        EXPECT_LT(error.code(), 0) << error.what();
        EXPECT_FALSE(error.isNoSuchObject());
    }
}
