#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "platform/runtime/channel.h"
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

TEST(RuntimeTest, BlockOnRethrowsWhatTheTaskThrew) {
    auto runtime = make_runtime();
    const auto handle = runtime.handle();
    EXPECT_THROW(handle.block_on([]() -> Task<int> {
        throw std::length_error("with a result");
        co_return 1;
    }()),
                 std::length_error);
    EXPECT_THROW(handle.block_on([]() -> Task<void> {
        throw std::length_error("without a result");
        co_return;
    }()),
                 std::length_error);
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

// True once the runtime refuses new tasks, which it does from the start of its shutdown: a
// refused task is dropped at once, an accepted one sleeps until the runtime drops it.
bool refuses_tasks(const Handle& handle) {
    ReleaseFlag probe;
    auto released = probe.released;
    handle.spawn([]([[maybe_unused]] ReleaseFlag owned) -> Task<void> {
        co_await sleep_for(std::chrono::hours(1));
    }(std::move(probe)));
    return *released;
}

TEST(RuntimeTest, ShutdownDropsATaskThatParksAsTheShutdownBegins) {
    auto runtime = std::make_unique<Runtime>(make_runtime());
    auto handle = runtime->handle();
    ReleaseFlag owner;
    auto released = owner.released;
    std::promise<void> running;
    std::promise<Sender<int>> sender;
    handle.spawn([](Handle handle, [[maybe_unused]] ReleaseFlag owned, std::promise<void>& running,
                    std::promise<Sender<int>>& sender) -> Task<void> {
        running.set_value();
        while (!refuses_tasks(handle)) std::this_thread::yield();
        auto [tx, rx] = make_channel<int>(handle, 1);
        sender.set_value(std::move(tx));
        co_await rx.recv();
    }(handle, std::move(owner), running, sender));
    // Once it runs, its worker cannot stop before the task parks.
    running.get_future().wait();
    std::thread shutdown([&runtime] { runtime.reset(); });
    auto tx = sender.get_future().get();
    shutdown.join();
    ASSERT_TRUE(*released);
    // The receiver went with its task: the message comes back and wakes nothing.
    EXPECT_FALSE(tx.try_send(1));
}

// Holds the first marked thread that reaches one of the runtime's seams until the test lets it
// go or `limit` passes: at `before_post` the test can shut the runtime down while a post is on
// its way, at `after_park` it can wake a task while the thread that parked it is not yet done.
class HeldAtSeam {
  public:
    HeldAtSeam(std::atomic<void (*)()>& seam, std::chrono::milliseconds limit)
        : seam_(seam), limit_(limit) {
        current = this;
        seam_.store(&hold);
    }
    ~HeldAtSeam() {
        seam_.store(nullptr);
        current = nullptr;
    }

    static void mark_this_thread() { marked = true; }

    bool held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    bool wait_until_held() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    static void hold() {
        if (!marked) return;
        HeldAtSeam& self = *current;
        std::unique_lock lock(self.mutex_);
        if (std::exchange(self.held_, true)) return;
        self.changed_.notify_all();
        self.changed_.wait_for(lock, self.limit_, [&self] { return self.released_; });
    }

    static inline HeldAtSeam* current = nullptr;
    static inline thread_local bool marked = false;
    std::atomic<void (*)()>& seam_;
    const std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

TEST(RuntimeTest, ShutdownDropsEveryTaskWhileAHandleIsPostingOne) {
    auto runtime = std::make_unique<Runtime>(make_runtime());
    auto handle = runtime->handle();
    ReleaseFlag owner;
    auto released = owner.released;
    std::promise<void> sleeping;
    handle.spawn(
        []([[maybe_unused]] ReleaseFlag owned, std::promise<void>& sleeping) -> Task<void> {
            sleeping.set_value();
            co_await sleep_for(std::chrono::hours(1));
        }(std::move(owner), sleeping));
    sleeping.get_future().wait();

    HeldAtSeam held(detail::before_post, std::chrono::seconds(30));
    std::thread poster([handle] {
        HeldAtSeam::mark_this_thread();
        handle.spawn([]() -> Task<void> { co_return; }());
    });
    const bool was_held = held.wait_until_held();
    if (was_held) runtime.reset();
    const bool dropped = *released;
    held.release();
    poster.join();
    ASSERT_TRUE(was_held);
    EXPECT_TRUE(dropped) << "the tasks outlived their runtime";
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

// A first step that takes the runtime's own lock, as every primitive's creation does.
struct FirstStepCase {
    const char* name;
    std::function<void(const Handle&)> step;
    friend void PrintTo(const FirstStepCase& c, std::ostream* os) { *os << c.name; }
};

const FirstStepCase first_step_cases[] = {
    {"creates a notify", [](const Handle& handle) { Notify created(handle); }},
    {"creates a channel", [](const Handle& handle) { (void)make_channel<int>(handle, 1); }},
    {"spawns again",
     [](const Handle& handle) { handle.spawn([]() -> Task<void> { co_return; }()); }},
};

class SpawnFromATaskTest : public testing::TestWithParam<FirstStepCase> {};

// A worker that spawns may run the child's first step at once, on its own stack: that step
// must not find the runtime still locked by the spawn.
TEST_P(SpawnFromATaskTest, TheChildsFirstStepMayUseTheHandle) {
    struct Run {
        std::promise<void> child_ran;
        std::promise<void> stopped;
    };
    auto run = std::make_shared<Run>();
    auto stopped = run->stopped.get_future();
    // Detached and owning what it uses: a runtime that deadlocks must fail this test, not hang it.
    std::thread([run, step = GetParam().step] {
        auto runtime = std::make_optional(make_runtime());
        auto handle = runtime->handle();
        handle.spawn([](Handle handle, auto step, std::shared_ptr<Run> run) -> Task<void> {
            handle.spawn([](Handle handle, auto step, std::shared_ptr<Run> run) -> Task<void> {
                step(handle);
                run->child_ran.set_value();
                co_return;
            }(handle, step, run));
            co_return;
        }(handle, step, run));
        run->child_ran.get_future().wait();
        runtime.reset();
        run->stopped.set_value();
    }).detach();
    EXPECT_TRUE(stopped.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
        << "the child never ran, or the runtime never stopped";
}

INSTANTIATE_TEST_SUITE_P(FirstSteps, SpawnFromATaskTest, testing::ValuesIn(first_step_cases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::erase(name, ' ');
                             return name;
                         });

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

// A task that waits again after every wake-up, so that one of them finds it parked, and how a
// thread outside the runtime wakes it.
struct ParkedWaiter {
    Task<void> task;
    std::function<void()> wake;
};

struct WakeUpCase {
    const char* name;
    std::function<ParkedWaiter(const Handle&, ReleaseFlag)> make;
    friend void PrintTo(const WakeUpCase& c, std::ostream* os) { *os << c.name; }
};

const WakeUpCase wake_up_cases[] = {
    {"notify_one",
     [](const Handle& handle, ReleaseFlag owner) {
         Notify signal(handle);
         return ParkedWaiter{[](Notify signal, [[maybe_unused]] ReleaseFlag owned) -> Task<void> {
                                 for (;;) co_await signal.notified();
                             }(signal, std::move(owner)),
                             [signal] { signal.notify_one(); }};
     }},
    {"try_send",
     [](const Handle& handle, ReleaseFlag owner) {
         auto [tx, rx] = make_channel<int>(handle, 1);
         auto sender = std::make_shared<Sender<int>>(std::move(tx));
         return ParkedWaiter{
             [](Receiver<int> rx, [[maybe_unused]] ReleaseFlag owned) -> Task<void> {
                 while (co_await rx.recv()) {
                 }
             }(std::move(rx), std::move(owner)),
             [sender] { (void)sender->try_send(0); }};
     }},
};

class WakeUpOnItsWayTest : public testing::TestWithParam<WakeUpCase> {};

TEST_P(WakeUpOnItsWayTest, GoesWithItsTaskWhenTheRuntimeShutsDown) {
    auto runtime = std::make_unique<Runtime>(make_runtime());
    ReleaseFlag owner;
    auto released = owner.released;
    auto waiter = GetParam().make(runtime->handle(), std::move(owner));
    runtime->handle().spawn(std::move(waiter.task));

    // A runtime that waits for the held wake-up gets it once the hold ends by itself.
    HeldAtSeam held(detail::before_post, std::chrono::milliseconds(500));
    std::atomic<bool> give_up = false;
    std::thread poster([&] {
        HeldAtSeam::mark_this_thread();
        while (!held.held() && !give_up) waiter.wake();
    });
    const bool was_held = held.wait_until_held();
    give_up = true;
    if (was_held) runtime.reset();
    held.release();
    poster.join();
    ASSERT_TRUE(was_held);
    EXPECT_TRUE(*released);
}

INSTANTIATE_TEST_SUITE_P(Wakers, WakeUpOnItsWayTest, testing::ValuesIn(wake_up_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// One wait of a task, and how a thread outside the runtime ends it.
struct OneWait {
    Task<void> task;
    std::function<void()> wake;
};

struct WaitCase {
    const char* name;
    std::function<OneWait(const Handle&)> make;
    friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
};

const WaitCase wait_cases[] = {
    {"notified",
     [](const Handle& handle) {
         Notify signal(handle);
         return OneWait{[](Notify signal) -> Task<void> { co_await signal.notified(); }(signal),
                        [signal] { signal.notify_one(); }};
     }},
    {"notified_within",
     [](const Handle& handle) {
         Notify signal(handle);
         return OneWait{[](Notify signal) -> Task<void> {
                            EXPECT_TRUE(co_await signal.notified_within(std::chrono::hours(1)));
                        }(signal),
                        [signal] { signal.notify_one(); }};
     }},
    {"recv",
     [](const Handle& handle) {
         auto [tx, rx] = make_channel<int>(handle, 1);
         auto sender = std::make_shared<Sender<int>>(std::move(tx));
         return OneWait{[](Receiver<int> rx) -> Task<void> { co_await rx.recv(); }(std::move(rx)),
                        [sender] { (void)sender->try_send(0); }};
     }},
};

// A parked task can be woken, resumed on another worker and finished before the thread that
// parked it is done parking; that thread must leave the task's freed frame alone, which the
// address-sanitizer build checks.
class WokenAsItParksTest : public testing::TestWithParam<WaitCase> {};

TEST_P(WokenAsItParksTest, FinishesWithoutTheThreadThatParkedIt) {
    // Declared before the runtime, so that the held worker has left them when they go.
    HeldAtSeam held(detail::after_park, std::chrono::seconds(30));
    std::promise<void> finished;
    auto runtime = make_runtime();
    auto wait = GetParam().make(runtime.handle());
    runtime.handle().spawn([](Task<void> wait, std::promise<void>& finished) -> Task<void> {
        HeldAtSeam::mark_this_thread();
        co_await std::move(wait);
        finished.set_value();
    }(std::move(wait.task), finished));
    const bool was_held = held.wait_until_held();
    if (was_held) wait.wake();
    const bool done = was_held && finished.get_future().wait_for(std::chrono::seconds(30)) ==
                                      std::future_status::ready;
    held.release();
    ASSERT_TRUE(was_held);
    EXPECT_TRUE(done);
}

INSTANTIATE_TEST_SUITE_P(Waits, WokenAsItParksTest, testing::ValuesIn(wait_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lintova::runtime
