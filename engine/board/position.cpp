// SetPosition and the derived-state operations that rebuild a record from its board.
#include "engine/board/position.h"

#include <cstring>

#include "engine/board/attacks.h"
#include "engine/board/game.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"

namespace dravon {

namespace {

constexpr std::uint8_t R = WhiteRook, N = WhiteKnight, B = WhiteBishop, Q = WhiteQueen, K = WhiteKing,
                       P = WhitePawn;
constexpr std::uint8_t r = BlackRook, n = BlackKnight, b = BlackBishop, q = BlackQueen, k = BlackKing,
                       p = BlackPawn;

// True when an en-passant byte names a square a pawn of the side not to move
// has just passed over: the pawn stands beyond it, the square and its origin are empty.
bool EnPassantPlausible(const std::uint8_t* board, int side, int e) {
  if (e < 0 || e > 63) return false;
  if (side == White)
    return RankOf[e] == 5 && board[e - 1] == BlackPawn && board[e] == Empty && board[e + 1] == Empty;
  return RankOf[e] == 2 && board[e + 1] == WhitePawn && board[e] == Empty && board[e - 1] == Empty;
}

}  // namespace

// Files a..h, each from rank 1 to rank 8.
const PositionRecord StartPosition = {
    {
        R, P, 0, 0, 0, 0, p, r,  //
        N, P, 0, 0, 0, 0, p, n,  //
        B, P, 0, 0, 0, 0, p, b,  //
        Q, P, 0, 0, 0, 0, p, q,  //
        K, P, 0, 0, 0, 0, p, k,  //
        B, P, 0, 0, 0, 0, p, b,  //
        N, P, 0, 0, 0, 0, p, n,  //
        R, P, 0, 0, 0, 0, p, r,  //
    },
    White,
    0,
    0x0F,
};

std::uint64_t FullKey(const PlyRecord& rec) {
  return rec.key ^ (static_cast<std::uint64_t>(CastleEpKey[rec.flags & 31]) << 32);
}

void SetPosition(const PositionRecord& record) {
  PlyRecord& root = *MainRoot();
  PlyRecord& below = MainPlyStack[0];
  SearchThread& thread = ThreadRecordTable[0];
  std::memset(&root, 0, sizeof(root));

  // 1. Board; a byte that is no man's code reads as empty so no table is indexed out of range.
  for (Square s = 0; s < 64; ++s) {
    const std::uint8_t code = record.board[s];
    root.board[s] = (code >= WhitePawn && code <= BlackKing) ? code : std::uint8_t{Empty};
  }
  // 2. and 4. Rights and side; only bit 0 of the side byte counts.
  root.flags = record.castling & 0x0F;
  root.sideToMove = record.sideToMove & 1;
  below.sideToMove = root.sideToMove ^ 1;

  // 3. En passant, only for a square some pawn can really have passed over.
  const int e = record.epSquare;
  if (EnPassantPlausible(root.board, root.sideToMove, e)) {
    root.lastMove = root.sideToMove == White ? EncodeMove(e + 1, e - 1, TypeDoubleStep)
                                             : EncodeMove(e - 1, e + 1, TypeDoubleStep);
    root.flags |= EpPossible;
  }

  // 5. and 6. Derived state and keys; sight, pawn key and check square are
  // cheap, so the root never holds stale ones.
  const std::uint8_t rights = RebuildDerivedState(root);
  below.flags = (below.flags & ~0x0F) | rights;
  // No move led here: the evaluation's "was the last move a capture" test
  // compares with the record below, so it must hold the same material.
  below.materialSignature = root.materialSignature;
  root.threadRecord = &thread;
  root.threadIndex = 0;
  root.moveListEnd = thread.moveBuffer;
  below.moveListEnd = thread.moveBuffer;
  *thread.historyAt(0) = FullKey(root);

  // 7. A new game.
  GameMoveCount = 0;
  root.halfmoveClock = 0;
}

std::uint8_t RebuildDerivedState(PlyRecord& rec) {
  RebuildMen(rec);
  FindKings(rec);
  ComputeMaterial(rec);
  const std::uint8_t rights = SanitizeCastling(rec);
  rec.key = ComputeKey(rec);
  rec.pawnKey = ComputePawnKey(rec);
  ComputeSight(rec);
  ComputeCheckSquare(rec);
  return rights;
}

void RebuildMen(PlyRecord& rec) {
  std::memset(rec.men, 0, sizeof(rec.men));
  for (Square s = 0; s < 64; ++s) rec.men[rec.board[s]] |= Bitboard{1} << s;
  rec.men[WhiteMen] = rec.men[BlackMen] = 0;
  for (int code = WhitePawn; code <= BlackKing; ++code) rec.men[code & 1] |= rec.men[code];
  rec.men[AllMen] = rec.men[WhiteMen] | rec.men[BlackMen];
}

void FindKings(PlyRecord& rec) {
  // A missing king leaves square 0: defined, if meaningless.
  rec.kingSquare[0] = rec.kingSquare[1] = 0;
  for (Square s = 63; s >= 0; --s) {
    if (rec.board[s] == WhiteKing) rec.kingSquare[0] = static_cast<std::uint8_t>(s);
    if (rec.board[s] == BlackKing) rec.kingSquare[1] = static_cast<std::uint8_t>(s);
  }
}

void ComputeMaterial(PlyRecord& rec) {
  MaterialSignature sig{0, 0};
  for (Square s = 0; s < 64; ++s) {
    const int code = rec.board[s];
    sig.low = FieldAdd(sig.low, MaterialLow[code], SignatureLowTops);
    sig.high = FieldAdd(sig.high, MaterialHigh[code], SignatureHighTops);
  }
  rec.materialSignature = sig;
  rec.flags &= ~EndgamePhase;
  if (sig.phase() < EndgamePhaseLimit) rec.flags |= EndgamePhase;
}

std::uint8_t SanitizeCastling(PlyRecord& rec) {
  std::uint8_t rights = rec.flags & 0x0F;
  const std::uint8_t* bd = rec.board;
  if (bd[0] != WhiteRook) rights &= ~CastleWhiteQueen;
  if (bd[56] != WhiteRook) rights &= ~CastleWhiteKing;
  if (bd[32] != WhiteKing) rights &= ~(CastleWhiteKing | CastleWhiteQueen);
  if (bd[7] != BlackRook) rights &= ~CastleBlackQueen;
  if (bd[63] != BlackRook) rights &= ~CastleBlackKing;
  if (bd[39] != BlackKing) rights &= ~(CastleBlackKing | CastleBlackQueen);
  rec.flags = (rec.flags & ~0x0F) | rights;
  return rights;
}

std::uint64_t ComputeKey(const PlyRecord& rec) {
  std::uint64_t key = 0;
  for (Square s = 0; s < 64; ++s) key ^= PieceKey[rec.board[s]][s];
  return key;
}

std::uint32_t ComputePawnKey(const PlyRecord& rec) {
  std::uint32_t key = 0;
  for (Square s = 0; s < 64; ++s) {
    const int code = rec.board[s];
    if (code == WhitePawn || code == BlackPawn || code == WhiteKing || code == BlackKing)
      key ^= static_cast<std::uint32_t>(PieceKey[code][s]);
  }
  return key;
}

void ComputeSight(PlyRecord& rec) {
  Bitboard occupied = 0;
  for (Square s = 0; s < 64; ++s)
    if (rec.board[s] != Empty) occupied |= Bitboard{1} << s;
  for (Square s = 0; s < 64; ++s) {
    Bitboard seen = 0;
    for (int d = 0; d < 8; ++d) {
      for (Square t = s; (EdgeFlags[t] & DirEdgeMask[d]) == 0;) {
        t += StepDir[d];
        seen |= Bitboard{1} << t;
        if (occupied & (Bitboard{1} << t)) break;
      }
    }
    rec.sight[s] = seen;
  }
}

}  // namespace dravon
