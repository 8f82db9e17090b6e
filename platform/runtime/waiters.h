#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/runtime/task.h"

namespace lintova::runtime::detail {

using Resume = std::move_only_function<void()>;

// A seam for tests: called on the posting thread just before a task or a wake-up goes into a
// runtime's queue, so that a test can hold it there while the runtime shuts down.
inline std::atomic<void (*)()> before_post = nullptr;

inline void at_post_seam() {
    if (auto hook = before_post.load()) hook();
}

// A seam for tests: called on the parking thread just after a task has parked and the
// primitive's lock is free, so that a test can hold that thread there while another thread
// wakes the task and a worker resumes it.
inline std::atomic<void (*)()> after_park = nullptr;

inline void at_park_seam() {
    if (auto hook = after_park.load()) hook();
}

// Something that parks suspended tasks outside the runtime's own queues. The runtime drops
// them at shutdown, while its executor still exists, so their frames are released cleanly.
class Parking {
  public:
    virtual ~Parking() = default;
    virtual void drop_waiters() = 0;
};

// The suspended tasks of one primitive, oldest first.
class WaiterList {
  public:
    using Id = std::uint64_t;

    Id add(Resume resume) {
        waiters_.emplace_back(next_id_, std::move(resume));
        return next_id_++;
    }
    // Called under the owner's lock, so that the wake-up is posted before that lock is free:
    // a runtime that shuts down drops the waiter under the same lock, so it either drops it
    // or finds it already queued, and never frees its queue under a wake-up on its way.
    bool wake_oldest() {
        if (waiters_.empty()) return false;
        Resume resume = std::move(waiters_.front().second);
        waiters_.pop_front();
        resume();
        return true;
    }
    // Empty when that waiter was already woken.
    Resume take(Id id) {
        for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
            if (it->first != id) continue;
            Resume resume = std::move(it->second);
            waiters_.erase(it);
            return resume;
        }
        return {};
    }
    std::list<std::pair<Id, Resume>> take_all() { return std::exchange(waiters_, {}); }

  private:
    std::list<std::pair<Id, Resume>> waiters_;
    Id next_id_ = 0;
};

// Suspends the calling task and hands `decide` a function that resumes it on its own
// executor. `decide` runs before the task is suspended and may call the function at once.
// Once `decide` has parked the function where another thread can call it, the task may be
// resumed on another worker and its frame freed: `decide` then touches only its own locals.
template <class Decide>
Task<void> suspend(Decide decide) {
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
        [&decide](auto handler) {
            auto executor = asio::get_associated_executor(handler);
            decide(Resume([handler = std::move(handler), executor]() mutable {
                at_post_seam();
                asio::post(executor, std::move(handler));
            }));
        },
        asio::use_awaitable);
}

}  // namespace lintova::runtime::detail
