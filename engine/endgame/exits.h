// The three ways an endgame handler ends the evaluation itself. Each writes
// the final results into the record, marks the probe finished and returns the
// value for the handler to pass on; the evaluation then stops at once.
#pragma once

#include <cstdint>

#include "engine/endgame/probe.h"

namespace dravon {

// The evaluation ends with `whiteValue` (White's view): materialScore,
// pawnScore, evalScore and evalResult all take it in the view of the side that
// just moved, pliesSinceEval = 0, and the last move is marked PassedPushBit so
// that the search tries no null move from a position judged this way.
std::int32_t FinishExit(EndgameProbe& probe, std::int32_t whiteValue);

// Nobody can win, whatever follows: remainingDepth = -2, then FinishExit(0).
std::int32_t DeadDrawExit(EndgameProbe& probe);

// A drawn material balance that play may still change: when the last move
// captured or promoted (pieceCounts differs from the parent's), remainingDepth
// is halved so the line is not searched on at full depth; then FinishExit.
std::int32_t DrawExit(EndgameProbe& probe, std::int32_t whiteValue = 0);

}  // namespace dravon
