/*
 * Opens the modal prompt, rejects it from a timer and checks what declining leaves behind.
 */
#include "views/common/ModelAlerts.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/SharedObjects.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

TEST(ModelAlerts, decliningFullDiskAccessHidesTheTrash)
{
    bool declined = false;
    Preferences::shared().setShowTrash(true);
    int depthWhileShown = -1;
    // Queued before the prompt opens, since that call returns only after the box closes; the timer
    // fires in the box's own event loop.
    QTimer::singleShot(0, [&] {
        depthWhileShown = modalAlertDepth();
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->reject();
    });
    showFullDiskAccessPrompt([&] { declined = true; });
    EXPECT_EQ(depthWhileShown, 1);
    EXPECT_EQ(modalAlertDepth(), 0);
    EXPECT_TRUE(declined);
    EXPECT_FALSE(Preferences::shared().showTrash());
}
