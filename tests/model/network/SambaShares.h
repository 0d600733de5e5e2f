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
    static void SetUpTestSuite()
    {
        temp = new TempDir();
        setupFailure = SambaServer::start(temp->path());
    }

    static void TearDownTestSuite()
    {
        SambaServer::stop();
        delete temp;
        temp = nullptr;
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

    static inline TempDir* temp = nullptr;
    static inline QString setupFailure;
};
