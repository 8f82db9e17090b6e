#pragma once

#include <chrono>
#include <memory>

#include "platform/runtime/runtime.h"
#include "platform/runtime/task.h"

namespace lintova::runtime {

// Wakes one waiting task. A notification given while nobody waits is remembered and ends the
// next wait at once. Copies share one notification.
class Notify {
  public:
    explicit Notify(const Handle& runtime);

    void notify_one() const;
    Task<void> notified() const;
    // True when notified, false when `limit` passed first.
    Task<bool> notified_within(std::chrono::milliseconds limit) const;

  private:
    class State;
    std::shared_ptr<State> state_;
};

}  // namespace lintova::runtime
