// Rook endings with pawns, and bishop and rook against bishop and rook: where
// the rooks stand relative to the passed pawns decides, and a single pawn is
// held when the defending king reaches its path or is not cut off from it.
// Both handlers are their own colour mirror; each rule is written once for
// the side whose pawn it judges. Results are from White's view.
#pragma once

#include <cstdint>

#include "engine/endgame/probe.h"

namespace dravon {

// One rook each and pawns on the board (egIndex 24).
std::int32_t RookEndingHandler(EndgameProbe& probe);

// One bishop and one rook each, any pawns (egIndex 36): bishops of opposite
// colours make a draw likelier, so neither side may be ahead in full.
std::int32_t BishopRookEndingHandler(EndgameProbe& probe);

}  // namespace dravon
