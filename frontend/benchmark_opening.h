// The benchmark's fixed task: 24 half-moves of a queen's-gambit line from the
// initial position, ending 12...c5, followed by one all-zero entry.
#pragma once

#include "engine/interface/engine.h"

namespace dravon {

constexpr int BenchmarkOpeningMoves = 24;

extern const InterfaceMove BenchmarkOpening[BenchmarkOpeningMoves + 1];

}  // namespace dravon
