#pragma once

#include <expected>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace lintova {

// A mutex over one optional value. A holder that throws while holding it marks the slot
// broken for the rest of the process, so a half-changed value is never seen again.
template <class T>
class BreakableSlot {
  public:
    struct Broken {};

    template <class F>
    auto with_lock(F&& body) {
        using Result = std::invoke_result_t<F&, std::optional<T>&>;
        using Outcome = std::expected<Result, Broken>;
        std::lock_guard lock(mutex_);
        if (broken_) return Outcome(std::unexpect);
        try {
            if constexpr (std::is_void_v<Result>) {
                body(value_);
                return Outcome();
            } else {
                return Outcome(body(value_));
            }
        } catch (...) {
            broken_ = true;
            throw;
        }
    }

  private:
    std::mutex mutex_;
    bool broken_ = false;
    std::optional<T> value_;
};

}  // namespace lintova
