// A value set for the length of a scope: a flag or setting that a call
// needs is put back however the scope is left, a return or an exception.
#pragma once

#include <type_traits>
#include <utility>

namespace base {

template <class T>
class [[nodiscard]] ScopedValue {
 public:
  // Keeps the value `target` has now; it is given back at the end.
  explicit ScopedValue(T& target) : target_(target), after_(target) {}
  // Sets `target` to `during`; the value it had comes back at the end.
  ScopedValue(T& target, std::type_identity_t<T> during)
      : target_(target), after_(std::move(during)) {
    std::swap(target_, after_);
  }
  // Sets `target` to `during`; `after` is put there at the end.
  ScopedValue(T& target, std::type_identity_t<T> during, std::type_identity_t<T> after)
      : target_(target), after_(std::move(after)) {
    target_ = std::move(during);
  }
  ~ScopedValue() { target_ = std::move(after_); }

  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& target_;
  T after_;
};

}  // namespace base
