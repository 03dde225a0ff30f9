// Endings of one minor piece (or a bishop each, or two bishops) with pawns:
// the positions where the extra piece cannot win. Rook pawns with the bishop
// that does not control the queening corner, blocked pawn chains the bishop
// cannot break, a knight that cannot lose a tempo, opposite-coloured bishops.
//
// Each rule is written for Us, the side with the piece, playing up the board;
// Black's handler reads the board rank-mirrored, which also exchanges the
// square colours, so its results are the exact mirror. Results are from
// White's view, or the handler ends the evaluation through an exit (exits.h).
#pragma once

#include <cstdint>

#include "engine/endgame/probe.h"

namespace dravon {

// What each handler returns, from Us's view, when none of its patterns fits:
// a piece with pawns usually wins.
constexpr std::int32_t KnightEndingStart = 128;
constexpr std::int32_t BishopEndingStart = 160;

// Knight and pawns against king and pawns, Us with the knight (egIndex 1 / 3).
template <Colour Us>
std::int32_t KnightPawnsHandler(EndgameProbe& probe);

// Bishop and pawns against king and pawns, Us with the bishop (egIndex 5 / 7).
template <Colour Us>
std::int32_t BishopPawnsHandler(EndgameProbe& probe);

// One bishop each, any pawns (egIndex 12).
std::int32_t BishopVsBishopHandler(EndgameProbe& probe);

// Two bishops against the bare king and pawns, Us with the bishops (egIndex 10 / 14).
template <Colour Us>
std::int32_t TwoBishopsHandler(EndgameProbe& probe);

}  // namespace dravon
