// Exact results for the two king-and-pawn endings the tables cover (kpk.h): king and pawn against
// king, and one pawn each with the two pawns blocking each other on one file. Both end the
// evaluation (FinishExit, White's view); the tables must have been built (InitKingPawnTables).
#pragma once

#include <cstdint>

#include "engine/endgame/probe.h"

namespace dravon {

// A won king-and-pawn ending is worth more the nearer the pawn is to queening, so the search
// still pushes it: 1280 on rank 2 up to 1600 on rank 7 (rank index 1..6).
constexpr std::int32_t KingPawnWinValue(int rankIndex) { return 1280 + 64 * (rankIndex - 1); }

// Blocked pawns: the side that wins the other pawn and then its ending.
constexpr std::int32_t BlockedPawnsWinValue = 1216;

// Us has the only pawn. Reads its square, both kings and the side to move; a record whose pawn
// set is not exactly one pawn is left alone (returns 0 without an exit).
template <Colour Us>
std::int32_t KingPawnKing(EndgameProbe& probe);

// One pawn each, Black's directly in front of White's on the same file; otherwise returns 0
// without an exit.
std::int32_t KingPawnKingPawn(EndgameProbe& probe);

}  // namespace dravon
