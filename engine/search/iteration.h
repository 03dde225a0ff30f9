// The iteration loop: root preparation, then the root search for depth 1, 2,
// 3, ... until a stop, the depth limit, a confirmed mate or the time budget
// ends it. Between iterations the root moves are re-sorted by their scores.
#pragma once

#include <cstdint>

namespace dravon {

constexpr std::int32_t MateFoundScore = 24576;  // beyond this a forced mate is known
constexpr int SingleReplyDepth = 11;
constexpr std::int32_t TimeShiftStep = 384;  // root score above the static score: spend less time
constexpr int ConfirmedMateDepth = 7;

// Runs on thread 0. Returns 1.
int IterationLoop(std::uint32_t targetTime, std::uint32_t maxTime, std::int32_t maxDepth);

// Stable bubble sort of the root moves by score, best first; then the time
// shift from how far the root score lies above the root's static score.
void SortRootMoves();

}  // namespace dravon
