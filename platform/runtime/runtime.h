#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <exception>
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

// A completion handler for co_spawn that settles `promise`; dropped unrun, it breaks it.
template <class T>
auto fulfil(std::promise<T> promise) {
    if constexpr (std::is_void_v<T>) {
        return [promise = std::move(promise)](std::exception_ptr error) mutable {
            if (error)
                promise.set_exception(error);
            else
                promise.set_value();
        };
    } else {
        return [promise = std::move(promise)](std::exception_ptr error, T value) mutable {
            if (error)
                promise.set_exception(error);
            else
                promise.set_value(std::move(value));
        };
    }
}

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

    // Posts `start`, to be called with the runtime's executor, unless the runtime has begun to
    // shut down, and tells which. The core is held only while posting: co_spawn called on a
    // worker runs the task's first step at once, and that step may need the core itself.
    template <class Start>
    bool queue_task(Start start) const {
        auto core = core_.lock();
        if (!core) return false;
        detail::at_post_seam();
        std::lock_guard lock(core->mutex);
        if (core->shut_down) return false;
        auto executor = core->io->get_executor();
        asio::post(executor, [executor, start = std::move(start)]() mutable { start(executor); });
        return true;
    }

    // A runtime that shuts down during the wait destroys the task, or the start still queued,
    // and the broken promise ends the wait.
    template <class T>
    std::future<T> start(Task<T> task) const {
        std::promise<T> promise;
        std::future<T> result = promise.get_future();
        if (!queue_task([task = std::move(task), fulfil = detail::fulfil(std::move(promise))](
                            const auto& executor) mutable {
                asio::co_spawn(executor, std::move(task), std::move(fulfil));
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
