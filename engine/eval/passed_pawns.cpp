#include "engine/eval/passed_pawns.h"

#include <algorithm>
#include <bit>

#include "engine/board/tables.h"
#include "engine/eval/pawn_geometry.h"
#include "engine/eval/pawn_piece_tables.h"
#include "engine/eval/pawn_sets.h"

namespace dravon {

namespace {

// Bit r set when rank r (absolute) holds a square of b.
constexpr std::uint8_t RanksOf(Bitboard b) {
  b |= b >> 32;
  b |= b >> 16;
  b |= b >> 8;
  return static_cast<std::uint8_t>(b);
}

// A mask of absolute ranks as a mask of ranks counted from Us's side.
template <Colour Us>
constexpr std::uint8_t RelativeRanks(std::uint8_t ranks) {
  if constexpr (Us == White) return ranks;
  unsigned x = ranks;
  x = ((x & 0xF0) >> 4) | ((x & 0x0F) << 4);
  x = ((x & 0xCC) >> 2) | ((x & 0x33) << 2);
  return static_cast<std::uint8_t>(((x & 0xAA) >> 1) | ((x & 0x55) << 1));
}
static_assert(RelativeRanks<Black>(0x01) == 0x80 && RelativeRanks<Black>(0x06) == 0x60);
static_assert(RanksOf(Bitboard{1} << 63 | Bitboard{1} << 9) == 0x82);

}  // namespace

template <Colour Us>
std::int8_t ScorePassedPawn(const PlyRecord& r, const EvalScratch& s, Square p) {
  constexpr Colour Them = Opponent(Us);
  const bool endgame = (r.flags & EndgamePhase) != 0;
  const int file = FileOfSquare(p);
  const int startRank = RelativeRank<Us>(RankOfSquare(p));
  int v = 0;

  // 1. Rook support: only the first man behind the pawn counts. A rook of
  // ours pushes the pawn on; an enemy rook there makes every square ahead
  // harder to win.
  const Bitboard behind = r.sight[p] & RearSpan<Us>(SquareBit[p]) & r.men[AllMen];
  int support = 0;
  if (behind & r.men[ColouredCode<Us>(WhiteRook)]) {
    v += PawnPieceTables.rookBehindPasser[RelativeSquare<Us>(p)] *
         (endgame ? PasserRookBehindEndgameFactor : 1);
    support = PasserOwnRookSupport;
  } else if (behind & r.men[ColouredCode<Them>(WhiteRook)]) {
    support = PasserEnemyRookSupport;
  }

  // 2. Walk ahead while the squares stay ours (free) or disputed
  // (contested). After the first contested square the rook behind weighs the
  // other way round. h holds at most 160 (a free run from the second rank).
  const Bitboard ours = AttacksOf<Us>(s);
  const Bitboard theirs = AttacksOf<Them>(s);
  std::uint8_t h = 0;
  int n = 0;
  bool contested = false;
  Square last = p;
  int lastRank = startRank;
  for (int rank = startRank + 1; rank <= 7; ++rank) {
    const Square q = last + Forward<Us>;
    if (r.men[Them] & SquareBit[q]) {
      v += PawnPieceTables.blockedPasser[RelativeSquare<Us>(last)];
      break;
    }
    const int c = static_cast<int>((ours >> q) & 1) - static_cast<int>((theirs >> q) & 1);
    int weight;
    if (!contested) {
      const int k = 2 * c + support;
      if (k < 0) break;
      contested = k == 0;
      weight = contested ? PasserContestedSquare[rank] : PasserFreeSquare[rank];
    } else {
      if (c - support < 0) break;
      weight = PasserContestedSquare[rank];
    }
    h = static_cast<std::uint8_t>(2 * h + weight);
    ++n;
    last = q;
    lastRank = rank;
  }

  // 3. The earliest squares weigh most. A shift by n - 1 needs n > 0.
  if (n > 0) v += h >> (n - 1);
  v -= PasserAdvanceOffset;

  // 4. Connected passers in the endgame: as strong as the rearmost of them.
  const Bitboard mates = s.passedPawns & PawnsOf<Us>(r);
  const Bitboard left = file > 0 ? mates & FileMask(file - 1) : 0;
  const Bitboard right = file < 7 ? mates & FileMask(file + 1) : 0;
  if (left != 0 && right != 0 && endgame) {
    const std::uint8_t ranks = RelativeRanks<Us>(RanksOf(left | right));
    v += ConnectedPassers[std::min(lastRank, std::countr_zero(ranks))];
  } else {
    // 5. Side support: a passed neighbour level with the squares walked over.
    const std::uint8_t walked = static_cast<std::uint8_t>((1u << (lastRank + 1)) - (1u << (startRank + 1)));
    const std::uint8_t level = RelativeRanks<Us>(RanksOf(left | right)) & walked;
    if (level != 0) {
      const int highest = 31 - std::countl_zero(static_cast<std::uint32_t>(level));
      v += static_cast<std::uint8_t>(PassedStopDefended[lastRank] + PassedStopDefended[highest]) / 2;
    }
  }
  return static_cast<std::int8_t>(v);
}

template std::int8_t ScorePassedPawn<White>(const PlyRecord&, const EvalScratch&, Square);
template std::int8_t ScorePassedPawn<Black>(const PlyRecord&, const EvalScratch&, Square);

void ScorePassedPawns(const PlyRecord& r, const EvalScratch& s, EvalAccumulators& acc) {
  // Only squares that hold a pawn: an entry from another position that shares
  // the pawn key must not score empty squares.
  const Bitboard white = PawnsOf<White>(r);
  const Bitboard black = PawnsOf<Black>(r);
  for (Bitboard passed = s.passedPawns & (white | black); passed;) {
    const Square p = PopLowest(passed);
    if (white & SquareBit[p])
      acc.PassedPawn<White>(p, ScorePassedPawn<White>(r, s, p));
    else
      acc.PassedPawn<Black>(p, ScorePassedPawn<Black>(r, s, p));
  }
}

}  // namespace dravon
