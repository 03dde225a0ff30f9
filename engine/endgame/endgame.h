// Endgame knowledge chosen by the material on the board. The evaluation asks
// it for an adjustment right after its phase weighting, before it scales the
// material score; with little material a handler picked by egIndex identifies
// the exact piece set and applies its rule.
#pragma once

#include <array>
#include <cstdint>

#include "engine/endgame/probe.h"

namespace dravon {

constexpr int EndgameHandlerCount = 49;  // egIndex 0..48; larger sums have no handler

// Every entry checks the exact pieceCounts it knows (material_rules.cpp).
extern const std::array<EndgameHandler, EndgameHandlerCount> EndgameHandlers;

struct EndgameOutcome {
  std::int32_t adjustment;  // White's view; to be added to the unscaled score
  bool finished;            // an exit ended the evaluation: the record holds its results
  EndgameExit exit;         // which exit, for traces
};

// The evaluation's endgame step. `unscaledWhite` is its phase-weighted
// material so far, from White's view; `scratch` its working record, whose
// scale bytes a handler may change. When `finished` is set the record's
// materialScore, pawnScore, evalScore, evalResult and pliesSinceEval are final
// (and remainingDepth may have been cut): the evaluation returns evalResult at
// once. Otherwise the adjustment is added to the unscaled score and the
// evaluation goes on. Records with too much material are left alone.
EndgameOutcome EndgameTerm(PlyRecord* record, EvalScratch& scratch, std::int32_t unscaledWhite);

// The rule a piece set (pieceCounts) is judged by, named for traces, or null
// when its handler has no rule for it or there is no handler (too much
// material).
const char* EndgameRuleName(std::uint32_t pieceCounts);

}  // namespace dravon
