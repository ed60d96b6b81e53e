// Catalogue services for tests that run catalogue or archive code without
// a Session.
#pragma once

#include <functional>
#include <utility>

#include "base/report.h"
#include "catalog/catalog.h"

namespace brim_test {

// Catalogue services for a test: reports go to `reporter`, an orderly exit is
// counted in `exits` instead of ending the program.
inline catalog::Services test_services(dos::Dos& dos, base::Reporter& reporter, int& exits,
                                       std::function<void()> close_volume_files = nullptr) {
  return catalog::Services{
      dos, reporter, [&exits] { ++exits; }, nullptr, std::move(close_volume_files), true};
}

}  // namespace brim_test
