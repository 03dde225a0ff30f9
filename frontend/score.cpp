/*
 * Computes the benchmark's speed figures from nodes and milliseconds and formats them for display;
 * nodes per millisecond equal kilonodes per second, so no scaling is needed.
 */
#include "frontend/score.h"

#include <charconv>

namespace dravon {

std::int64_t Knps(std::uint64_t nodes, std::uint32_t elapsedMs) {
  return static_cast<std::int64_t>(nodes) / static_cast<std::int64_t>(elapsedMs == 0 ? 1 : elapsedMs);
}

double RelativeSpeed(std::uint64_t nodes, std::uint32_t elapsedMs) {
  const double elapsed = elapsedMs == 0 ? 1.0 : static_cast<double>(elapsedMs);
  // 480000 nodes in 1000 ms give 480 per millisecond, a relative speed of 1.0.
  return static_cast<double>(static_cast<std::int64_t>(nodes)) / (elapsed * ReferenceKnps);
}

std::string FormatRelative(double relative) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), relative, std::chars_format::fixed, 2);
  // A value with too many digits for the buffer ends up here.
  if (result.ec != std::errc()) return "0.00";
  return std::string(buffer, result.ptr);
}

std::string HeadingText(Language language) {
  std::string heading(Text(language, TextId::SpeedComparedTo));
  heading += " (" + std::to_string(ReferenceKnps) + " ";
  heading += Text(language, TextId::KilonodesUnit);
  heading += ")";
  return heading;
}

}  // namespace dravon
