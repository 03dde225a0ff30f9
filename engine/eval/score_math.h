// Integer helpers of the evaluation whose rounding the scores depend on.
#pragma once

#include <cstdint>

namespace dravon {

// Floor division (towards minus infinity), so halving and scaling of negative
// values round down, never towards zero.
constexpr std::int32_t FloorDiv(std::int32_t value, std::int32_t divisor) {
  const std::int32_t q = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}
// The powers of two the evaluation divides by: a right shift of a signed value
// is floor division by definition (C++20), and one instruction on the hot path
// where the general form costs a division's fix-up.
constexpr std::int32_t FloorHalf(std::int32_t value) { return value >> 1; }
constexpr std::int32_t FloorDiv128(std::int32_t value) { return value >> 7; }

static_assert(FloorHalf(5) == 2 && FloorHalf(-5) == -3 && FloorHalf(-4) == -2);
static_assert(FloorDiv128(-1) == -1 && FloorDiv128(-128) == -1 && FloorDiv128(-129) == -2 &&
              FloorDiv128(127) == 0);
static_assert(FloorHalf(-7) == FloorDiv(-7, 2) && FloorDiv128(-300) == FloorDiv(-300, 128) &&
              FloorDiv128(300) == FloorDiv(300, 128) && FloorDiv128(-256) == FloorDiv(-256, 128));

}  // namespace dravon
