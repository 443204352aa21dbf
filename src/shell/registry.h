// Managed states: one instance per type, found by type from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace rz {

class StateRegistry {
 public:
  // Built in place, so a state holding locks and atomics needs no wrapping to be registered.
  // Registering a type twice is a programming error.
  template <class T, class... Args>
  T& manage(Args&&... args) {
    auto value = std::make_shared<T>(std::forward<Args>(args)...);
    std::lock_guard lock(mutex_);
    auto [it, inserted] = states_.emplace(std::type_index(typeid(T)), value);
    if (!inserted) throw std::logic_error(std::string("state registered twice: ") + typeid(T).name());
    return *value;
  }
  template <class T>
  T* try_get() const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  // Looking up a type that was never registered is a programming error.
  template <class T>
  T& get() const {
    if (T* found = try_get<T>()) return *found;
    throw std::logic_error(std::string("state not registered: ") + typeid(T).name());
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace rz
