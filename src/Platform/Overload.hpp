#pragma once

namespace korvex {

// One visitor from several lambdas, for std::visit over the variants that
// stand for enumerations with payloads.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace korvex
