// Exact win tables for king and pawn against king, and for king and pawn against king and pawn
// with the two pawns blocking each other on one file. Both come from our own retrograde analysis
// (kpk_solver.cpp), run once by InitKingPawnTables(); read-only afterwards.
//
// A table covers a white pawn on files a-d, ranks 2-7 (a pawn on files e-h is mirrored to files
// d-a with both kings; a black pawn is turned into a white one by mirroring ranks and exchanging
// colours). Entry ((r - 1) * 4 + f) * 64 + king square, with f the pawn's file (a = 0) and r its
// rank index (rank 2 = 1), holds a 16-bit offset into one pool of distinct 64-bit sets shared by
// both tables. The sets are in the engine's file-major square
// order, so a lookup returns a Bitboard that needs no conversion. Placements that cannot occur
// (men on one square, kings side by side, the side not to move in check) are never members.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/board/types.h"

namespace dravon {

constexpr int KingPawnTableEntries = 6 * 4 * 64;

struct KingPawnTable {
  std::uint16_t poolOffset[KingPawnTableEntries];
};

// [pawn][defending king] -> the attacking kings with which the pawn's side, to move, wins.
extern KingPawnTable KpkTable;
// [pawn][attacking king] -> the defending kings with which the attacker (owner of the lower pawn)
// wins when the defender's pawn stands directly in front and the defender is to move. An
// attacking king on the defender's pawn square stands for the position just after it took that
// pawn: its set is the king-and-pawn-against-king result, defender to move. Pawns on rank 7 have
// no pawn in front and read as empty.
extern KingPawnTable KpkpTable;

// Idempotent and safe to call from several threads; the first call solves both endings, then the
// wrong-bishop ending (wrong_bishop.h), which needs them.
void InitKingPawnTables();

// The set of one entry. `pawn` must be on files a-d, ranks 2-7 and `king` on the board; anything
// else, or a call before InitKingPawnTables(), gives the empty set.
Bitboard KingPawnSet(const KingPawnTable& table, Square pawn, Square king);

// The same results for a white pawn on any file, files e-h mirrored here.
// White to move wins king and pawn against king:
bool KpkWhiteWins(Square whitePawn, Square whiteKing, Square blackKing);
// Black pawn on the square in front of the white pawn, Black to move, and White wins:
bool KpkpWhiteWins(Square whitePawn, Square whiteKing, Square blackKing);

// Memory the two tables and their pool occupy.
std::size_t KingPawnTableBytes();

}  // namespace dravon
