#include "engine/endgame/formulas.h"

#include "engine/endgame/exits.h"

namespace dravon {

namespace {

// Mating values sit well above any material balance the search could prefer.
constexpr std::int32_t MateBase = 1664;

// Board turns that bring an edge to rank 1.
constexpr Square Mirrored(Square s) { return s ^ 7; }
constexpr Square Transposed(Square s) { return MakeSquare(RankOfSquare(s), FileOfSquare(s)); }
constexpr Square TransposedMirrored(Square s) { return Transposed(s) ^ 7; }

constexpr int EdgeDistance(Square s) {
  const int f = FileOfSquare(s), r = RankOfSquare(s);
  const int df = f < 7 - f ? f : 7 - f, dr = r < 7 - r ? r : 7 - r;
  return df < dr ? df : dr;
}

}  // namespace

template <Colour Us>
std::int32_t KnightBishopMate(EndgameProbe& probe) {
  constexpr Colour Other = Opponent(Us);
  const Square ourKing = RelativeKing<Us, Us>(probe);
  const Square knight = RelativeSquareOf<Us, Us>(probe, WhiteKnight);
  const Square bishop = RelativeSquareOf<Us, Us>(probe, WhiteBishop);
  // CornerTable is small in the dark corners; with a light bishop the mating
  // corners are the light ones, so the lone king is read mirrored.
  Square theirKing = RelativeKing<Us, Other>(probe);
  if (IsLightSquare(bishop)) theirKing ^= 7;
  const std::int32_t v =
      -CornerTable[theirKing] + CentreTable[knight] + CentreTable[bishop] + CentreTable[ourKing];
  return FinishExit(probe, ForWhite<Us>(8 * v + MateBase));
}

template <Colour Us>
std::int32_t RookMate(EndgameProbe& probe) {
  const Square ourKing = RelativeKing<Us, Us>(probe);
  const Square theirKing = RelativeKing<Us, Opponent(Us)>(probe);
  const std::int32_t v = -EdgeTable[theirKing] + CentreTable[ourKing];
  return FinishExit(probe, ForWhite<Us>(8 * v + MateBase));
}

template <Colour Us>
std::int32_t RookKnightVsRook(EndgameProbe& probe) {
  const Square ourKing = RelativeKing<Us, Us>(probe);
  const Square theirKing = RelativeKing<Us, Opponent(Us)>(probe);
  const std::int32_t v =
      112 + CentreTable[ourKing] - 2 * CentreTable[theirKing] - 8 * KingDistance[ourKing][theirKing];
  return FinishExit(probe, ForWhite<Us>(v));
}

template <Colour Us>
std::int32_t RookVsBishopCorner(EndgameProbe& probe) {
  constexpr Colour Other = Opponent(Us);
  // DarkCornerTable is lowest in the dark corners; a light bishop's corners
  // are the light ones, so its king is read mirrored.
  Square theirKing = RelativeKing<Us, Other>(probe);
  if (IsLightSquare(RelativeSquareOf<Us, Other>(probe, WhiteBishop))) theirKing ^= 7;
  const std::int32_t d = DarkCornerTable[theirKing];  // NOLINT(bugprone-signed-char-misuse): a signed weight
  // In or next to the corner of its own bishop's colour the pawnless defence
  // loses: the rook side may then be ahead in full.
  if (PawnCount<Other>(probe) == 0 && d <= -40) {
    ScaleAhead<Us>(probe) = 128;
    return -2 * d;
  }
  return -d;
}

template <Colour Us>
std::int32_t RookBishopVsRook(EndgameProbe& probe) {
  ScaleAhead<Us>(probe) = 64;
  const std::int32_t u = ForWhite<Us>(probe.unscaledWhite);
  if (u < 0) return 0;

  Square ourKing = RelativeKing<Us, Us>(probe);
  Square theirKing = RelativeKing<Us, Opponent(Us)>(probe);
  Square ourRook = RelativeSquareOf<Us, Us>(probe, WhiteRook);
  Square theirRook = RelativeSquareOf<Us, Opponent(Us)>(probe, WhiteRook);
  // 1. Kings: ours central, theirs not.
  std::int32_t e = 64 + 8 * (CentreTable[ourKing] - CentreTable[theirKing]);
  // 2. Their king on an edge: turn the board so that edge is rank 1. Unless
  // their rook holds rank 2 the king is boxed in, the more so when our rook
  // stands there.
  const int file = FileOfSquare(theirKing), rank = RankOfSquare(theirKing);
  if (file == 0 || file == 7 || rank == 0 || rank == 7) {
    e += 64;
    Square (*turn)(Square) = nullptr;
    if (rank == 7) {
      turn = Mirrored;
    } else if (rank != 0) {
      turn = file == 0 ? Transposed : TransposedMirrored;
    }
    if (turn) {
      ourKing = turn(ourKing);
      theirKing = turn(theirKing);
      ourRook = turn(ourRook);
      theirRook = turn(theirRook);
    }
    if (RankOfSquare(theirRook) != 1) {
      e += 64;
      if (RankOfSquare(ourRook) == 1) e += 64;
    }
  }
  // 3. Kings close together.
  e -= 16 * KingDistance[ourKing][theirKing];
  return -u + e;
}

template <Colour Us>
std::int32_t QueenVsRook(EndgameProbe& probe) {
  const Square ourKing = RelativeKing<Us, Us>(probe);
  const Square theirKing = RelativeKing<Us, Opponent(Us)>(probe);
  return 64 * (3 - EdgeDistance(theirKing)) + 64 * (7 - KingDistance[ourKing][theirKing]);
}

template std::int32_t KnightBishopMate<White>(EndgameProbe&);
template std::int32_t KnightBishopMate<Black>(EndgameProbe&);
template std::int32_t RookMate<White>(EndgameProbe&);
template std::int32_t RookMate<Black>(EndgameProbe&);
template std::int32_t RookKnightVsRook<White>(EndgameProbe&);
template std::int32_t RookKnightVsRook<Black>(EndgameProbe&);
template std::int32_t RookVsBishopCorner<White>(EndgameProbe&);
template std::int32_t RookVsBishopCorner<Black>(EndgameProbe&);
template std::int32_t RookBishopVsRook<White>(EndgameProbe&);
template std::int32_t RookBishopVsRook<Black>(EndgameProbe&);
template std::int32_t QueenVsRook<White>(EndgameProbe&);
template std::int32_t QueenVsRook<Black>(EndgameProbe&);

}  // namespace dravon
