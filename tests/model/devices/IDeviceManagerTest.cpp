/*
 * Drives an IDeviceManager against a scripted, in-memory device library and checks which
 * connection attempts it makes and which notices it posts. Fixture ties the three parts together:
 * a test scripts the library, start() runs the manager on it, and NoticeLog gathers the notices.
 * Work runs on the manager's queue while notices arrive through the Qt event loop, so settle() has
 * to serve both before results are read. The later tests leave the fixture aside and use the
 * shared manager or one built on its default library.
 */
#include "model/devices/IDeviceManager.h"

#include "model/devices/IDeviceLibrary.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "support/TestUtils.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// What one connection attempt answers.
struct Outcome
{
    enum class Kind { connected, lockdown, unreachable };
    // The defaults make a plain Outcome {} a successful connection; group is read only when kind
    // is lockdown.
    Kind kind = Kind::connected;
    LockdownErrorGroup group = LockdownErrorGroup::other;
    static Outcome lockdown(LockdownErrorGroup group) { return {Kind::lockdown, group}; }
};

// The device library with scripted devices, events and pairing answers; a udid without a script
// connects at once.
class FakeDeviceLibrary final : public IDeviceLibrary
{
public:
    std::vector<Entry> listDevices() override
    {
        // The lock is needed because the manager may call in from its queue while the test thread
        // reads the counters.
        std::lock_guard lock(m_mutex);
        if (!listable)
            throw std::runtime_error("no usbmuxd");
        return attached;
    }
    void subscribe(std::function<void(const Event&)> handler) override
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }
    void unsubscribe() override
    {
        std::lock_guard lock(m_mutex);
        m_handler = nullptr;
    }
    Connection connect(const QString& udid, IDeviceConnectionType connectionType) override
    {
        // Lives outside the locked block so that the script is consumed under the lock, but the
        // answer is thrown or returned after it is released.
        Outcome outcome;
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the answer is chosen, so attempts that end in an exception count as
            // well.
            attempts.push_back({udid, connectionType});
            // For an unknown udid operator[] creates an empty script, which leaves the outcome at
            // its default, connected.
            auto& script = scripts[udid];
            if (!script.empty()) {
                outcome = script.front();
                // With repeatLast a script {pending} is never emptied and each attempt fails
                // alike. Without it the one answer is used up, and the next attempt finds an empty
                // script and connects.
                if (script.size() > 1 || !repeatLast)
                    script.pop_front();
            }
        }
        switch (outcome.kind) {
        case Outcome::Kind::lockdown:
            throw LockdownError(outcome.group, -19);
        case Outcome::Kind::unreachable:
            throw AfcError(-1000, QStringLiteral("Connecting"), udid);
        case Outcome::Kind::connected:
            break;
        }
        // A udid missing from the maps yields empty strings here, which is how a device without a
        // name or product type is simulated.
        return {nullptr, names.value(udid), productTypes.value(udid), QStringLiteral("17.1")};
    }

    // Plays the part of the system announcing a device. The handler is copied under the lock and
    // called after its release, because connect() takes the same non-recursive mutex and a handler
    // that connected on this thread would deadlock.
    void send(Event::Kind kind, const QString& udid, IDeviceConnectionType type = IDeviceConnectionType::usb)
    {
        std::function<void(const Event&)> handler;
        {
            std::lock_guard lock(m_mutex);
            handler = m_handler;
        }
        // A failed ASSERT leaves only this function, not the calling test; it keeps an empty
        // std::function from being called.
        ASSERT_TRUE(handler);
        handler({kind, udid, type});
    }
    size_t attemptCount()
    {
        std::lock_guard lock(m_mutex);
        return attempts.size();
    }
    bool subscribed()
    {
        std::lock_guard lock(m_mutex);
        return bool(m_handler);
    }

    // The tests set the public script fields before start(), since they write them without taking
    // the lock.
    bool listable = true;
    std::vector<Entry> attached;
    std::map<QString, std::deque<Outcome>> scripts;
    // The last scripted answer stays for every later attempt.
    bool repeatLast = false;
    QMap<QString, QString> names;
    QMap<QString, QString> productTypes;
    // One entry for each connect() call, in call order.
    std::vector<Entry> attempts;

private:
    std::mutex m_mutex;
    std::function<void(const Event&)> m_handler;
};

// The device notifications as "name:udid[:reason]", in order.
class NoticeLog
{
public:
    NoticeLog()
    {
        // Notices other tests left on their way to the main thread are not this log's.
        QCoreApplication::processEvents();
        // No name is given to addObserver, so the callback filters by prefix itself. It captures
        // this, so the log must stay at its address until the destructor removes the observer.
        m_token = NotificationCenter::defaultCenter().addObserver({}, nullptr, [this](const Notification& n) {
            if (!n.name.startsWith(QLatin1String("IDevice")))
                return;
            QString line = n.name + QLatin1Char(':') + n.userInfo.value(QStringLiteral("udid")).toString();
            // The reason is added only when the notice carries one:
            // "IDevicePairingFailed:D:userDenied", but "IDeviceConnected:D".
            if (n.userInfo.contains(QStringLiteral("reason")))
                line += QLatin1Char(':') + n.userInfo.value(QStringLiteral("reason")).toString();
            notices << line;
        });
    }
    ~NoticeLog() { NotificationCenter::defaultCenter().removeObserver(m_token); }
    QStringList notices;

private:
    NotificationCenter::Token m_token;
};

// Members are destroyed in reverse order, so the manager goes first, while the log and the library
// it reports to still exist.
struct Fixture
{
    std::shared_ptr<FakeDeviceLibrary> library = std::make_shared<FakeDeviceLibrary>();
    NoticeLog log;
    std::unique_ptr<IDeviceManager> manager;

    // Nothing posted by this manager reaches the next test.
    ~Fixture()
    {
        // A test that never called start() has no manager, and settle() would dereference null.
        if (manager)
            settle(10ms);
    }

    // The two delays are the waits before a retry for the two retryable error groups; 1 ms lets a
    // hundred retries finish quickly. On return the queue has been idle once, but posted notices
    // still need settle().
    void start(std::chrono::milliseconds pending = 1ms, std::chrono::milliseconds retryable = 1ms)
    {
        manager = std::make_unique<IDeviceManager>(library, pending, retryable);
        manager->start();
        manager->queue().waitUntilIdle();
    }
    // Lets queued work, retries and the notices posted to the main thread settle.
    void settle(std::chrono::milliseconds span = 50ms)
    {
        // Runs for a fixed time instead of waiting for a condition, because many tests must show
        // that nothing more happens. Draining the queue and the event loop in turn lets work
        // started by one reach the other.
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            manager->queue().waitUntilIdle();
            QCoreApplication::processEvents();
        }
    }
};

} // namespace

TEST(IDeviceManager, aDeviceListedOverUsbAndTheNetworkConnectsOnceThroughTheFirstEntry)
{
    Fixture f;
    // The network entry comes first on purpose: the manager has to keep the list's order, not
    // prefer USB.
    f.library->attached = {{"PHONE", IDeviceConnectionType::network}, {"PHONE", IDeviceConnectionType::usb}};
    f.library->names["PHONE"] = QStringLiteral("Al's iPhone");
    f.start();
    f.settle();
    ASSERT_EQ(f.library->attempts.size(), 1u);
    EXPECT_EQ(f.library->attempts[0].connectionType, IDeviceConnectionType::network);
    EXPECT_EQ(f.log.notices, QStringList {"IDeviceConnected:PHONE"});
    const auto device = f.manager->deviceForUDID(QStringLiteral("PHONE"));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->displayName, QStringLiteral("Al's iPhone"));
    EXPECT_EQ(device->connectionType, IDeviceConnectionType::network);
    EXPECT_EQ(device->productVersion, QStringLiteral("17.1"));
    // deviceForUDID() compares case exactly, while device() finds the same object whatever the
    // case.
    EXPECT_FALSE(f.manager->deviceForUDID(QStringLiteral("phone")));
    EXPECT_EQ(f.manager->device(QStringLiteral("phone")), device);

    // An addition for a connected device is ignored whatever its connection.
    f.library->send(IDeviceLibrary::Event::Kind::addition, "PHONE", IDeviceConnectionType::usb);
    f.settle();
    EXPECT_EQ(f.library->attemptCount(), 1u);
}

TEST(IDeviceManager, withoutUsbmuxdTheListStaysEmptyAndDevicesStillArriveByEvents)
{
    Fixture f;
    // Makes listDevices() throw. start() has to survive that and still subscribe, or later
    // arrivals would go unseen.
    f.library->listable = false;
    f.start();
    EXPECT_TRUE(f.manager->allDevices().empty());
    ASSERT_TRUE(f.library->subscribed());
    f.library->send(IDeviceLibrary::Event::Kind::addition, "PAD");
    f.settle();
    EXPECT_EQ(f.log.notices, QStringList {"IDeviceConnected:PAD"});

    // A removal for a device that is not connected changes nothing; one for the device removes it.
    f.library->send(IDeviceLibrary::Event::Kind::removal, "OTHER");
    // PAD arrived over USB, the default of send(), and is removed by a network event: the udid
    // alone decides.
    f.library->send(IDeviceLibrary::Event::Kind::removal, "PAD", IDeviceConnectionType::network);
    f.settle();
    EXPECT_EQ(f.log.notices, (QStringList {"IDeviceConnected:PAD", "IDeviceDisconnected:PAD"}));
    EXPECT_TRUE(f.manager->allDevices().empty());
}

TEST(IDeviceManager, pairingFailuresAreRetriedOrGivenUpByTheirGroup)
{
    struct Case
    {
        const char* name;
        std::vector<Outcome> script;
        bool repeatLast;
        QStringList notices;
        size_t attempts;
        bool connected;
    };
    using G = LockdownErrorGroup;
    // The attempt counts include the first one, so 100 retries give 101. Two pending answers in a
    // row still produce a single IDeviceAwaitingTrust.
    const Case cases[] = {
        {"trusted while retries are pending",
            {Outcome::lockdown(G::pairingPending), Outcome::lockdown(G::pairingPending), Outcome {}}, false,
            {"IDeviceAwaitingTrust:D", "IDeviceConnected:D"}, 3, true},
        {"an unanswered trust question gives up after 100 retries", {Outcome::lockdown(G::pairingPending)},
            true, {"IDeviceAwaitingTrust:D", "IDevicePairingFailed:D:retriesExhausted"}, 101, false},
        {"the second retryable group retries silently", {Outcome::lockdown(G::retryable)}, true, {}, 101,
            false},
        {"a refusal on the device is final", {Outcome::lockdown(G::userDenied)}, false,
            {"IDevicePairingFailed:D:userDenied"}, 1, false},
        {"another lockdown error is final", {Outcome::lockdown(G::other)}, false,
            {"IDevicePairingFailed:D:other"}, 1, false},
        {"a device that cannot be opened is dropped without a notice", {Outcome {Outcome::Kind::unreachable}},
            false, {}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.library->attached = {{"D", IDeviceConnectionType::usb}};
        f.library->scripts["D"] = {c.script.begin(), c.script.end()};
        f.library->repeatLast = c.repeatLast;
        f.start();
        // Waits until the expected count is reached; the settling afterwards gives a surplus
        // attempt time to appear and fail the exact comparison.
        waitUntil([&] { return f.library->attemptCount() >= c.attempts; });
        f.settle(60ms);
        EXPECT_EQ(f.log.notices, c.notices);
        EXPECT_EQ(f.library->attemptCount(), c.attempts);
        EXPECT_EQ(bool(f.manager->deviceForUDID("D")), c.connected);
    }
}

TEST(IDeviceManager, aRetryScheduledBeforeANewerFailureDoesNothing)
{
    Fixture f;
    f.library->scripts["D"] = {Outcome::lockdown(LockdownErrorGroup::pairingPending), Outcome {}};
    f.start(200ms);
    f.library->send(IDeviceLibrary::Event::Kind::addition, "D"); // fails, retry 1 in 200 ms
    // 20 ms is far less than the 200 ms delay, so the second addition arrives while the retry is
    // still outstanding.
    f.settle(20ms);
    f.library->send(IDeviceLibrary::Event::Kind::addition, "D"); // connects at once
    // Outlasts the 200 ms delay, so the retry has come due. The script is empty by now, and a
    // third attempt would be counted.
    f.settle(400ms);
    // The retry found the device connected and tried nothing.
    EXPECT_EQ(f.library->attemptCount(), 2u);
    EXPECT_EQ(f.log.notices, (QStringList {"IDeviceAwaitingTrust:D", "IDeviceConnected:D"}));
}

TEST(IDeviceManager, aDeviceWithoutNameOrProductTypeShowsItsUdidAsAnIphone)
{
    Fixture f;
    f.library->attached = {{"0000-ABCD", IDeviceConnectionType::usb}};
    f.start();
    const auto device = f.manager->deviceForUDID("0000-ABCD");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->displayName, QStringLiteral("0000-ABCD"));
    EXPECT_EQ(device->symbolName(), QStringLiteral("iphone"));
    // The product type is matched with regard to case: "iPad13,1" gives ipad, while "ipad" falls
    // through to the iphone default.
    const std::pair<const char*, const char*> kinds[] = {{"iPad13,1", "ipad"}, {"iPod9,1", "ipodtouch"},
        {"Watch6,1", "applewatch"}, {"AppleTV14,1", "appletv"}, {"iPhone15,2", "iphone"}, {"ipad", "iphone"}};
    for (const auto& [type, symbol] : kinds) {
        ConnectedIDevice kind;
        kind.productType = QString::fromLatin1(type);
        EXPECT_EQ(kind.symbolName(), QString::fromLatin1(symbol)) << type;
    }
}

TEST(IDeviceManager, findsConnectedDevicesByUrlHostWithoutRegardToCase)
{
    // The shared manager outlives this test, so the device added here has to be removed again
    // before the end.
    auto& shared = IDeviceManager::shared();
    NoticeLog log;
    auto device = std::make_shared<ConnectedIDevice>();
    device->udid = QStringLiteral("ABC123");
    shared.deviceConnected(device);
    // QUrl lower-cases hosts, so a udid with capitals can only be found by a comparison that
    // ignores case.
    EXPECT_EQ(connectedDeviceForURL(QUrl(QStringLiteral("idevice://abc123/DCIM"))), device);
    EXPECT_EQ(connectedDeviceForURL(QUrl(QStringLiteral("idevice://other/DCIM"))), nullptr);
    // Here abc123 is in the path of a file URL, not the host of an idevice URL.
    EXPECT_EQ(connectedDeviceForURL(QUrl::fromLocalFile(QStringLiteral("/abc123"))), nullptr);

    // Removal ignores case too, and the notice carries the udid as the device stored it, ABC123.
    shared.deviceDisconnected(QStringLiteral("abc123"));
    shared.deviceDisconnected(QStringLiteral("abc123")); // already gone: no second notice
    EXPECT_EQ(connectedDeviceForURL(QUrl(QStringLiteral("idevice://abc123/"))), nullptr);
    EXPECT_TRUE(waitUntil([&] { return log.notices.size() == 2; }));
    EXPECT_EQ(log.notices, (QStringList {"IDeviceConnected:ABC123", "IDeviceDisconnected:ABC123"}));
    EXPECT_EQ(ideviceURLPasteboardType(), QStringLiteral("com.quenlith.arvenzo.idevice-url"));
}

// The real library with no usbmuxd and no device: started as the application starts it, it finds
// nothing and reports nothing.
TEST(IDeviceManager, theRealLibraryStartsWithNoDeviceAndReportsNothing)
{
    // Declared outside the manager's scope so that notices posted while the manager is being
    // destroyed are caught as well.
    NoticeLog log;
    {
        IDeviceManager manager;
        manager.start();
        manager.queue().waitUntilIdle();
        QCoreApplication::processEvents();
        EXPECT_TRUE(manager.allDevices().empty());
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.notices.isEmpty());
}

// The shared manager is started before any module is loaded, as at the application's start; the
// process then ends through its exit handlers, as a quit does. Fresh process: the modules' table is
// first made by this start, so it goes before the manager does.
TEST(IDeviceManager, theSharedManagerStartedAtLaunchEndsCleanlyAtExit)
{
    // In this style the child process runs the test binary anew instead of continuing from a bare
    // fork, so it inherits no state from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            IDeviceManager::shared().start();
            IDeviceManager::shared().queue().waitUntilIdle();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
