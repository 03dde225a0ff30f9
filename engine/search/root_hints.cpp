#include "engine/search/root_hints.h"

#include "engine/board/attacks.h"
#include "engine/board/fen.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"
#include "engine/eval/eval_scratch.h"
#include "engine/eval/pawn_sets.h"
#include "engine/evaluate/evaluate.h"
#include "engine/search/rootmoves.h"

namespace dravon {

namespace {

// Pawn endings and single minor pieces: at most a knight or bishop per side.
constexpr int ZugzwangMaxEgIndex = 4;

Square Sq(const char* name) { return ParseSquare(name); }

bool On(const PlyRecord& r, const char* square, int man) { return r.board[Sq(square)] == man; }
bool In(Bitboard set, const char* square) { return (set & SquareBit[Sq(square)]) != 0; }

// Marks the last root move with these squares (mirrored by XOR with `mirror`).
void Mark(const char* from, const char* to, int mirror, std::uint32_t value) {
  const Square f = Sq(from) ^ mirror;
  const Square t = Sq(to) ^ mirror;
  Move* const moves = RootMoves();
  for (int i = RootMoveList.rootMoveCount - 1; i >= 0; --i) {
    if (MoveFrom(moves[i]) == f && MoveTo(moves[i]) == t) {
      moves[i] = (moves[i] & 0x00FFFFFF) | (value << 24);
      return;
    }
  }
}

// The patterns read the board as it stands (flipped or not).
void ApplyHintPatterns(const PlyRecord& r, const AttackSets& a, int mirror) {
  // 1. h3xg4 walks into the opened h-file.
  if (r.sideToMove == White && On(r, "g4", BlackBishop) && On(r, "h5", BlackPawn) &&
      (On(r, "h6", BlackRook) || On(r, "h7", BlackRook) || On(r, "h8", BlackRook)) &&
      (On(r, "g1", WhiteKing) || On(r, "h1", WhiteKing)) && !(r.men[WhiteRook] & FileMask(7)) &&
      On(r, "h3", WhitePawn) && In(a.queenAttacks[Black], "h4")) {
    const Bitboard minors = r.men[BlackKnight] | r.men[BlackBishop];
    if (In(minors, "h5") || In(minors, "h6") || In(minors, "h7")) Mark("h3", "g4", mirror, 0xD0);
  }
  if (r.sideToMove != Black) return;

  // 2. Against a bishop on f7 and a queen on h5, ...Ne4 and ...Qe7 fail.
  if (In(a.bishopAttacks[White], "f7") && In(a.queenAttacks[White], "h5") && On(r, "d8", BlackQueen) &&
      (On(r, "c5", BlackBishop) || (On(r, "f8", BlackBishop) && !On(r, "e5", BlackPawn))) &&
      !In(a.attacks[Black], "d5")) {
    const Square king = r.kingSquare[White];
    bool kingClear = true;
    for (const char* s : {"c3", "c6", "d2", "d7", "f2", "f6", "g3", "g5"}) kingClear &= king != Sq(s);
    if (kingClear) {
      Mark("f6", "e4", mirror, 0xC0);
      Mark("d8", "e7", mirror, 0xC0);
    }
  }

  // 3. ...hxg5 against the pinning bishop opens the h-file to the queen.
  if (On(r, "h4", WhiteQueen) && On(r, "g5", WhiteBishop) && On(r, "f3", WhiteKnight) &&
      On(r, "f6", BlackKnight) && In(a.bishopAttacks[White], "h7") && In(a.knightAttacks[White], "e4") &&
      On(r, "g8", BlackKing) && On(r, "f8", BlackRook))
    Mark("h6", "g5", mirror, 0x80);
}

// The pawns that can neither advance nor be freed, built from the pawns
// alone: an evaluation that an endgame rule ends early leaves its scratch
// without them, so the guard does not rely on it.
Bitboard FixedPawns(const PlyRecord& r) {
  EvalScratch sets{};
  ComputePawnAttackSets(r, sets);
  ComputePawnPaths(r, sets);
  ComputePawnContactSets(r, sets);
  return sets.fixedPawns;
}

int FreePawns(const PlyRecord& r, int colour, Bitboard fixed) {
  return PopCount(r.men[WhitePawn + colour] & ~fixed);
}

}  // namespace

void FlipBoard(PlyRecord* record) {
  PlyRecord& r = *record;
  // 1. Mirror the ranks and recolour.
  for (Square s = 0; s < 64; ++s) {
    if (RankOfSquare(s) >= 4) continue;
    const Square m = s ^ 7;
    const std::uint8_t a = r.board[s];
    const std::uint8_t b = r.board[m];
    r.board[s] = b == Empty ? b : static_cast<std::uint8_t>(b ^ 1);
    r.board[m] = a == Empty ? a : static_cast<std::uint8_t>(a ^ 1);
  }
  // 2.-3. The other side to move, here and in the record below, and the kings
  // on their mirrored squares.
  r.sideToMove ^= 1;
  record[-1].sideToMove ^= 1;
  const std::uint8_t whiteKing = r.kingSquare[White];
  r.kingSquare[White] = static_cast<std::uint8_t>(r.kingSquare[Black] ^ 7);
  r.kingSquare[Black] = static_cast<std::uint8_t>(whiteKing ^ 7);
  // 4. The derived state rebuilt from the mirrored board.
  RebuildMen(r);
  ComputeSight(r);
  ComputeMaterial(r);
  // 5. White's rights (bits 0, 2) and black's (bits 1, 3) change places.
  const std::uint8_t f = r.flags;
  r.flags = static_cast<std::uint8_t>((f & 0xF0) | ((f & 0x05) << 1) | ((f & 0x0A) >> 1));
}

void RootMoveHints() {
  PlyRecord* const root = MainRoot();

  // 1. A fresh evaluation of the root. It also sets the root's evaluation age
  // back to 0, so the root's children search with the lazy margins of a fresh
  // evaluation, not the wide ones the root list set up; the measured tree has
  // always been searched that way.
  Evaluate(root);

  // 2. Zugzwang guard.
  if (EndgameIndex(root->materialSignature) <= ZugzwangMaxEgIndex) {
    const Bitboard fixed = FixedPawns(*root);
    if (FreePawns(*root, White, fixed) <= 1 || FreePawns(*root, Black, fixed) <= 1)
      root->flags &= ~NullMoveAllowed;
  }

  // 3. The patterns for both colours: on the flipped board first.
  AttackSets attacks;
  FlipBoard(root);
  AttackMaps(*root, attacks);
  ApplyHintPatterns(*root, attacks, 7);
  FlipBoard(root);
  AttackMaps(*root, attacks);
  ApplyHintPatterns(*root, attacks, 0);
}

}  // namespace dravon
