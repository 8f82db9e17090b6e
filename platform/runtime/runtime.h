#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <expected>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/runtime/task.h"
#include "platform/runtime/waiters.h"

namespace lintova::runtime {

namespace detail {

// What the runtime shares with its handles. Handles queue tasks on `io` only under `mutex` and
// while `shut_down` is unset, so the runtime can destroy `io` itself, whoever holds the core.
struct Core {
    std::mutex mutex;
    bool shut_down = false;
    std::optional<asio::io_context> io;
    std::vector<std::weak_ptr<Parking>> parkings;
};

bool on_worker_thread();

}  // namespace detail

// Lets its holder start tasks on a runtime and wait on it; does not keep the runtime running.
class Handle {
  public:
    // Starts `task` detached. On a runtime that has shut down the task is dropped unstarted.
    void spawn(Task<void> task) const;

    // Runs `task` on the runtime and waits for its result. Only from an ordinary thread: a
    // worker that blocked on its own runtime could starve the task it waits for.
    template <class T>
    T block_on(Task<T> task) const {
        if (detail::on_worker_thread())
            throw std::logic_error("block_on called on a worker thread");
        if constexpr (std::is_void_v<T> || std::is_default_constructible_v<T>) {
            return start(std::move(task)).get();
        } else {
            // Asio's future needs a default value; an optional gives one for any result.
            auto wrapped = [](Task<T> inner) -> Task<std::optional<T>> {
                co_return co_await std::move(inner);
            };
            return std::move(*start(wrapped(std::move(task))).get());
        }
    }

    // Registers a primitive whose parked tasks the runtime drops at shutdown.
    void adopt(const std::shared_ptr<detail::Parking>& parking) const;

  private:
    friend class Runtime;
    explicit Handle(std::weak_ptr<detail::Core> core) : core_(std::move(core)) {}

    // Hands the runtime's context to `queue` unless the runtime has begun to shut down, and
    // tells which. The core is held only while the task is queued, not during a wait.
    template <class Queue>
    bool queue_task(Queue queue) const {
        auto core = core_.lock();
        if (!core) return false;
        detail::at_post_seam();
        std::lock_guard lock(core->mutex);
        if (core->shut_down) return false;
        queue(*core->io);
        return true;
    }

    // A runtime that shuts down during the wait destroys the task, and the broken promise ends
    // the wait.
    template <class T>
    std::future<T> start(Task<T> task) const {
        std::future<T> result;
        if (!queue_task([&](asio::io_context& io) {
                result = asio::co_spawn(io, std::move(task), asio::use_future);
            }))
            throw std::runtime_error("runtime has shut down");
        return result;
    }
    std::weak_ptr<detail::Core> core_;
};

// A multi-threaded runtime with one worker per processor. Destroying it shuts it down: the
// workers stop and every task still on it is dropped, releasing what it owns.
class Runtime {
  public:
    static std::expected<Runtime, std::string> create();
    Runtime(Runtime&&) noexcept = default;
    Runtime& operator=(Runtime&&) = delete;
    ~Runtime();

    Handle handle() const { return Handle(core_); }

  private:
    Runtime() = default;
    std::shared_ptr<detail::Core> core_;
    std::vector<std::thread> workers_;
};

// Completes after `duration` on the calling task's executor.
Task<void> sleep_for(std::chrono::milliseconds duration);

}  // namespace lintova::runtime
