#include "engine/board/movegen.h"

#include <initializer_list>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/board/history.h"
#include "engine/board/tables.h"

namespace dravon {

namespace {

constexpr std::uint32_t OrderQueenPromotion = 0xFA;
constexpr std::uint32_t OrderPromotionPush = 0xF8;
constexpr std::uint32_t OrderKiller1 = 0xE0;
constexpr std::uint32_t OrderKiller2 = 0xDF;
constexpr std::uint32_t OrderLosingCapture = 0xC0;

// Colour geometry: white moves up the ranks (+1), black down (-1).
template <int Us>
struct Side {
  static constexpr int Them = Us ^ 1;
  static constexpr int Pawn = WhitePawn + Us;
  static constexpr int Up = Us == White ? 1 : -1;
  static constexpr int PushRankFrom2 = Us == White ? 1 : 6;  // rank index of the double step's origin
  static constexpr int LastRank = Us == White ? 7 : 0;
  static constexpr Bitboard ThirdRank = RankMaskOf(Us == White ? 2 : 5);
  static constexpr Bitboard FourthRank = RankMaskOf(Us == White ? 3 : 4);
  static constexpr Bitboard SeventhRank = RankMaskOf(Us == White ? 6 : 1);
  static constexpr Bitboard LastRankMask = RankMaskOf(Us == White ? 7 : 0);
  // Capture towards the a-side and the h-side as square deltas.
  static constexpr int CaptureA = Us == White ? -7 : -9;
  static constexpr int CaptureH = Us == White ? 9 : 7;
  static constexpr Square KingHome = Us == White ? 32 : 39;
  static constexpr int KingSideRight = Us == White ? CastleWhiteKing : CastleBlackKing;
  static constexpr int QueenSideRight = Us == White ? CastleWhiteQueen : CastleBlackQueen;

  static constexpr Bitboard Forward(Bitboard b) { return Us == White ? b << 1 : b >> 1; }
  static constexpr Bitboard Shift(Bitboard b, int delta) { return delta > 0 ? b << delta : b >> -delta; }
};

// Appends moves with their ordering bytes; Ordered = false writes bare words for perft.
template <bool Ordered>
class Adder {
 public:
  Adder(const PlyRecord& r, Move* list)
      : r_(r),
        out_(list),
        hash_(MoveSquares(r.hashMove)),
        killer1_(MoveSquares(r.killer1)),
        killer2_(r.killer2),
        lastTo_(MoveTo(r.lastMove)) {}

  Move* end() const { return out_; }

  void Quiet(Square from, Square to, std::uint32_t type) {
    const std::uint32_t squares = Pair(from, to);
    if (Ordered && squares == hash_) return;
    *out_++ = squares | (type << 16) | (Ordered ? QuietOrder(squares, from, to) : 0) << 24;
  }

  // Capture byte: victim value less attacker, with a bonus for retaking on the last move's square.
  std::uint32_t CaptureOrder(Square from, Square to, int bonus) const {
    return MvvVictim[r_.board[to]] - MvvAttacker[r_.board[from]] + (to == lastTo_ ? bonus : 0);
  }

  // Pawn and capture-phase captures: no exchange test.
  void Capture(Square from, Square to, int bonus) {
    const std::uint32_t squares = Pair(from, to);
    if (Ordered && squares == hash_) return;
    *out_++ = squares | (Ordered ? CaptureOrder(from, to, bonus) : 0) << 24;
  }

  // Piece moves of GenAll and GenEvasions: a capture of a cheaper man is checked by the exchange test.
  void PieceMove(Square from, Bitboard targets) {
    for (Bitboard b = targets; b;) {
      const Square to = PopLowest(b);
      if (r_.board[to] == Empty) {
        Quiet(from, to, TypeOrdinary);
        continue;
      }
      const std::uint32_t squares = Pair(from, to);
      if (Ordered && squares == hash_) continue;
      std::uint32_t order = 0;
      if (Ordered) {
        order = CaptureOrder(from, to, 1);
        if (order < 0xF0 + (to == lastTo_ ? 1u : 0u) && ExchangeTest(r_, squares) == ExchangeLosing)
          order = OrderLosingCapture;
      }
      *out_++ = squares | order << 24;
    }
  }

  void Promotions(Square from, Square to) {
    const std::uint32_t squares = Pair(from, to);
    if (!Ordered || squares != hash_) {
      std::uint32_t order = OrderQueenPromotion;
      if (squares == killer1_)
        order = OrderKiller1;
      else if (squares == killer2_)
        order = OrderKiller2;
      *out_++ = squares | (TypePromoQueen << 16) | (Ordered ? order : 0) << 24;
    }
    *out_++ = squares | (TypePromoRook << 16);
    *out_++ = squares | (TypePromoBishop << 16);
    *out_++ = squares | (TypePromoKnight << 16) | (Ordered ? 1u : 0u) << 24;
  }

  void PawnCapture(Square from, Square to, int lastRank) {
    if (RankOf[to] == lastRank)
      Promotions(from, to);
    else
      Capture(from, to, 4);
  }

  void PromotionPush(Square from, Square to) {
    *out_++ = Pair(from, to) | (TypePromoQueen << 16) | (Ordered ? OrderPromotionPush : 0) << 24;
  }

 private:
  static std::uint32_t Pair(Square from, Square to) { return static_cast<std::uint32_t>(from | (to << 8)); }

  std::uint32_t QuietOrder(std::uint32_t squares, Square from, Square to) const {
    if (squares == killer1_) return OrderKiller1;
    if (squares == killer2_) return OrderKiller2;
    return HistoryByte(from, to) / 2;
  }

  const PlyRecord& r_;
  Move* out_;
  std::uint32_t hash_, killer1_, killer2_;
  Square lastTo_;
};

// Adds every move of the pawns in `from` that lands on `to`, using the delta between them.
template <int Us, typename Add>
inline void ForEachShifted(Bitboard targets, int delta, Add add) {
  for (Bitboard b = targets; b;) {
    const Square to = PopLowest(b);
    add(to - delta, to);
  }
}

// Slider targets of a man on s: diagonals and lines cut by the position's sight.
inline Bitboard DiagonalTargets(const PlyRecord& r, Square s) { return BishopRays[s] & r.sight[s]; }
inline Bitboard LineTargets(const PlyRecord& r, Square s) { return RookRays[s] & r.sight[s]; }

// Knights, then bishops and queens on diagonals, rooks and queens on lines, each within `allowed`.
template <int Us, bool Ordered, bool CapturesOnly>
inline void PieceMoves(const PlyRecord& r, Adder<Ordered>& add, Bitboard allowed) {
  const Bitboard queens = r.men[WhiteQueen + Us];
  auto emit = [&](Square from, Bitboard targets) {
    if constexpr (CapturesOnly) {
      for (Bitboard b = targets; b;) add.Capture(from, PopLowest(b), 4);
    } else {
      add.PieceMove(from, targets);
    }
  };
  for (Bitboard b = r.men[WhiteKnight + Us]; b;) {
    const Square s = PopLowest(b);
    emit(s, KnightAttacks[s] & allowed);
  }
  for (Bitboard b = r.men[WhiteBishop + Us] | queens; b;) {
    const Square s = PopLowest(b);
    emit(s, DiagonalTargets(r, s) & allowed);
  }
  for (Bitboard b = r.men[WhiteRook + Us] | queens; b;) {
    const Square s = PopLowest(b);
    emit(s, LineTargets(r, s) & allowed);
  }
}

// Castling with the side's own rook on its corner; the king's destination is left to the legality test.
template <int Us, bool Ordered>
inline void Castling(const PlyRecord& r, Adder<Ordered>& add) {
  using S = Side<Us>;
  const Square e = S::KingHome;
  const Bitboard occupied = r.men[AllMen];
  if ((r.flags & S::KingSideRight) && !(occupied & (SquareBit[e + 8] | SquareBit[e + 16])) &&
      r.board[e + 24] == WhiteRook + Us && !IsAttackedByOpponent(r, e + 8))
    add.Quiet(e, e + 16, TypeCastling);
  if ((r.flags & S::QueenSideRight) &&
      !(occupied & (SquareBit[e - 8] | SquareBit[e - 16] | SquareBit[e - 24])) &&
      r.board[e - 32] == WhiteRook + Us && !IsAttackedByOpponent(r, e - 8))
    add.Quiet(e, e - 16, TypeCastling);
}

template <int Us, bool Ordered>
inline void EnPassant(const PlyRecord& r, Adder<Ordered>& add) {
  if (!(r.flags & EpPossible)) return;
  const Square t = MoveTo(r.lastMove);
  const Square e = (MoveFrom(r.lastMove) + t) / 2;
  const Bitboard beside = (SquareBit[t] << 8) | (SquareBit[t] >> 8);
  for (Bitboard b = beside & r.men[WhitePawn + Us]; b;) add.Quiet(PopLowest(b), e, TypeEnPassant);
}

template <int Us, bool Ordered>
Move* GenAllT(const PlyRecord& r, Move* list) {
  using S = Side<Us>;
  Adder<Ordered> add(r, list);
  const Bitboard own = r.men[Us];
  const Bitboard enemy = r.men[S::Them];
  const Bitboard empty = ~r.men[AllMen];
  const Bitboard pawns = r.men[S::Pawn];

  // 1. Pawn captures towards the a-side, then the h-side.
  ForEachShifted<Us>(S::Shift(pawns, S::CaptureA) & enemy, S::CaptureA,
                     [&](Square f, Square t) { add.PawnCapture(f, t, S::LastRank); });
  ForEachShifted<Us>(S::Shift(pawns, S::CaptureH) & enemy, S::CaptureH,
                     [&](Square f, Square t) { add.PawnCapture(f, t, S::LastRank); });
  // 2. Single pushes, promotions on the last rank.
  const Bitboard pushes = S::Forward(pawns) & empty;
  ForEachShifted<Us>(pushes, S::Up, [&](Square f, Square t) {
    if (RankOf[t] == S::LastRank)
      add.Promotions(f, t);
    else
      add.Quiet(f, t, TypeOrdinary);
  });
  // 3. Double steps.
  ForEachShifted<Us>(S::Forward(pushes & S::ThirdRank) & empty, 2 * S::Up,
                     [&](Square f, Square t) { add.Quiet(f, t, TypeDoubleStep); });
  // 4. Pieces and the king onto squares without own men.
  PieceMoves<Us, Ordered, false>(r, add, ~own);
  const Square k = r.kingSquare[Us];
  if (r.men[WhiteKing + Us]) add.PieceMove(k, KingAttacks[k] & ~own);
  // 5. Castling.
  Castling<Us, Ordered>(r, add);
  // 6. En passant.
  EnPassant<Us, Ordered>(r, add);
  return add.end();
}

template <int Us>
Move* GenCapturesT(const PlyRecord& r, Move* list) {
  using S = Side<Us>;
  Adder<true> add(r, list);
  const Bitboard enemy = r.men[S::Them];
  const Bitboard pawns = r.men[S::Pawn];

  // 1. Pawn captures; onto the last rank a plain word, which make-move promotes to a queen.
  ForEachShifted<Us>(S::Shift(pawns, S::CaptureA) & enemy, S::CaptureA,
                     [&](Square f, Square t) { add.Capture(f, t, 4); });
  ForEachShifted<Us>(S::Shift(pawns, S::CaptureH) & enemy, S::CaptureH,
                     [&](Square f, Square t) { add.Capture(f, t, 4); });
  // 2. Piece and king captures.
  PieceMoves<Us, true, true>(r, add, enemy);
  const Square k = r.kingSquare[Us];
  if (r.men[WhiteKing + Us])
    for (Bitboard b = KingAttacks[k] & enemy; b;) add.Capture(k, PopLowest(b), 4);
  // 3. Queen promotion pushes.
  ForEachShifted<Us>(S::Forward(pawns & S::SeventhRank) & ~r.men[AllMen], S::Up,
                     [&](Square f, Square t) { add.PromotionPush(f, t); });
  // 4. En passant.
  EnPassant<Us, true>(r, add);
  return add.end();
}

template <int Us, bool Ordered>
Move* GenEvasionsT(const PlyRecord& r, Move* list) {
  using S = Side<Us>;
  Adder<Ordered> add(r, list);
  const Bitboard own = r.men[Us];
  const Square k = r.kingSquare[Us];
  const Square c = r.checkSquare;
  if (c == NotInCheck) return GenAllT<Us, Ordered>(r, list);

  // 1. Double check: only the king moves.
  if (c == DoubleCheck) {
    add.PieceMove(k, KingAttacks[k] & ~own);
    return add.end();
  }
  const Bitboard block = Between[c][k];
  const Bitboard pawns = r.men[S::Pawn];
  const Bitboard empty = ~r.men[AllMen];

  // 2. Pawn captures of the checker.
  for (Bitboard b = PawnAttackers[Us][c] & pawns; b;) add.PawnCapture(PopLowest(b), c, S::LastRank);
  // 3. Pawn blocks: single pushes and double steps onto the checking line.
  const Bitboard pushes = S::Forward(pawns) & empty;
  ForEachShifted<Us>(pushes & block, S::Up, [&](Square f, Square t) {
    if (RankOf[t] == S::LastRank)
      add.Promotions(f, t);
    else
      add.Quiet(f, t, TypeOrdinary);
  });
  ForEachShifted<Us>(S::Forward(pushes & S::ThirdRank) & empty & block, 2 * S::Up,
                     [&](Square f, Square t) { add.Quiet(f, t, TypeDoubleStep); });
  // 4. Pieces capture the checker or block.
  PieceMoves<Us, Ordered, false>(r, add, block | SquareBit[c]);
  // 5. King steps off the line (a distant checker is no king target).
  add.PieceMove(k, KingAttacks[k] & ~own & ~block);
  // 6. En passant, when the pawn that just stepped twice gives the check.
  if (MoveTo(r.lastMove) == c) EnPassant<Us, Ordered>(r, add);
  return add.end();
}

// Every non-capturing move of the man on b, by its kind (a queen only along diagonals).
template <int Us>
inline void QuietMovesOf(const PlyRecord& r, Adder<true>& add, Square b) {
  using S = Side<Us>;
  const Bitboard empty = ~r.men[AllMen];
  const int kind = KindOf(r.board[b]);
  Bitboard targets = 0;
  switch (kind) {
    case WhitePawn: {
      const Square one = b + S::Up;
      if (RankOf[b] == S::LastRank || !(empty & SquareBit[one])) return;
      add.Quiet(b, one, TypeOrdinary);
      if (RankOf[b] == S::PushRankFrom2 && (empty & SquareBit[one + S::Up]))
        add.Quiet(b, one + S::Up, TypeDoubleStep);
      return;
    }
    case WhiteKnight:
      targets = KnightAttacks[b];
      break;
    case WhiteBishop:
    case WhiteQueen:
      targets = DiagonalTargets(r, b);
      break;
    case WhiteRook:
      targets = LineTargets(r, b);
      break;
    case WhiteKing:
      targets = KingAttacks[b];
      if (r.checkSquare == NotInCheck) Castling<Us, true>(r, add);
      break;
    default:
      return;
  }
  for (Bitboard t = targets & empty; t;) add.Quiet(b, PopLowest(t), TypeOrdinary);
}

template <int Us>
Move* GenQuietChecksT(const PlyRecord& r, Move* list) {
  using S = Side<Us>;
  Adder<true> add(r, list);
  const Square k = r.kingSquare[S::Them];
  const Bitboard empty = ~r.men[AllMen];
  const Bitboard pawns = r.men[S::Pawn];
  const Bitboard near = empty & r.sight[k];
  const int kFile = FileOf[k];
  const int kRank = RankOf[k];

  // 1. Pawn pushes onto a square that attacks the king (and double steps when the king stands on
  // the fifth rank, the fourth for black).
  const bool farEnough = Us == White ? kRank >= 2 : kRank <= 5;
  for (const int side : {-1, 1}) {
    if ((side < 0 && kFile == 0) || (side > 0 && kFile == 7) || !farEnough) continue;
    const Square land = k + 8 * side - S::Up;
    const Square from = land - S::Up;
    if ((empty & SquareBit[land]) && (pawns & SquareBit[from])) add.Quiet(from, land, TypeOrdinary);
    const int doubleRank = Us == White ? 4 : 3;
    const Square origin = land - 2 * S::Up;
    if (kRank == doubleRank && (empty & SquareBit[land]) && (empty & SquareBit[from]) &&
        (pawns & SquareBit[origin]))
      add.Quiet(origin, land, TypeDoubleStep);
  }

  // 2. Direct checks by pieces.
  for (Bitboard b = r.men[WhiteKnight + Us]; b;) {
    const Square n = PopLowest(b);
    for (Bitboard t = KnightAttacks[k] & empty & KnightAttacks[n]; t;) add.Quiet(n, PopLowest(t), 0);
  }
  for (Bitboard b = r.men[WhiteBishop + Us]; b;) {
    const Square s = PopLowest(b);
    for (Bitboard t = BishopRays[k] & near & DiagonalTargets(r, s); t;) add.Quiet(s, PopLowest(t), 0);
  }
  for (Bitboard b = r.men[WhiteRook + Us]; b;) {
    const Square s = PopLowest(b);
    for (Bitboard t = RookRays[k] & near & LineTargets(r, s); t;) add.Quiet(s, PopLowest(t), 0);
  }
  for (Bitboard b = r.men[WhiteQueen + Us]; b;) {
    const Square s = PopLowest(b);
    for (Bitboard t = near & r.sight[s]; t;) add.Quiet(s, PopLowest(t), 0);
  }

  // 3. Discovered checks: an own man alone between an own slider and the king.
  const Bitboard queens = r.men[WhiteQueen + Us];
  const Bitboard sliders =
      ((r.men[WhiteBishop + Us] | queens) & BishopRays[k]) | ((r.men[WhiteRook + Us] | queens) & RookRays[k]);
  for (Bitboard b = sliders; b;) {
    const Square s = PopLowest(b);
    const int kind = KindOf(r.board[s]);
    const bool diagonal = (Relation[s][k] & RelDiagonal) != 0;
    if ((kind == WhiteBishop && !diagonal) || (kind == WhiteRook && diagonal)) continue;
    const Bitboard blockers = r.sight[s] & r.sight[k] & Between[s][k] & r.men[Us];
    if (blockers) QuietMovesOf<Us>(r, add, LowestSquare(blockers));
  }
  return add.end();
}

template <int Us>
Move* GenPawnPushesTo7thT(const PlyRecord& r, Move* list) {
  using S = Side<Us>;
  Adder<true> add(r, list);
  const Bitboard targets = S::Forward(r.men[S::Pawn]) & ~r.men[AllMen] & S::SeventhRank;
  // Files e-h before files a-d.
  ForEachShifted<Us>(targets & 0xFFFFFFFF00000000ull, S::Up,
                     [&](Square f, Square t) { add.Quiet(f, t, TypeOrdinary); });
  ForEachShifted<Us>(targets & 0x00000000FFFFFFFFull, S::Up,
                     [&](Square f, Square t) { add.Quiet(f, t, TypeOrdinary); });
  return add.end();
}

}  // namespace

Move* GenAll(const PlyRecord& r, Move* list) {
  return r.sideToMove == White ? GenAllT<White, true>(r, list) : GenAllT<Black, true>(r, list);
}
Move* GenAllUnordered(const PlyRecord& r, Move* list) {
  return r.sideToMove == White ? GenAllT<White, false>(r, list) : GenAllT<Black, false>(r, list);
}
Move* GenCaptures(const PlyRecord& r, Move* list) {
  return r.sideToMove == White ? GenCapturesT<White>(r, list) : GenCapturesT<Black>(r, list);
}
Move* GenEvasions(const PlyRecord& r, Move* list) {
  return r.sideToMove == White ? GenEvasionsT<White, true>(r, list) : GenEvasionsT<Black, true>(r, list);
}
Move* GenEvasionsUnordered(const PlyRecord& r, Move* list) {
  return r.sideToMove == White ? GenEvasionsT<White, false>(r, list) : GenEvasionsT<Black, false>(r, list);
}
Move* GenQuietChecks(const PlyRecord& r, Move* list) {
  return r.sideToMove == White ? GenQuietChecksT<White>(r, list) : GenQuietChecksT<Black>(r, list);
}
Move* GenPawnPushesTo7th(const PlyRecord& r, Move* list) {
  return r.sideToMove == White ? GenPawnPushesTo7thT<White>(r, list) : GenPawnPushesTo7thT<Black>(r, list);
}

}  // namespace dravon
