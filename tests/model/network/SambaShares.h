#pragma once

#include "model/network/NetworkMounter.h"
#include "support/SambaServer.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include "platform/NetworkMount.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

    // The writable guest share "public" mounted as a user mounts it, emptied on its server: where gvfs
    // shows it.
    static QString mountPublicShare()
    {
        NetworkMount::shared().setAskers(
            [](const QUrl&, const MountCredentialRequest&, std::function<void(MountCredentials)> reply) {
                MountCredentials answer;
                answer.anonymous = true;
                reply(answer);
            },
            {});
        const std::optional<MountOutcome> outcome = mountAndWait(share("public"));
        NetworkMount::shared().setAskers({}, {});
        EXPECT_TRUE(outcome && outcome->kind == MountOutcome::Kind::mounted)
            << (outcome && outcome->error ? outcome->error->what() : "not mounted");
        if (!outcome || outcome->kind != MountOutcome::Kind::mounted)
            return {};
        // Emptied, not made again: the server keeps the share's folder open.
        for (const QFileInfo& item :
            QDir(publicOnServer()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (item.isDir() && !item.isSymLink())
                QDir(item.filePath()).removeRecursively();
            else
                QFile::remove(item.filePath());
        }
        return outcome->mountPoints.first();
    }
    // The share's folder on the server's side.
    static QString publicOnServer() { return SambaServer::root + "/public"; }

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

// The same with the writable guest share mounted (mountPublicShare) before each test, at `mounted`.
class PublicShare : public SambaShares
{
protected:
    void SetUp() override
    {
        SambaShares::SetUp();
        if (HasFatalFailure())
            return;
        mounted = mountPublicShare();
        ASSERT_FALSE(mounted.isEmpty());
    }

    QString mounted;
};
