// The benchmark's two figures. Every view shows them computed here, so the
// dialog, the command line and the tests cannot disagree.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/texts.h"

namespace dravon {

// The reference machine searches 480 kilonodes per second.
constexpr int ReferenceKnps = 480;

// Nodes per millisecond, truncating; elapsed 0 counts as 1.
std::int64_t Knps(std::uint64_t nodes, std::uint32_t elapsedMs);

// Speed relative to the reference machine.
double RelativeSpeed(std::uint64_t nodes, std::uint32_t elapsedMs);

// Two decimals with a point whatever the locale: "1.04".
std::string FormatRelative(double relative);

// "<text 106> (480 <text 138>)".
std::string HeadingText(Language language);

}  // namespace dravon
