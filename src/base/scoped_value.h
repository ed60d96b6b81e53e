// A setting that holds for one scope: the variable takes a value for the
// call that needs it and gets its old value back however the scope ends.
#pragma once

#include <type_traits>
#include <utility>

namespace base {

template <class T>
class [[nodiscard]] ScopedValue {
 public:
  // Keeps the value `var` has now; it is given back at the end of the scope.
  explicit ScopedValue(T& var) : var_(var), kept_(var) {}
  // The same, and `var` holds `value` meanwhile.
  ScopedValue(T& var, std::type_identity_t<T> value) : var_(var), kept_(std::move(value)) {
    std::swap(var_, kept_);
  }
  ~ScopedValue() { var_ = std::move(kept_); }

  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& var_;
  T kept_;
};

}  // namespace base
