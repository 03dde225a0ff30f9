// Integer helpers of the evaluation whose rounding the scores depend on.
#pragma once

#include <cstdint>

namespace dravon {

// Floor division (towards minus infinity), so halving and scaling of negative
// values round the same way as an arithmetic shift would, by definition
// rather than by the shift's behaviour.
constexpr std::int32_t FloorDiv(std::int32_t value, std::int32_t divisor) {
  const std::int32_t q = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}
constexpr std::int32_t FloorHalf(std::int32_t value) { return FloorDiv(value, 2); }
constexpr std::int32_t FloorDiv128(std::int32_t value) { return FloorDiv(value, 128); }

static_assert(FloorHalf(5) == 2 && FloorHalf(-5) == -3 && FloorHalf(-4) == -2);
static_assert(FloorDiv128(-1) == -1 && FloorDiv128(-128) == -1 && FloorDiv128(-129) == -2 &&
              FloorDiv128(127) == 0);

}  // namespace dravon
