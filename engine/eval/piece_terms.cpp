#include "engine/eval/piece_terms.h"

#include "engine/board/tables.h"

namespace dravon {

namespace {

template <Colour Us, typename Score>
void ForEachMan(const PlyRecord& r, int whiteCode, Score score) {
  for (Bitboard men = r.men[whiteCode + Us]; men;) score(PopLowest(men));
}

}  // namespace

void ScorePieceTerms(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc) {
  s.pieceAdjust[WhiteRookCounter] = s.pieceAdjust[BlackRookCounter] = 0;
  s.whiteKnightAttacks = s.blackKnightAttacks = 0;
  s.whiteBishopAttacks = s.blackBishopAttacks = 0;
  s.whiteRookAttacks = s.blackRookAttacks = 0;
  s.whiteQueenAttacks = s.blackQueenAttacks = 0;

  ForEachMan<White>(r, WhiteKnight, [&](Square sq) { ScoreKnight<White>(r, s, acc, sq); });
  s.whiteAttacks |= s.whiteKnightAttacks;
  ForEachMan<Black>(r, WhiteKnight, [&](Square sq) { ScoreKnight<Black>(r, s, acc, sq); });
  s.blackAttacks |= s.blackKnightAttacks;

  ScoreBishopPair(r, s, acc);
  ScoreBishops<White>(r, s, acc);
  s.whiteAttacks |= s.whiteBishopAttacks;
  ScoreBishops<Black>(r, s, acc);
  s.blackAttacks |= s.blackBishopAttacks;

  // The rooks of both colours see the other side's attacks without its
  // rooks: adding them after each colour would favour Black.
  ScoreRooks<White>(r, s, acc);
  ScoreRooks<Black>(r, s, acc);
  s.whiteAttacks |= s.whiteRookAttacks;
  s.blackAttacks |= s.blackRookAttacks;

  // The White queens meet the whole of Black's queen attack.
  ForEachMan<Black>(r, WhiteQueen, [&](Square sq) { s.blackQueenAttacks |= r.sight[sq]; });
  ForEachMan<White>(r, WhiteQueen, [&](Square sq) { ScoreQueen<White>(r, s, acc, sq); });
  ForEachMan<Black>(r, WhiteQueen, [&](Square sq) { ScoreQueen<Black>(r, s, acc, sq); });

  s.whiteAttacks |= s.whiteQueenAttacks | KingAttacks[r.kingSquare[White] & 63];
  s.blackAttacks |= s.blackQueenAttacks | KingAttacks[r.kingSquare[Black] & 63];
}

}  // namespace dravon
