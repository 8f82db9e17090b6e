#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace lintova::shell {

// Shared state handed to commands, one value per type. Values are built in place and
// never move, so references to them stay valid for the life of the registry.
class StateRegistry {
  public:
    // False when a value of this type is already registered; the first one stays.
    template <class T, class... Args>
    bool manage(Args&&... args) {
        auto [slot, inserted] = values_.try_emplace(typeid(T));
        if (inserted) slot->second = std::make_unique<Holder<T>>(std::forward<Args>(args)...);
        return inserted;
    }

    template <class T>
    T* try_get() {
        auto found = values_.find(typeid(T));
        if (found == values_.end()) return nullptr;
        return &static_cast<Holder<T>&>(*found->second).value;
    }

  private:
    struct Erased {
        virtual ~Erased() = default;
    };
    template <class T>
    struct Holder final : Erased {
        template <class... Args>
        explicit Holder(Args&&... args) : value(std::forward<Args>(args)...) {}
        T value;
    };

    std::unordered_map<std::type_index, std::unique_ptr<Erased>> values_;
};

}  // namespace lintova::shell
