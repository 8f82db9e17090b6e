#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace lintova::runtime {

template <class T>
class OneshotSender;
template <class T>
class OneshotReceiver;
template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> make_oneshot();

namespace detail {

template <class T>
struct OneshotState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> slot;
    bool sender_alive = true;
    bool receiver_alive = true;
};

}  // namespace detail

// The sending end of a one-slot channel between two ordinary threads.
template <class T>
class OneshotSender {
  public:
    OneshotSender(OneshotSender&&) noexcept = default;
    // The replaced end leaves with `other`, so its peer learns that it is gone.
    OneshotSender& operator=(OneshotSender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~OneshotSender() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_alive = false;
        }
        state_->changed.notify_all();
    }

    // Puts `message` into the slot. Fails, giving it back, when the receiver is gone or the
    // slot is already taken.
    std::expected<void, T> send(T message) {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive || state_->slot) return std::unexpected(std::move(message));
            state_->slot = std::move(message);
        }
        state_->changed.notify_all();
        return {};
    }

  private:
    friend std::pair<OneshotSender<T>, OneshotReceiver<T>> make_oneshot<T>();
    explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state)
        : state_(std::move(state)) {}
    std::shared_ptr<detail::OneshotState<T>> state_;
};

// The receiving end. Releasing it makes a later send fail.
template <class T>
class OneshotReceiver {
  public:
    OneshotReceiver(OneshotReceiver&&) noexcept = default;
    // The replaced end leaves with `other`, so its peer learns that it is gone.
    OneshotReceiver& operator=(OneshotReceiver other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~OneshotReceiver() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
    }

    // The message, or nothing when `limit` passed first or the sender went without sending.
    std::optional<T> receive_within(std::chrono::milliseconds limit) {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, limit,
                                 [&] { return state_->slot || !state_->sender_alive; });
        return std::exchange(state_->slot, std::nullopt);
    }

  private:
    friend std::pair<OneshotSender<T>, OneshotReceiver<T>> make_oneshot<T>();
    explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state)
        : state_(std::move(state)) {}
    std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> make_oneshot() {
    auto state = std::make_shared<detail::OneshotState<T>>();
    return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace lintova::runtime
