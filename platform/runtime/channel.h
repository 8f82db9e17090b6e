#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/runtime/runtime.h"
#include "platform/runtime/task.h"
#include "platform/runtime/waiters.h"

namespace lintova::runtime {

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(const Handle& runtime, std::size_t capacity);

namespace detail {

template <class T>
class ChannelState : public Parking {
  public:
    explicit ChannelState(std::size_t capacity) : capacity_(capacity) {}

    std::expected<void, T> blocking_send(T message) {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [&] { return queue_.size() < capacity_ || !receiver_alive_; });
        return enqueue(std::move(message));
    }

    std::expected<void, T> try_send(T message) {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= capacity_) return std::unexpected(std::move(message));
        return enqueue(std::move(message));
    }

    // A message, the end of the channel, or nothing yet (the caller then parks).
    std::optional<std::optional<T>> try_receive() {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) {
            T message = std::move(queue_.front());
            queue_.pop_front();
            space_.notify_one();
            return std::optional<T>(std::move(message));
        }
        if (!sender_alive_) return std::optional<T>();
        return std::nullopt;
    }

    void park_receiver(Resume resume) {
        std::unique_lock lock(mutex_);
        if (!queue_.empty() || !sender_alive_) {
            lock.unlock();
            resume();
            return;
        }
        receiver_.add(std::move(resume));
        lock.unlock();
        at_park_seam();
    }

    void close_sender() {
        std::lock_guard lock(mutex_);
        sender_alive_ = false;
        receiver_.wake_oldest();
    }

    void close_receiver() {
        std::deque<T> dropped;
        std::lock_guard lock(mutex_);
        receiver_alive_ = false;
        dropped = std::move(queue_);
        space_.notify_all();
    }

    void drop_waiters() override {
        std::list<std::pair<WaiterList::Id, Resume>> dropped;
        std::lock_guard lock(mutex_);
        dropped = receiver_.take_all();
    }

  private:
    // Called under the lock, with room in the queue or with the receiver gone.
    std::expected<void, T> enqueue(T message) {
        if (!receiver_alive_) return std::unexpected(std::move(message));
        queue_.push_back(std::move(message));
        receiver_.wake_oldest();
        return {};
    }

    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable space_;
    std::deque<T> queue_;
    bool sender_alive_ = true;
    bool receiver_alive_ = true;
    WaiterList receiver_;
};

}  // namespace detail

// The sending end of a bounded channel. Releasing it ends the channel for the receiver.
template <class T>
class Sender {
  public:
    Sender(Sender&&) noexcept = default;
    // The replaced end leaves with `other`, so its peer learns that it is gone.
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() {
        if (state_) state_->close_sender();
    }

    // Waits while the channel is full. Fails, giving the message back, once the receiving end
    // is gone. Only from an ordinary thread: a blocked worker could starve the receiver.
    std::expected<void, T> blocking_send(T message) {
        if (detail::on_worker_thread())
            throw std::logic_error("blocking_send called on a worker thread");
        return state_->blocking_send(std::move(message));
    }

    // Never waits: fails, giving the message back, when the channel is full or the receiving
    // end is gone. For threads that must not be held up, such as a media stack's own.
    std::expected<void, T> try_send(T message) { return state_->try_send(std::move(message)); }

  private:
    friend std::pair<Sender<T>, Receiver<T>> make_channel<T>(const Handle&, std::size_t);
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::ChannelState<T>> state_;
};

// The receiving end. Releasing it makes every later send fail.
template <class T>
class Receiver {
  public:
    Receiver(Receiver&&) noexcept = default;
    // The replaced end leaves with `other`, so its peer learns that it is gone.
    Receiver& operator=(Receiver other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Receiver() {
        if (state_) state_->close_receiver();
    }

    // The next message in sending order, or nothing once the sender is gone and the queue empty.
    Task<std::optional<T>> recv() {
        for (;;) {
            if (auto outcome = state_->try_receive()) co_return std::move(*outcome);
            auto state = state_;
            co_await detail::suspend(
                [&](detail::Resume resume) { state->park_receiver(std::move(resume)); });
        }
    }

  private:
    friend std::pair<Sender<T>, Receiver<T>> make_channel<T>(const Handle&, std::size_t);
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(const Handle& runtime, std::size_t capacity) {
    auto state = std::make_shared<detail::ChannelState<T>>(capacity);
    runtime.adopt(state);
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace lintova::runtime
