#include "platform/runtime/notify.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/this_coro.hpp>
#include <mutex>
#include <optional>

namespace lintova::runtime {

class Notify::State : public detail::Parking {
  public:
    void notify_one() {
        std::lock_guard lock(mutex_);
        if (!waiters_.wake_oldest()) permit_ = true;
    }

    // Parks the caller unless a permit is waiting; returns the parked waiter's id.
    std::optional<detail::WaiterList::Id> take_permit_or_park(detail::Resume resume) {
        std::unique_lock lock(mutex_);
        if (permit_) {
            permit_ = false;
            lock.unlock();
            resume();
            return std::nullopt;
        }
        auto id = waiters_.add(std::move(resume));
        lock.unlock();
        detail::at_park_seam();
        return id;
    }

    // The waiter `id` if nobody woke it yet, otherwise empty.
    detail::Resume take_waiter(detail::WaiterList::Id id) {
        std::lock_guard lock(mutex_);
        return waiters_.take(id);
    }

    // Parks `resume` unless a permit ends the wait at once, then starts the timer that ends
    // the wait with `timed_out` set. All by value: once the waiter is parked, a wake-up may
    // resume its task on another worker and free the frame that called this.
    static void park_with_time_out(std::shared_ptr<State> self, asio::any_io_executor executor,
                                   std::chrono::milliseconds limit, std::shared_ptr<bool> timed_out,
                                   detail::Resume resume) {
        auto id = self->take_permit_or_park(std::move(resume));
        if (!id) return;
        asio::co_spawn(executor, time_out(std::move(self), *id, limit, std::move(timed_out)),
                       asio::detached);
    }

    void drop_waiters() override {
        std::list<std::pair<detail::WaiterList::Id, detail::Resume>> dropped;
        std::lock_guard lock(mutex_);
        dropped = waiters_.take_all();
    }

  private:
    static Task<void> time_out(std::shared_ptr<State> self, detail::WaiterList::Id id,
                               std::chrono::milliseconds limit, std::shared_ptr<bool> timed_out) {
        co_await sleep_for(limit);
        if (auto resume = self->take_waiter(id)) {
            // Written before the wake-up is posted, so the woken task sees it.
            *timed_out = true;
            resume();
        }
    }

    std::mutex mutex_;
    bool permit_ = false;
    detail::WaiterList waiters_;
};

Notify::Notify(const Handle& runtime) : state_(std::make_shared<State>()) { runtime.adopt(state_); }

void Notify::notify_one() const { state_->notify_one(); }

Task<void> Notify::notified() const {
    auto state = state_;
    co_await detail::suspend(
        [&](detail::Resume resume) { state->take_permit_or_park(std::move(resume)); });
}

Task<bool> Notify::notified_within(std::chrono::milliseconds limit) const {
    auto state = state_;
    auto executor = co_await asio::this_coro::executor;
    auto timed_out = std::make_shared<bool>(false);
    co_await detail::suspend([&](detail::Resume resume) {
        State::park_with_time_out(state, executor, limit, timed_out, std::move(resume));
    });
    co_return !*timed_out;
}

}  // namespace lintova::runtime
