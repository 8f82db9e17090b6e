#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "platform/runtime/notify.h"

namespace lintova::runtime {
namespace {

Runtime make_runtime() {
    auto runtime = Runtime::create();
    EXPECT_TRUE(runtime.has_value());
    return std::move(*runtime);
}

TEST(RuntimeTest, BlockOnGivesTheTaskResult) {
    auto runtime = make_runtime();
    int result = runtime.handle().block_on([]() -> Task<int> {
        co_await sleep_for(std::chrono::milliseconds(1));
        co_return 42;
    }());
    EXPECT_EQ(result, 42);
}

TEST(RuntimeTest, BlockOnGivesAResultWithoutADefaultValue) {
    struct Only {
        explicit Only(int value) : value(value) {}
        int value;
    };
    auto runtime = make_runtime();
    auto result = runtime.handle().block_on([]() -> Task<Only> { co_return Only(7); }());
    EXPECT_EQ(result.value, 7);
}

TEST(RuntimeTest, BlockOnFromAWorkerIsRefused) {
    auto runtime = make_runtime();
    auto handle = runtime.handle();
    bool refused = handle.block_on([handle]() -> Task<bool> {
        try {
            handle.block_on([]() -> Task<int> { co_return 1; }());
        } catch (const std::logic_error&) {
            co_return true;
        }
        co_return false;
    }());
    EXPECT_TRUE(refused);
}

// Flags its own release, so a test can see when a task's frame is dropped.
struct ReleaseFlag {
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
    ReleaseFlag() = default;
    ReleaseFlag(ReleaseFlag&& other) noexcept : released(other.released) { other.released.reset(); }
    ~ReleaseFlag() {
        if (released) *released = true;
    }
};

TEST(RuntimeTest, ShutdownDropsParkedAndSleepingTasks) {
    auto runtime = std::make_unique<Runtime>(make_runtime());
    auto handle = runtime->handle();
    Notify never(handle);
    ReleaseFlag parked_owner, sleeping_owner;
    auto parked_released = parked_owner.released;
    auto sleeping_released = sleeping_owner.released;
    std::promise<void> both_started;
    auto started = std::make_shared<std::atomic<int>>(0);
    auto report = [started, &both_started] {
        if (++*started == 2) both_started.set_value();
    };
    handle.spawn([](Notify signal, [[maybe_unused]] ReleaseFlag owned, auto started) -> Task<void> {
        started();
        co_await signal.notified();
    }(never, std::move(parked_owner), report));
    handle.spawn([]([[maybe_unused]] ReleaseFlag owned, auto started) -> Task<void> {
        started();
        co_await sleep_for(std::chrono::hours(1));
    }(std::move(sleeping_owner), report));
    both_started.get_future().wait();

    runtime.reset();
    EXPECT_TRUE(*parked_released);
    EXPECT_TRUE(*sleeping_released);
    // A handle outlives its runtime harmlessly.
    handle.spawn([]() -> Task<void> { co_return; }());
}

TEST(RuntimeTest, ShutdownDuringBlockOnEndsTheWait) {
    auto runtime = std::make_unique<Runtime>(make_runtime());
    auto handle = runtime->handle();
    std::promise<void> sleeping;
    auto sleeping_started = sleeping.get_future();
    std::promise<bool> wait_ended;
    auto wait_outcome = wait_ended.get_future();
    // Detached: a wait that never ends must fail this test, not hang it.
    std::thread([handle, &sleeping, ended = std::move(wait_ended)]() mutable {
        try {
            handle.block_on([&sleeping]() -> Task<void> {
                sleeping.set_value();
                co_await sleep_for(std::chrono::hours(1));
            }());
            ended.set_value(false);
        } catch (const std::exception&) {
            ended.set_value(true);
        }
    }).detach();
    sleeping_started.wait();
    runtime.reset();
    ASSERT_EQ(wait_outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(wait_outcome.get());
}

TEST(NotifyTest, NotificationBeforeTheWaitIsRemembered) {
    auto runtime = make_runtime();
    Notify signal(runtime.handle());
    signal.notify_one();
    runtime.handle().block_on(signal.notified());
    SUCCEED();
}

TEST(NotifyTest, WakesAWaiterThatIsAlreadyParked) {
    auto runtime = make_runtime();
    Notify signal(runtime.handle());
    std::promise<void> woken;
    runtime.handle().spawn([](Notify signal, std::promise<void>& woken) -> Task<void> {
        co_await signal.notified();
        woken.set_value();
    }(signal, woken));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    signal.notify_one();
    EXPECT_EQ(woken.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(NotifyTest, NotifiedWithinTellsTimeOutFromNotification) {
    auto runtime = make_runtime();
    Notify quiet(runtime.handle());
    EXPECT_FALSE(runtime.handle().block_on(quiet.notified_within(std::chrono::milliseconds(20))));

    Notify given(runtime.handle());
    given.notify_one();
    EXPECT_TRUE(runtime.handle().block_on(given.notified_within(std::chrono::seconds(30))));
}

}  // namespace
}  // namespace lintova::runtime
