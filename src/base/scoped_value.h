// A value set for the length of a scope: a flag or setting that a call
// needs is put back however the scope is left, a return or an exception.
#pragma once

#include <utility>

namespace base {
template <typename T>
class ScopedValue {
 public:
  // Sets `target` to `during`; the value it had comes back at the end.
  ScopedValue(T& target, T during) : target_(target), after_(target) {
    target_ = std::move(during);
  }
  // Sets `target` to `during`; `after` is put there at the end.
  ScopedValue(T& target, T during, T after) : target_(target), after_(std::move(after)) {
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
