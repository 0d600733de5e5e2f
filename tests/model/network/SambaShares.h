#pragma once

#include "model/network/NetworkMounter.h"
#include "support/SambaServer.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <optional>

// Tests against the Samba server of SambaServer, started once for the test program.
class SambaShares : public ::testing::Test
{
protected:
    // One server and one bus for every suite of the program: GIO keeps the first session bus it
    // reached for the life of the process, so a bus started for a later suite would never be used.
    static void SetUpTestSuite()
    {
        if (temp)
            return;
        temp = new TempDir();
        setupFailure = SambaServer::start(temp->path());
        ::testing::AddGlobalTestEnvironment(new StopAtEnd);
    }

    void SetUp() override
    {
        // scripts/install-deps installs the server and gvfs: a share world that did not come up is a
        // failure, never a quiet skip.
        if (!setupFailure.isEmpty())
            GTEST_FAIL() << setupFailure.toStdString();
    }

    static QUrl share(const QString& name) { return SambaServer::share(name); }

    static std::optional<MountOutcome> mountAndWait(const QUrl& target, States* states = nullptr)
    {
        std::optional<MountOutcome> outcome;
        NetworkMounter::shared().mount(
            target, std::nullopt, states, [&](const MountOutcome& o) { outcome = o; });
        waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(30));
        return outcome;
    }

    struct StopAtEnd : ::testing::Environment
    {
        void TearDown() override
        {
            SambaServer::stop();
            delete temp;
            temp = nullptr;
        }
    };

    static inline TempDir* temp = nullptr;
    static inline QString setupFailure;
};
