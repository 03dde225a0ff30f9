// Retrograde analysis of the two king-and-pawn endings the endgame knows exactly.
// Used once at start-up by kpk.cpp, which stores the result compactly.
//
// Both results are laid out like the stored tables: entry ((rank - 1) * 4 + file) * 64 + king
// for a white pawn on files a-d, ranks 2-7, each entry a file-major set over the third man.
#pragma once

#include <array>

#include "engine/board/types.h"
#include "engine/endgame/kpk.h"

namespace dravon {

using KingPawnSets = std::array<Bitboard, KingPawnTableEntries>;

struct KingPawnSolution {
  // [pawn][black king] -> white kings: White, to move, wins king and pawn against king.
  KingPawnSets kpk;
  // [pawn][white king] -> black kings: with a black pawn directly in front of the white pawn and
  // Black to move, White wins. A white king on the black pawn's square stands for the position
  // just after it took that pawn: there the set holds the king-and-pawn result, Black to move.
  KingPawnSets kpkp;
};

// Fills `out` (about 24 KB, so the caller provides it) under the rules of chess.
void SolveKingPawnEndings(KingPawnSolution& out);

}  // namespace dravon
