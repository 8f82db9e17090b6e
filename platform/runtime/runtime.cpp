#include "platform/runtime/runtime.h"

#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

namespace lintova::runtime {
namespace detail {
namespace {
thread_local bool is_worker = false;
}

bool on_worker_thread() { return is_worker; }

}  // namespace detail

void Handle::spawn(Task<void> task) const {
    queue_task([task = std::move(task)](const auto& executor) mutable {
        asio::co_spawn(executor, std::move(task), asio::detached);
    });
}

void Handle::adopt(const std::shared_ptr<detail::Parking>& parking) const {
    auto core = core_.lock();
    if (!core) return;
    std::lock_guard lock(core->mutex);
    std::erase_if(core->parkings, [](const auto& weak) { return weak.expired(); });
    core->parkings.push_back(parking);
}

std::expected<Runtime, std::string> Runtime::create() {
    Runtime runtime;
    try {
        runtime.core_ = std::make_shared<detail::Core>();
        auto* io = &runtime.core_->io.emplace();
        unsigned count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) {
            runtime.workers_.emplace_back([io] {
                detail::is_worker = true;
                // Idle workers wait for tasks instead of returning.
                auto work = asio::make_work_guard(*io);
                io->run();
            });
        }
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
    return runtime;
}

Runtime::~Runtime() {
    if (!core_) return;
    {
        std::lock_guard lock(core_->mutex);
        core_->shut_down = true;
    }
    core_->io->stop();
    for (auto& worker : workers_) worker.join();
    // Taken only now: a task may create a primitive and park on it until its worker stops.
    std::vector<std::weak_ptr<detail::Parking>> parkings;
    {
        std::lock_guard lock(core_->mutex);
        parkings = std::move(core_->parkings);
    }
    // Parked tasks hold work on the executor: release them while it still exists. A wake-up on
    // its way is posted under its primitive's lock, so it is queued by the time this returns.
    for (auto& weak : parkings) {
        if (auto parking = weak.lock()) parking->drop_waiters();
    }
    // Destroying the context drops the tasks still queued on it, here and not in whichever
    // handle happens to release the core last.
    core_->io.reset();
}

Task<void> sleep_for(std::chrono::milliseconds duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace lintova::runtime
