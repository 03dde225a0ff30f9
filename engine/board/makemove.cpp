#include "engine/board/makemove.h"

#include <bit>
#include <cstring>

#include "engine/board/attacks.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"
#include "engine/platform/assert.h"

namespace dravon {

std::atomic<std::uint64_t> SearchKeySalt{0};

namespace {

// Pawns and kings also feed the pawn key.
constexpr std::uint32_t PawnKeyMask(int code) {
  return (code == WhitePawn || code == BlackPawn || code == WhiteKing || code == BlackKing) ? 0xFFFFFFFFu
                                                                                            : 0u;
}

inline void FlipMan(PlyRecord& r, int code, Square s) {
  const Bitboard bit = SquareBit[s];
  r.men[code] ^= bit;
  r.men[code & 1] ^= bit;
  r.men[AllMen] ^= bit;
  r.key ^= PieceKey[code][s];
  r.pawnKey ^= static_cast<std::uint32_t>(PieceKey[code][s]) & PawnKeyMask(code);
}

// Attackers of k by `by`, sliders through k's sight (the king not included).
inline Bitboard CheckersOf(const PlyRecord& r, Square k, int by) {
  const Bitboard queens = r.men[WhiteQueen + by];
  return (PawnAttackers[by][k] & r.men[WhitePawn + by]) | (KnightAttacks[k] & r.men[WhiteKnight + by]) |
         (RookRays[k] & r.sight[k] & (r.men[WhiteRook + by] | queens)) |
         (BishopRays[k] & r.sight[k] & (r.men[WhiteBishop + by] | queens));
}

// Checked builds: every man is in one colour's set, each colour's set is
// its men's, and the material signature counts them.
[[maybe_unused]] bool SetsAgree(const PlyRecord& r) {
  Bitboard colours[2] = {0, 0};
  for (int code = WhitePawn; code <= BlackKing; ++code) colours[code & 1] |= r.men[code];
  return colours[White] == r.men[WhiteMen] && colours[Black] == r.men[BlackMen] &&
         (r.men[WhiteMen] & r.men[BlackMen]) == 0 && (r.men[WhiteMen] | r.men[BlackMen]) == r.men[AllMen] &&
         std::popcount(r.men[AllMen]) == r.materialSignature.menCount();
}

// Checked builds: the child's incremental state (men, kings, material and
// phase, sight, check, keys, castling rights) equals a rebuild from its
// board, and its running score is off a rebuild by what the parent's was
// (negated): the root's score is set by the search, not by a rebuild.
[[maybe_unused]] bool MatchesRebuild(const PlyRecord& parent, const PlyRecord& child) {
  PlyRecord fresh;
  std::memcpy(&fresh, &child, sizeof fresh);
  RebuildMen(fresh);
  FindKings(fresh);
  ComputeMaterial(fresh);
  ComputeSight(fresh);
  ComputeCheckSquare(fresh);
  const std::int32_t parentOffset = parent.incrementalScore - (MaterialBalance(parent) - TempoHalf);
  const std::int32_t childOffset = child.incrementalScore - (MaterialBalance(child) - TempoHalf);
  return std::memcmp(child.men, fresh.men, sizeof fresh.men) == 0 &&
         child.kingSquare[0] == fresh.kingSquare[0] && child.kingSquare[1] == fresh.kingSquare[1] &&
         child.materialSignature.low == fresh.materialSignature.low &&
         child.materialSignature.high == fresh.materialSignature.high &&
         (child.flags & EndgamePhase) == (fresh.flags & EndgamePhase) &&
         std::memcmp(child.sight, fresh.sight, sizeof fresh.sight) == 0 &&
         child.checkSquare == fresh.checkSquare &&
         child.key == (ComputeKey(child) ^ SearchKeySalt.load(std::memory_order_relaxed)) &&
         child.pawnKey == ComputePawnKey(child) && (child.flags & 0x0F) == SanitizeCastling(fresh) &&
         childOffset == -parentOffset;
}

}  // namespace

namespace {

// `seen` is r.sight[x], which a caller may read from a record it has copied.
inline void UpdateSightSeen(PlyRecord& r, Square x, Bitboard seen) {
  // On each line through x, the squares that see x on one side now see what x
  // sees on the other side (or stop seeing it). The rule is its own inverse.
  for (int d = 0; d < 8; d += 2) {
    const Bitboard one = Ray[d][x] & seen;
    const Bitboard other = Ray[d + 1][x] & seen;
    if (!one || !other) continue;
    for (Bitboard b = one; b;) r.sight[PopLowest(b)] ^= other;
    for (Bitboard b = other; b;) r.sight[PopLowest(b)] ^= one;
  }
}

}  // namespace

void UpdateSight(PlyRecord& r, Square x) { UpdateSightSeen(r, x, r.sight[x]); }

void ToggleMan(PlyRecord& r, int code, Square s, std::int32_t& score) {
  FlipMan(r, code, s);
  score += PieceSquareTable[code][s];
  UpdateSight(r, s);
}

std::int32_t MaterialBalance(const PlyRecord& r) {
  std::int32_t balance = 0;
  for (Square s = 0; s < 64; ++s) {
    const int code = r.board[s];
    if (code == Empty) continue;
    const std::int32_t value = PieceValue[code] + PieceSquareTable[code][s];
    balance += ColourOf(code) == r.sideToMove ? -value : value;
  }
  return balance;
}

void MakeMove(const PlyRecord& parent, PlyRecord& child, Move m) {
  const PlyRecord& P = parent;
  PlyRecord& C = child;
  const Square f = MoveFrom(m);
  const Square t = MoveTo(m);
  const int mover = P.sideToMove;
  const int enemy = mover ^ 1;

  // 1. Header. A man arriving on a rook's home square clears that right as surely as one leaving it.
  C.flags = P.flags & CastleMask[f] & CastleMask[t];
  C.sideToMove = static_cast<std::uint8_t>(enemy);
  C.nodeFlags = 0;
  C.checkSquare = NotInCheck;
  C.kingSquare[0] = P.kingSquare[0];
  C.kingSquare[1] = P.kingSquare[1];
  C.lastMove = m;

  // 2. Counters; an extension bit of the parent cancels the depth drop. The
  // halfmove clock stops at 255 rather than wrapping to 0, which would take
  // back a fifty-move draw deep in a long line.
  C.plyIndex = P.plyIndex + 1;
  C.pliesSinceEval = P.pliesSinceEval + 1;
  C.halfmoveClock = P.halfmoveClock + (P.halfmoveClock < 255);
  const int ext = P.nodeFlags & ExtensionBits;
  const bool onLastTarget = t == MoveTo(P.lastMove);
  const bool extend = ext == ExtensionBits || (ext == ExtendRecapture && onLastTarget) ||
                      (ext == ExtendOthers && !onLastTarget);
  C.remainingDepth = static_cast<std::int8_t>(P.remainingDepth - (extend ? 0 : 1));
  C.threadRecord = P.threadRecord;
  C.threadIndex = P.threadIndex;

  // 3. One block copy of board, men, list end, split point and sight.
  std::memcpy(reinterpret_cast<char*>(&C) + CopyBlockBegin,
              reinterpret_cast<const char*>(&P) + CopyBlockBegin, CopyBlockEnd - CopyBlockBegin);
  C.key = P.key;
  C.pawnKey = P.pawnKey;
  MaterialSignature sig = P.materialSignature;

  // 4. Lift the mover off f. Bytes of the block are read from the parent, which
  // the copy has not just written.
  const int p = P.board[f];
  C.board[f] = Empty;
  FlipMan(C, p, f);
  UpdateSightSeen(C, f, P.sight[f]);
  std::int32_t s = -(P.incrementalScore + PieceSquareTable[p][f]) - 2 * TempoHalf;

  // 5. A pawn reaching the last rank promotes; type byte 0 means a queen.
  int placed = p;
  if (KindOf(p) == WhitePawn) {
    C.halfmoveClock = 0;
    if (RankOf[t] == 0 || RankOf[t] == 7) {
      C.lastMove |= TypePromoQueen << 16;
      placed = p + 8 - 2 * static_cast<int>((MoveType(C.lastMove) >> 5) & 3);
      s += PromoValueDelta[placed];
      sig.low = FieldAdd(sig.low, PromoMaterialDeltaLow[placed], SignatureLowTops);
      sig.high = FieldAdd(sig.high, PromoMaterialDeltaHigh[placed], SignatureHighTops);
      if (sig.phase() >= EndgamePhaseLimit) C.flags &= ~EndgamePhase;
    }
  }

  // 6. Put the (new) man on t.
  int captured = P.board[t];
  C.board[t] = static_cast<std::uint8_t>(placed);
  FlipMan(C, placed, t);
  s += PieceSquareTable[placed][t];
  if (placed == WhitePawn + mover && (P.flags & EndgamePhase) &&
      !(PassedMask[mover][t] & C.men[WhitePawn + enemy])) {
    C.lastMove |= std::uint32_t{PassedPushBit} << 16;
    C.pliesSinceEval = 32;
  }
  if (KindOf(placed) == WhiteKing) C.kingSquare[mover] = static_cast<std::uint8_t>(t);

  // 7.-8. The capture square, or the special moves onto an empty square.
  Square x = t;
  if (captured == Empty) {
    UpdateSight(C, t);
    switch (MoveType(m)) {
      case TypeDoubleStep:
        // Neighbours on the same rank; the file shifts fall off the board at the edges.
        if (((SquareBit[t] << 8) | (SquareBit[t] >> 8)) & C.men[WhitePawn + enemy]) C.flags |= EpPossible;
        break;
      case TypeEnPassant:
        x = MoveTo(P.lastMove);
        captured = P.board[x];
        C.board[x] = Empty;
        UpdateSight(C, x);
        break;
      case TypeCastling: {
        const int rook = WhiteRook + mover;
        const Square from = t > f ? t + 8 : t - 16;
        const Square to = t > f ? t - 8 : t + 8;
        C.board[from] = Empty;
        s = -s;
        ToggleMan(C, rook, from, s);
        s = -s;
        C.board[to] = static_cast<std::uint8_t>(rook);
        ToggleMan(C, rook, to, s);
        break;
      }
      default:
        break;
    }
  }

  // 9. Take the captured man off x.
  if (captured != Empty) {
    C.halfmoveClock = 0;
    sig.low = FieldSub(sig.low, MaterialLow[captured], SignatureLowTops);
    sig.high = FieldSub(sig.high, MaterialHigh[captured], SignatureHighTops);
    if (sig.phase() < EndgamePhaseLimit) C.flags |= EndgamePhase;
    FlipMan(C, captured, x);
    s += PieceValue[captured] + PieceSquareTable[captured][x];
    if (ManClass[placed] == ManClass[captured]) C.nodeFlags |= ExtendRecapture;
  }

  // 10. Score, material and the full key into the thread's history.
  C.incrementalScore = s;
  C.materialSignature = sig;
  DRAVON_ASSERT_MSG(C.plyIndex < KeyHistorySize - KeyHistoryRoot,
                    "the key's slot lies within the key history");
  *C.threadRecord->historyAt(C.plyIndex) = FullKey(C);

  // 11. Is the side now to move in check?
  const Bitboard checkers = CheckersOf(C, C.kingSquare[enemy], mover);
  if (checkers)
    C.checkSquare =
        (checkers & (checkers - 1)) ? DoubleCheck : static_cast<std::uint8_t>(LowestSquare(checkers));
  // The rebuild costs a Debug search ten times its time, so it runs at one
  // position in 16, chosen by key (the same ones on every run): copy-make
  // carries a fault into every position below, where the sample meets it.
  DRAVON_ASSERT_MSG(SetsAgree(C), "the colour sets partition the men and agree with the material count");
  DRAVON_ASSERT_MSG((C.key & 15) != 0 || MatchesRebuild(P, C), "make-move's derived state equals a rebuild");
}

}  // namespace dravon
