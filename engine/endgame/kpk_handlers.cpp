#include "engine/endgame/kpk_handlers.h"

#include "engine/board/tables.h"
#include "engine/endgame/exits.h"
#include "engine/endgame/kpk.h"
#include "engine/eval/pawn_geometry.h"
#include "engine/eval/pawn_sets.h"

namespace dravon {

namespace {

// Three men as the tables index them: a white pawn on files a-d moving up the board.
struct TableView {
  Square pawn;
  Square strongKing;  // the king of the pawn's side
  Square weakKing;
};

constexpr Square MirrorFile(Square s) { return s ^ 0x38; }

// The men seen by Us (ranks mirrored for Black), then files e-h mirrored to d-a.
template <Colour Us>
TableView ViewFor(Square pawn, Square strongKing, Square weakKing) {
  TableView v{RelativeSquare<Us>(pawn), RelativeSquare<Us>(strongKing), RelativeSquare<Us>(weakKing)};
  if (FileOfSquare(v.pawn) >= 4) v = {MirrorFile(v.pawn), MirrorFile(v.strongKing), MirrorFile(v.weakKing)};
  return v;
}

bool Member(Bitboard set, Square s) { return (set >> s) & 1; }

// Squares the weak king may step to: not next to the strong king, not attacked by the pawn, not
// on `blocked`. A step onto the pawn itself stays in the set: it takes the pawn when the strong
// king does not guard it.
Bitboard WeakKingSteps(const TableView& v, Bitboard blocked) {
  const Bitboard strongKing = KingAttacks[v.strongKing] | SquareBit[v.strongKing];
  return KingAttacks[v.weakKing] & ~strongKing & ~PawnAttacks<White>(SquareBit[v.pawn]) & ~blocked;
}

}  // namespace

template <Colour Us>
std::int32_t KingPawnKing(EndgameProbe& probe) {
  const PlyRecord& r = *probe.record;
  const Bitboard pawns = PawnsOf<Us>(r);
  if (PopCount(pawns) != 1 || PawnsOf<Opponent(Us)>(r) != 0) return 0;
  const TableView v = ViewFor<Us>(LowestSquare(pawns), r.kingSquare[Us], r.kingSquare[Opponent(Us)]);
  const std::int32_t win = KingPawnWinValue(RankOfSquare(v.pawn));

  bool won;
  if (r.sideToMove == Us) {
    won = Member(KingPawnSet(KpkTable, v.pawn, v.weakKing), v.strongKing);
  } else {
    // The defender moves: won only when every legal step leaves a won position. Taking the
    // pawn reads as not won (the table holds no king on the pawn's square); no step at all is
    // stalemate.
    Bitboard steps = WeakKingSteps(v, 0);
    won = steps != 0;
    while (won && steps) won = Member(KingPawnSet(KpkTable, v.pawn, PopLowest(steps)), v.strongKing);
  }
  return FinishExit(probe, ForWhite<Us>(won ? win : 0));
}

template std::int32_t KingPawnKing<White>(EndgameProbe&);
template std::int32_t KingPawnKing<Black>(EndgameProbe&);

namespace {

// The attacker owns the lower pawn and is not to move.
template <Colour Attacker>
std::int32_t BlockedPawns(EndgameProbe& probe, Square attackerPawn) {
  constexpr Colour Defender = Opponent(Attacker);
  const PlyRecord& r = *probe.record;
  const TableView v = ViewFor<Attacker>(attackerPawn, r.kingSquare[Attacker], r.kingSquare[Defender]);

  // 1. The attacker wins with the defender to move.
  if (Member(KingPawnSet(KpkpTable, v.pawn, v.strongKing), v.weakKing)) {
    return FinishExit(probe, ForWhite<Attacker>(BlockedPawnsWinValue));
  }
  // 2. A defender step after which its own pawn is the lower one and wins with the attacker to
  // move. Ranks mirrored, the defender's pawn (in front of the attacker's) comes below.
  const Square defenderPawn = v.pawn + 1;
  // A step onto the attacker's unguarded pawn takes it: the table gives that square the
  // meaning of the capture.
  Bitboard steps = WeakKingSteps(v, SquareBit[defenderPawn]);
  while (steps) {
    const Square step = PopLowest(steps);
    if (Member(KingPawnSet(KpkpTable, defenderPawn ^ 7, step ^ 7), v.strongKing ^ 7)) {
      return FinishExit(probe, ForWhite<Attacker>(-BlockedPawnsWinValue));
    }
  }
  // 3. Neither side wins.
  return FinishExit(probe, 0);
}

}  // namespace

std::int32_t KingPawnKingPawn(EndgameProbe& probe) {
  const PlyRecord& r = *probe.record;
  const Bitboard white = PawnsOf<White>(r);
  const Bitboard black = PawnsOf<Black>(r);
  if (PopCount(white) != 1 || black != (white << 1)) return 0;
  // The side to move defends: the table is read for the side that just moved.
  return r.sideToMove == White ? BlockedPawns<Black>(probe, LowestSquare(black))
                               : BlockedPawns<White>(probe, LowestSquare(white));
}

}  // namespace dravon
