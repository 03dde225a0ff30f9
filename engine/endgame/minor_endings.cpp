#include "engine/endgame/minor_endings.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/tables.h"
#include "engine/endgame/exits.h"
#include "engine/endgame/formulas.h"
#include "engine/endgame/kpk.h"
#include "engine/endgame/minor_endings_squares.h"
#include "engine/endgame/minor_endings_stalemate.h"
#include "engine/endgame/minor_endings_tables.h"
#include "engine/endgame/pawn_endings_territory.h"
#include "engine/endgame/wrong_bishop.h"
#include "engine/eval/pawn_geometry.h"
#include "engine/eval/pawn_sets.h"

namespace dravon {

namespace {

constexpr Square A6 = SquareAt("a6"), A7 = SquareAt("a7"), A8 = SquareAt("a8");
constexpr Square B6 = SquareAt("b6"), G6 = SquareAt("g6"), H7 = SquareAt("h7"), H8 = SquareAt("h8");

constexpr Bitboard FilesAtoD = 0x00000000FFFFFFFF;
constexpr Bitboard FilesEtoH = ~FilesAtoD;
constexpr Bitboard RookAndKnightFiles = FileMask(0) | FileMask(1) | FileMask(6) | FileMask(7);

// Moves a pawn needs to queen by rank index, the double step counted.
constexpr int QueeningDistance[8] = {0, 5, 5, 4, 3, 2, 1, 0};

// Their passed pawn that queens while our bishop and pawn cannot stop it: the
// material balance gives way to this, from their side.
constexpr std::int32_t RunnerWins = 480;

// The position as Us sees it: Us plays up the board, as White does.
struct SideView {
  Bitboard ours;    // Us's pawns
  Bitboard theirs;  // the other side's pawns
  Square ourKing;
  Square theirKing;
  int themToMove;  // 1 when the other side is to move

  // The same view turned over from file to file, for the king-side twins of
  // the queen-side patterns.
  SideView FileTurned() const {
    return {FileMirrored(ours), FileMirrored(theirs), ourKing ^ 56, theirKing ^ 56, themToMove};
  }
};

template <Colour Us>
SideView ViewOf(const EndgameProbe& p) {
  const PlyRecord& r = *p.record;
  return {RelativeSet<Us>(PawnsOf<Us>(r)), RelativeSet<Us>(PawnsOf<Opponent(Us)>(r)), RelativeKing<Us, Us>(p),
          RelativeKing<Us, Opponent(Us)>(p), r.sideToMove == Us ? 0 : 1};
}

bool On(Square s, Bitboard set) { return (Bit(s) & set) != 0; }

// --- Knight ---

// Our a7 pawn with their king kept near a8 (the king-side twin is turned
// over by the caller). Returns whether the position is a draw; `decided`
// says that no later pattern may apply.
bool KnightCornerDraw(const SideView& v, Square knight, bool& decided) {
  if (!On(A7, v.ours)) return false;
  if (v.ourKing == A8) {
    // Our king is shut in while theirs walks between c7 and c8; the knight
    // must take the opposition for it, and only one colour parity lets it.
    decided = true;
    return On(v.theirKing, Squares("c7 c8")) && (v.ours == Bit(A7) || v.ours == Squares("a6 a7")) &&
           (v.themToMove ^ IsDarkSquare(v.theirKing) ^ IsDarkSquare(knight)) == 0;
  }
  // Their king in the corner holds the lone pawn; but with us to move a
  // knight check on a8 may mate at once (Kb6 Ne6 Pa7 v Ka8: Nc7), so only
  // their move is a sure draw. A king on b8 is in check from the pawn and may
  // have to leave the corner (Ka6 Nc8 v Kb8 mates), and a second pawn gives
  // the knight's side the tempo it lacks.
  return v.ours == Bit(A7) && On(v.theirKing, Squares("a8 b7")) && v.themToMove;
}

// --- Bishop ---

// With us to move, their king on the bishop's colour and every other square
// next to it ours: a bishop check may mate.
bool BishopCheckMayMate(const SideView& v, bool darkBishop) {
  const Bitboard escapes =
      KingAttacks[v.theirKing] & ~v.theirs & ~KingAttacks[v.ourKing] & ~PawnAttacks<White>(v.ours);
  return !v.themToMove && escapes == 0 && IsDarkSquare(v.theirKing) == darkBishop;
}

// A blocked rook or knight pawn, all pawns on its file. Returns false as well
// when a pawn of theirs below the blocked one sends the position on.
bool BlockedFileDraw(const SideView& v, bool darkBishop) {
  const Bitboard all = v.ours | v.theirs;
  for (const BlockedFilePattern& row : BlockedFilePatterns) {
    const Square ours = MakeSquare(row.file, 5), theirs = ours + 1;
    if (!On(ours, v.ours) || !On(theirs, v.theirs) || (all & ~FileMask(row.file)) != 0) continue;
    if (v.theirs & BelowOnFile(ours)) return false;
    // A second pawn of ours on a knight file gives the spare moves that win
    // the zugzwang when the bishop can attack their pawn.
    if (v.ours != Bit(ours) && (row.file == 1 || row.file == 6) && IsDarkSquare(theirs) == darkBishop)
      return false;
    if (BishopCheckMayMate(v, darkBishop)) return false;
    if (row.darkBishop == darkBishop && On(v.theirKing, row.defendingKing) &&
        !On(v.ourKing, row.avoidedByKing))
      return true;
  }
  return false;
}

enum class ChainVerdict { NoFit, Fortress, TryRookPawn };

// Our a6 and c6 against their a7 and c7 with a light bishop: the b- and
// d-files decide whether the bishop can ever break in.
ChainVerdict DoubleChain(const SideView& v, Square bishop) {
  const Bitboard all = v.ours | v.theirs;
  if (!IsLightSquare(bishop) || !On(v.theirKing, Squares("a8 b8 c8 d8 e7 e8")) ||
      On(v.ourKing, Squares("a7-d8")) || (all & FilesEtoH) != 0 ||
      (v.ours & Squares("a6 c6")) != Squares("a6 c6") || (v.theirs & Squares("a7 c7")) != Squares("a7 c7"))
    return ChainVerdict::NoFit;
  if ((all & Squares("b2-b7 d2-d7")) == 0) return ChainVerdict::Fortress;
  if (all & Squares("a2-a5 b7 c2-c5 d7")) return ChainVerdict::TryRookPawn;
  const bool b6 = On(SquareAt("b6"), v.theirs), d6 = On(SquareAt("d6"), v.theirs);
  if (b6 && d6) return ChainVerdict::Fortress;
  if (b6 != d6 && (all & (b6 ? Squares("b2-b5") : Squares("d2-d5"))) == 0) return ChainVerdict::Fortress;
  return ChainVerdict::TryRookPawn;
}

// Our blocked a6 pawn, their a7, a light bishop: hard to win, not a draw.
bool SingleBlockedRookPawn(const SideView& v, Square bishop) {
  return IsLightSquare(bishop) && ((v.ours | v.theirs) & FilesEtoH) == 0 &&
         (v.ours & ~(FileMask(0) | Squares("b7"))) == 0 && On(A6, v.ours) && v.theirs == Bit(A7) &&
         On(v.theirKing, Squares("a8 b8 c7 c8")) && !On(v.ourKing, Squares("a8 b8")) &&
         !BishopCheckMayMate(v, false);
}

bool ChainFortressFits(const SideView& v, bool darkBishop) {
  const Bitboard all = v.ours | v.theirs;
  int table;
  if (darkBishop && (all & FilesEtoH) == 0) {
    table = 0;
  } else if (!darkBishop && (all & FilesAtoD) == 0) {
    table = 1;
  } else {
    return false;
  }
  for (const ChainFortress& e : ChainFortresses[table]) {
    const Bitboard blockers = e.theirPawns >> 1;  // ours, directly below each of theirs
    if (v.theirs == e.theirPawns && (v.ours & blockers) == blockers &&
        (v.ours & ~blockers & ~e.extraOurs) == 0 && On(v.theirKing, e.defendingKing) &&
        !On(v.ourKing, e.avoidedByKing))
      return true;
  }
  return false;
}

// Whether our bishop, in one move, reaches a square from which it sees one of `targets`, the
// `occupied` squares blocking its way and its view.
bool BishopCoversInOneMove(const SideView& v, Square bishop, Bitboard occupied, Bitboard targets) {
  for (Bitboard to = (BishopRays[bishop] & ~(v.ours | Bit(v.ourKing))) | Bit(bishop); to;) {
    const Square from = PopLowest(to);
    if (Between[bishop][from] & occupied) continue;
    for (Bitboard t = targets & BishopRays[from]; t;) {
      const Square target = PopLowest(t);
      if ((Between[from][target] & occupied) == 0) return true;
    }
  }
  return false;
}

// Their passed pawn that our king cannot catch (the rule of the square) and
// our bishop does not stop: nothing of ours stands on its path or covers a
// square of it, and our bishop cannot, in one move, see a square of it left
// once the pawn has made the step it may make before the bishop moves. The
// corner no longer saves them then.
// When their king first takes our unguarded bishop, that move is their
// tempo and only our king and pawns are left to stop the runner. A runner no
// faster than our front pawn, `ourMovesToQueen` from queening, is left to the
// corner race.
bool TheirPawnRuns(const SideView& v, Bitboard theirPassed, Square bishop, Bitboard bishopAttacks,
                   int ourMovesToQueen) {
  const Bitboard bishopColour = IsDarkSquare(bishop) ? DarkSquares : ~DarkSquares;
  const bool bishopFalls = v.themToMove && On(bishop, KingAttacks[v.theirKing]) &&
                           !On(bishop, KingAttacks[v.ourKing] | PawnAttacks<White>(v.ours));
  const int tempo = bishopFalls ? 0 : v.themToMove;
  for (Bitboard b = theirPassed; b;) {
    const Square p = PopLowest(b);
    const Square queening = MakeSquare(FileOfSquare(p), 0);
    const int moves = QueeningDistance[7 - RankOfSquare(p)];
    if (KingDistance[v.ourKing][queening] <= moves + 1 - tempo) continue;
    const Bitboard path = BelowOnFile(p);
    if (bishopFalls) {
      if ((path & (v.ours | Bit(v.ourKing))) == 0) return true;
      continue;
    }
    if (path & (v.ours | Bit(bishop) | Bit(v.ourKing) | bishopAttacks)) continue;
    if (ourMovesToQueen <= moves - v.themToMove) continue;           // ours is no slower: the race decides
    if (!v.themToMove && On(p, bishopAttacks)) continue;             // we take it first
    const Bitboard late = v.themToMove ? path & ~Bit(p - 1) : path;  // p - 1: the square in front
    const Bitboard occupied =
        (v.ours | v.theirs | Bit(v.ourKing) | Bit(v.theirKing)) ^ (v.themToMove ? Bit(p) | Bit(p - 1) : 0);
    if (!BishopCoversInOneMove(v, bishop, occupied, late & bishopColour)) return true;
  }
  return false;
}

// Whether their king can stand in the corner box before our front pawn,
// `moves` away from queening, gets there, and before our king can stand next
// to the square it steps on: around our pawns, the squares they attack, our
// bishop's diagonals and their own pawns. We may also spend our first move on
// the bishop, covering the box square of its colour on the knight file (b8,
// g8), and our second on the pawn, whose next step takes the squares it then
// attacks: that gives their king one more step, and our king, a move behind,
// is not counted. Or, our king standing guard where it is, the bishop's move
// (when the box square is not covered yet) is followed by the pawn's steps up
// to a square where the pawn stops. Their king must get in every way.
bool KingReachesCornerInTime(const SideView& v, Bitboard box, Square bishop, int moves) {
  const Bitboard barred = v.ours | PawnAttacks<White>(v.ours) | BishopRays[bishop] | v.theirs;
  const Square front = HighestSquare(v.ours);
  const Bitboard men = v.ours | v.theirs | Bit(bishop) | Bit(v.ourKing) | Bit(v.theirKing);
  const Bitboard bishopSquare =
      box & (FileMask(1) | FileMask(6)) & (IsDarkSquare(bishop) ? DarkSquares : ~DarkSquares) & ~barred;
  const int bishopMoves = bishopSquare ? 1 : 0;

  // Only the kings move.
  Bitboard reach = Bit(v.theirKing);
  Bitboard guarded = 0;  // next to a square our king can stand on by now
  if (!v.themToMove) guarded = KingSpread(Bit(v.ourKing));
  bool inTime = false;
  for (int step = 0; step <= moves - 1 + v.themToMove && !inTime; ++step) {
    inTime = (reach & box & ~barred & ~guarded) != 0;
    reach = KingSpread(reach) & ~barred;
    // Our move comes before their next one.
    guarded = KingSpread(guarded ? guarded : Bit(v.ourKing));
  }
  if (!inTime) return false;

  // The bishop's move, then one step of the pawn, which takes the squares it then attacks. A lone
  // pawn no longer bars those it attacked, and their king may take it where our bishop and king do
  // not guard it; a pawn behind it steps up and bars them again, and outlives its capture.
  const Bitboard others = v.ours & ~Bit(front);
  const bool stepsOn = RankOfSquare(front) < 6 && !On(front + 1, men);
  const Bitboard stayed = others | PawnAttacks<White>(others) | BishopRays[bishop] | v.theirs |
                          (others ? PawnAttacks<White>(Bit(front)) : 0);
  const bool alone = stepsOn && others == 0 && !On(front + 1, BishopRays[bishop] | KingAttacks[v.ourKing]);
  const auto pawnSquare = [&](int ourMoves) { return stepsOn && ourMoves >= 2 ? front + 1 : front; };
  const auto takes = [&](int ourMoves) { return alone && ourMoves >= 2 ? Bit(front + 1) : Bitboard{0}; };
  const auto barredAfterStep = [&](int ourMoves) {
    const Square pawn = pawnSquare(ourMoves);
    return ((stayed | Bit(pawn) | PawnAttacks<White>(Bit(pawn))) & ~takes(ourMoves)) |
           (ourMoves >= 1 ? bishopSquare : 0);
  };
  reach = Bit(v.theirKing);
  bool gets = false;
  for (int step = 0; step <= moves + v.themToMove && !gets; ++step) {
    const int ours = step - v.themToMove;
    gets = (reach & (box | takes(ours)) & ~barredAfterStep(ours)) != 0;
    reach = KingSpread(reach) & ~barredAfterStep(ours + 1);
  }
  if (!gets) return false;

  // The same with the pawn's steps up to a square where it stops, our king standing
  // guard. The front pawn bars the squares it attacks from where it stands; their king may take
  // it where nothing of ours guards it.
  const Bitboard fixed = others | PawnAttacks<White>(others) | BishopRays[bishop] | v.theirs |
                         KingAttacks[v.ourKing] | Bit(v.ourKing);
  int steps = 0;
  while (RankOfSquare(front + steps) < 6 && !On(front + steps + 1, men)) ++steps;
  for (int stop = 0; stop <= steps; ++stop) {
    const auto pawnAfter = [&](int ourMoves) { return front + std::clamp(ourMoves - bishopMoves, 0, stop); };
    const auto barredAfter = [&](int ourMoves) {
      return fixed | (ourMoves >= 1 ? bishopSquare : 0) | PawnAttacks<White>(Bit(pawnAfter(ourMoves)));
    };
    // A pawn that stops leaves their king all the time it needs: go on until its reach is whole.
    // Taking the front pawn counts as getting in.
    reach = Bit(v.theirKing);
    gets = false;
    for (int step = 0; step <= (stop == steps ? moves + v.themToMove : 16) && !gets; ++step) {
      const int ours = step - v.themToMove;
      gets = (reach & (box | Bit(pawnAfter(ours))) & ~barredAfter(ours)) != 0;
      reach = KingSpread(reach) & ~barredAfter(ours + 1);
    }
    if (!gets) return false;
  }
  return true;
}

// Their pawn has taken our bishop and our king takes it back on `bishop`: whether our one pawn
// then wins against their king, which moves next, by the king-and-pawn table.
bool KingTakesBackAndWins(const SideView& v, Square bishop) {
  const Square pawn = LowestSquare(v.ours);
  const Bitboard barred = KingAttacks[bishop] | PawnAttacks<White>(v.ours);
  bool moves = false;
  for (Bitboard steps = KingAttacks[v.theirKing] & ~barred & ~Bit(bishop); steps;) {
    const Square to = PopLowest(steps);
    if (to == pawn || !KpkWhiteWins(pawn, bishop, to)) return false;
    moves = true;
  }
  return moves;  // no move is stalemate
}

// Our rook pawns and the wrong bishop against the bare king: exact for one or two pawns, by the
// tables. With more, a pawn behind the front two lends spare moves and outlives a capture, so we
// count as winning when the tables win for the front two pawns, or the front one or the next one
// alone, with either side to move.
bool WrongBishopWinsOurMove(const SideView& v, Square bishop) {
  const Square front = HighestSquare(v.ours);
  if (PopCount(v.ours) == 1) return WrongBishopWins(front, bishop, v.ourKing, v.theirKing, true);
  const Square next = HighestSquare(v.ours & ~Bit(front));
  if (PopCount(v.ours) == 2) return WrongBishopPairWins(next, front, bishop, v.ourKing, v.theirKing, true);
  for (const bool ourMove : {true, false}) {
    if (WrongBishopPairWins(next, front, bishop, v.ourKing, v.theirKing, ourMove)) return true;
    for (const Square pawn : {front, next}) {
      if (WrongBishopWins(pawn, bishop, v.ourKing, v.theirKing, ourMove)) return true;
    }
  }
  return false;
}

// Whether our men guard `s` against their king, which stands elsewhere and does not block.
bool GuardedFromTheirKing(const SideView& v, Square bishop, Square s) {
  if ((KingAttacks[v.ourKing] | PawnAttacks<White>(v.ours)) & Bit(s)) return true;
  const Bitboard blockers = v.ours | Bit(v.ourKing);
  return (BishopRays[bishop] & Bit(s)) != 0 && (Between[bishop][s] & blockers) == 0;
}

// With them to move: the tables for one or two pawns; with more, each of their king's steps is answered as
// above.
bool WrongBishopWinsWithPawns(const SideView& v, Square bishop) {
  if (!v.themToMove) return WrongBishopWinsOurMove(v, bishop);
  const Square front = HighestSquare(v.ours);
  if (PopCount(v.ours) == 1) return WrongBishopWins(front, bishop, v.ourKing, v.theirKing, false);
  if (PopCount(v.ours) == 2)
    return WrongBishopPairWins(LowestSquare(v.ours), front, bishop, v.ourKing, v.theirKing, false);
  bool moves = false;
  for (Bitboard steps = KingAttacks[v.theirKing]; steps;) {
    const Square to = PopLowest(steps);
    if (GuardedFromTheirKing(v, bishop, to)) continue;
    moves = true;
    if (to == bishop) return false;  // rook pawns without the bishop: assume the corner holds
    SideView after = v;
    after.theirKing = to;
    after.ours &= ~Bit(to);
    if (after.ours == 0 || !WrongBishopWinsOurMove(after, bishop)) return false;
  }
  return moves || GuardedFromTheirKing(v, bishop, v.theirKing);
}

// Defending pawns that our rook pawns and bishop beat as if they were not there, by the tables: no
// passed pawn of theirs outruns our king (the rule of the square), and with them to move, a spare
// pawn move of theirs, which hands the move back to us, does not help them either.
bool WinsDespiteTheirPawns(const SideView& v, Square bishop, Bitboard theirPassed) {
  if (v.theirs == 0) return false;
  for (Bitboard b = theirPassed; b;) {
    const Square p = PopLowest(b);
    const int moves = QueeningDistance[7 - RankOfSquare(p)];
    if (KingDistance[v.ourKing][MakeSquare(FileOfSquare(p), 0)] > moves + 1 - v.themToMove) return false;
  }
  const SideView bare{v.ours, 0, v.ourKing, v.theirKing, v.themToMove};
  if (!WrongBishopWinsWithPawns(bare, bishop)) return false;
  const Bitboard men = v.ours | v.theirs | Bit(bishop) | Bit(v.ourKing) | Bit(v.theirKing);
  const bool theirPawnSteps = ((v.theirs >> 1) & ~men) != 0;  // down the board, one square
  return !v.themToMove || !theirPawnSteps ||
         WrongBishopWinsWithPawns({v.ours, 0, v.ourKing, v.theirKing, 0}, bishop);
}

}  // namespace

template <Colour Us>
std::int32_t KnightPawnsHandler(EndgameProbe& probe) {
  const SideView v = ViewOf<Us>(probe);
  const Square knight = RelativeSquareOf<Us, Us>(probe, WhiteKnight);
  const std::int32_t start = ForWhite<Us>(KnightEndingStart);

  // 1. Their pawn blocks our rook pawn on the sixth and their king sits in
  // front: the knight can neither take it nor drive the king away.
  if (v.theirs) {
    const bool drawn = (v.ours == Bit(A6) && v.theirs == Bit(A7) && On(v.theirKing, Squares("a8 b8"))) ||
                       (v.ours == Squares("h6") && v.theirs == Bit(H7) && On(v.theirKing, Squares("g8 h8")));
    return drawn ? DrawExit(probe) : start;
  }
  // 2. A rook pawn on the seventh, queen side and then king side.
  bool decided = false;
  if (KnightCornerDraw(v, knight, decided)) return DrawExit(probe);
  if (decided) return start;
  if (KnightCornerDraw(v.FileTurned(), knight ^ 56, decided)) return DrawExit(probe);
  return start;
}

template <Colour Us>
std::int32_t BishopPawnsHandler(EndgameProbe& probe) {
  const SideView v = ViewOf<Us>(probe);
  const Square bishop = RelativeSquareOf<Us, Us>(probe, WhiteBishop);
  const bool dark = IsDarkSquare(bishop);
  const Bitboard all = v.ours | v.theirs;
  const std::int32_t start = ForWhite<Us>(BishopEndingStart);

  // 1. Our bishop stuck on a7 in front of our b6 pawn (or the king-side twin), unless our king,
  // next to the pawn's front square with us to move, mates or frees it.
  const bool kingHelps = !v.themToMove && KingDistance[v.ourKing][v.ours == Bit(B6) ? B6 + 1 : G6 + 1] <= 1;
  if (v.theirs == 0 && PopCount(v.ours) == 1 && !kingHelps &&
      ((v.ours == Bit(B6) && bishop == A7 && On(v.theirKing, Squares("a8 b7"))) ||
       (v.ours == Bit(G6) && bishop == H7 && On(v.theirKing, Squares("h8 g7")))))
    return DrawExit(probe);

  // 2. A blocked rook or knight pawn.
  if ((all & ~RookAndKnightFiles) == 0 && BlockedFileDraw(v, dark)) return DrawExit(probe);

  // 3. Two blocked chains on one wing; rule T: held unless their pawns have
  // got through to our second or third rank.
  for (const bool turned : {false, true}) {
    const SideView w = turned ? v.FileTurned() : v;
    if (DoubleChain(w, turned ? bishop ^ 56 : bishop) != ChainVerdict::Fortress) continue;
    if ((v.theirs & (RankMaskOf(1) | RankMaskOf(2))) == 0) return DrawExit(probe);
    return ForWhite<Us>((v.theirs & RankMaskOf(1)) ? -640 - 256 : -640);
  }

  // 4. A single blocked rook pawn.
  if (SingleBlockedRookPawn(v, bishop) || SingleBlockedRookPawn(v.FileTurned(), bishop ^ 56)) {
    ScaleAhead<Us>(probe) = 16;
    return start;
  }

  // 5. Their pawn chain on the colour our bishop cannot reach.
  if (ChainFortressFits(v, dark)) {
    ScaleAhead<Us>(probe) = 16;
    return start;
  }

  // 6. Rook pawns with the bishop that does not control the queening corner.
  Square corner = -1;
  if (v.ours && (v.ours & ~FileMask(0)) == 0 && dark) corner = A8;
  if (v.ours && (v.ours & ~FileMask(7)) == 0 && !dark) corner = H8;
  if (corner >= 0) {
    const Bitboard cornerBox = corner == A8 ? Squares("a7 a8 b7 b8") : Squares("g7 g8 h7 h8");
    if (v.theirs == 0) {
      // One or two pawns are settled by the tables; with more, the race below still finds wins
      // the tables for one or two of them do not.
      if (WrongBishopWinsWithPawns(v, bishop)) return start;
      if (On(v.theirKing, cornerBox)) return DrawExit(probe);
      if (PopCount(v.ours) <= 2)
        return DrawExit(probe,
                        ForWhite<Us>(2 * KingDistance[v.theirKing][corner] + 7 - RankOfSquare(v.theirKing)));
    }
    // The corner race: can their king reach the corner before our pawn queens?
    const Square front = HighestSquare(v.ours);
    const int n = QueeningDistance[RankOfSquare(front)];
    const int d = KingDistance[v.theirKing][corner];
    const int s = v.themToMove;
    ComputePassedPawnsOnly(*probe.record, *probe.scratch);
    const bool passed = (RelativeSet<Us>(probe.scratch->passedPawns) & v.ours) != 0;
    bool drawnCorner;
    if (passed) {
      if (n < d - s) return start;  // the pawn runs through
      const Bitboard theirPassed = RelativeSet<Us>(probe.scratch->passedPawns) & v.theirs;
      const Square ourBishop = LowestSquare(probe.record->men[int{WhiteBishop} + Us]);
      const Bitboard bishopAttacks = RelativeSet<Us>(BishopRays[ourBishop] & probe.record->sight[ourBishop]);
      // Their pawn takes our bishop: not the race below. With one pawn each and our king to
      // take back, the pawn ending left, them to move, is read from the table.
      if (v.themToMove && On(bishop, PawnAttacks<Black>(v.theirs))) {
        if (PopCount(v.ours) != 1 || PopCount(v.theirs) != 1 || !On(bishop, KingAttacks[v.ourKing]))
          return start;
        return KingTakesBackAndWins(v, bishop)
                   ? start
                   : DrawExit(probe, ForWhite<Us>(2 * d + 7 - RankOfSquare(v.theirKing)));
      }
      // Their runner queens first: their queen against our bishop.
      if (TheirPawnRuns(v, theirPassed, bishop, bishopAttacks, n))
        return -probe.unscaledWhite + ForWhite<Us>(-RunnerWins);
      // Our rook pawn takes one of theirs: the race is a different one.
      if (!v.themToMove && (PawnAttacks<White>(v.ours) & v.theirs)) return start;
      if (!KingReachesCornerInTime(v, cornerBox, bishop, n)) return start;
      // Then: does their king get to the corner before ours, kept off our
      // bishop's diagonals?
      const PlyRecord& r = *probe.record;
      const Bitboard whitePawns = PawnsOf<White>(r), blackPawns = PawnsOf<Black>(r);
      Bitboard barredForBlack = (whitePawns >> 7) | (whitePawns << 9);
      Bitboard barredForWhite = (blackPawns >> 9) | (blackPawns << 7);
      (Us == White ? barredForBlack : barredForWhite) |= BishopRays[RelativeSquare<Us>(bishop)];
      const KingTerritorySets territories = KingTerritories(r, barredForBlack, barredForWhite);
      drawnCorner = (territories.territory[Opponent(Us)] & Bit(RelativeSquare<Us>(corner))) != 0;
    } else {
      // Their one pawn on our rook file's fourth rank: their king reaches the
      // corner before ours has taken the pawn and queened.
      const Bitboard lever = v.theirs & FileMask(FileOfSquare(corner)) & RankMaskOf(3);
      // Our king nearer the corner keeps theirs out while it goes for the pawn.
      drawnCorner = PopCount(v.theirs) == 1 && lever != 0 &&
                    d - s < n - 1 + KingDistance[v.ourKing][LowestSquare(lever)] &&
                    d - s <= KingDistance[v.ourKing][corner];
    }
    if (!drawnCorner) return start;
    // Their king gets to the corner, but the tables may still say the pawns win without their pawns.
    if (passed && WinsDespiteTheirPawns(v, bishop, RelativeSet<Us>(probe.scratch->passedPawns) & v.theirs))
      return start;
    const int theirCount = PopCount(v.theirs);
    if (theirCount <= 1) return DrawExit(probe, ForWhite<Us>(2 * d + 7 - RankOfSquare(v.theirKing)));
    ScaleAhead<Us>(probe) = 16;
    return theirCount == 2 ? ForWhite<Us>(-416) : start;
  }

  // 7. Their king walled in by its own blocked pawns.
  if (v.themToMove && StalemateTest(*probe.record, Opponent(Us))) return FinishExit(probe, 0);
  return start;
}

namespace {

// The sight-limited attacks of Side's single bishop, seen by Us.
template <Colour Us, Colour Side>
Bitboard RelativeBishopAttacks(const EndgameProbe& p) {
  const Square s = LowestSquare(p.record->men[int{WhiteBishop} + Side]);
  return RelativeSet<Us>(BishopRays[s] & p.record->sight[s]);
}

// Us to move takes their bishop and keeps what is left. Unguarded, or guarded by their king
// where our king or pawn guards too, it is simply won; otherwise guarded by their king alone,
// our bishop trades it, and the king-and-pawn table, us to move, says whether the pawn left wins. A lone rook
// pawn left with the wrong bishop must win by the table, and each pawn must be safe from their king, which
// moves next: guarded by our bishop from its new square, nearer our king, too far for their king to reach
// before our bishop or one step of the pawn guards it (three steps), or two steps away with its next square
// free and guarded.
template <Colour Us>
bool TheirBishopHangs(const EndgameProbe& probe) {
  constexpr Colour Them = Opponent(Us);
  const PlyRecord& r = *probe.record;
  const Square theirs = LowestSquare(r.men[int{WhiteBishop} + Them]);
  if (r.sideToMove != Us) return false;
  const Bitboard takers = AttackersOf(r, theirs, Us);
  const Bitboard pawns = PawnsOf<Us>(r);
  const Square ourBishop = LowestSquare(r.men[int{WhiteBishop} + Us]);
  const bool byBishop = (takers & Bit(ourBishop)) != 0;
  const Bitboard defenders = AttackersOf(r, theirs, Them);
  const bool free = defenders == 0;
  if (takers == 0) return false;
  if (takers & pawns) {
    if (free) return true;
    if (!byBishop) return false;
  }
  if (!free) {
    if (!byBishop || defenders != Bit(r.kingSquare[Them]) || PopCount(pawns) != 1) return false;
    if (!On(theirs, KingAttacks[r.kingSquare[Us]] | PawnAttacks<Us>(pawns)))
      return KpkWhiteWins(RelativeSquare<Us>(LowestSquare(pawns)), RelativeSquare<Us>(r.kingSquare[Us]),
                          RelativeSquare<Us>(theirs));
  }
  const Square kingAfter = byBishop ? r.kingSquare[Us] : theirs;
  const Square bishopAfter = byBishop ? theirs : ourBishop;
  const Square pawn = RelativeSquare<Us>(LowestSquare(pawns));
  if (PopCount(pawns) == 1 && (FileOfSquare(pawn) == 0 || FileOfSquare(pawn) == 7) &&
      IsDarkSquare(RelativeSquare<Us>(ourBishop)) == (FileOfSquare(pawn) == 0) &&
      !WrongBishopWins(pawn, RelativeSquare<Us>(bishopAfter), RelativeSquare<Us>(kingAfter),
                       RelativeSquare<Us>(r.kingSquare[Them]), false))
    return false;
  const Bitboard occupied = (r.men[AllMen] & ~Bit(byBishop ? ourBishop : r.kingSquare[Us])) | Bit(theirs);
  const auto guarded = [&](Square s) {
    return (BishopRays[bishopAfter] & Bit(s)) && !(Between[bishopAfter][s] & occupied);
  };
  // Nor when their king takes our bishop next.
  if (On(bishopAfter, KingAttacks[r.kingSquare[Them]]) &&
      !On(bishopAfter, KingAttacks[kingAfter] | PawnAttacks<Us>(pawns)))
    return false;
  for (Bitboard b = pawns; b;) {
    const Square p = PopLowest(b);
    const int reach = KingDistance[r.kingSquare[Them]][p];
    if (guarded(p) || KingDistance[kingAfter][p] <= reach || reach >= 3) continue;
    const Square step = Us == White ? p + 1 : p - 1;
    if (reach == 2 && !On(step, occupied) && guarded(step)) continue;
    return false;
  }
  return true;
}

// Us's single pawn p with their king on its file in front of it, on the
// colour our bishop never reaches: the king cannot be driven off, unless
// their bishop is lost at once.
template <Colour Us>
bool KingBlocksOnOtherColour(const EndgameProbe& probe) {
  const Bitboard pawn = RelativeSet<Us>(PawnsOf<Us>(*probe.record));
  if (pawn == 0 || TheirBishopHangs<Us>(probe)) return false;
  const Square king = RelativeKing<Us, Opponent(Us)>(probe);
  const Square bishop = RelativeSquareOf<Us, Us>(probe, WhiteBishop);
  return On(king, AboveOnFile(LowestSquare(pawn))) && IsLightSquare(king) != IsLightSquare(bishop);
}

// With opposite bishops, Us's single pawn is stopped when their king stands
// on its path or covers a square of it that we do not, or their bishop
// attacks one: the bishop can always be given for the pawn. Not a bishop we
// attack and their king does not guard, when we are to move or their king is
// in check: it is lost before it can (a6 v Bb7 with Bf4 checking Ke3).
template <Colour Us>
bool DefenderControlsPath(const EndgameProbe& probe) {
  const PlyRecord& r = *probe.record;
  const Bitboard pawn = RelativeSet<Us>(PawnsOf<Us>(r));
  if (pawn == 0) return false;
  const Bitboard path = AboveOnFile(LowestSquare(pawn));
  const Square theirKing = RelativeKing<Us, Opponent(Us)>(probe);
  const Bitboard ourCover = KingAttacks[RelativeKing<Us, Us>(probe)] | RelativeBishopAttacks<Us, Us>(probe);
  const Bitboard theirBishop = Bit(RelativeSquareOf<Us, Opponent(Us)>(probe, WhiteBishop));
  const Bitboard ourAttacks = ourCover | PawnAttacks<White>(pawn);
  const bool bishopHangs = (theirBishop & ourAttacks & ~KingAttacks[theirKing]) != 0 &&
                           (r.sideToMove == Us || On(theirKing, ourAttacks));
  // Once the bishop is gone the king alone near the path does not hold it either.
  if (bishopHangs) return false;
  const Bitboard bishopCover = RelativeBishopAttacks<Us, Opponent(Us)>(probe);
  return (path & (Bit(theirKing) | (KingAttacks[theirKing] & ~ourCover) | bishopCover)) != 0;
}

// Only Us has pawns: all but one on the rook file whose corner our bishop
// does not control, their king at that corner, and their bishop, not lost at
// once, on the path of the last pawn.
template <Colour Us>
bool WrongCornerHeld(const EndgameProbe& probe) {
  if (TheirBishopHangs<Us>(probe)) return false;
  const SideView v = ViewOf<Us>(probe);
  const Square bishop = RelativeSquareOf<Us, Us>(probe, WhiteBishop);
  const Bitboard theirAttacks = RelativeBishopAttacks<Us, Opponent(Us)>(probe);
  for (const bool turned : {false, true}) {
    const SideView w = turned ? v.FileTurned() : v;
    const Square b = turned ? bishop ^ 56 : bishop;
    const Bitboard attacks = turned ? FileMirrored(theirAttacks) : theirAttacks;
    const Bitboard rest = w.ours & ~FileMask(0);
    if (PopCount(rest) != 1 || (w.ours & FileMask(0)) == 0 || (w.ours & FileMask(1)) != 0 ||
        !IsDarkSquare(b) || !On(w.theirKing, Bit(A8) | KingAttacks[A8]))
      continue;
    if (AboveOnFile(LowestSquare(rest)) & attacks) return true;
  }
  return false;
}

}  // namespace

std::int32_t BishopVsBishopHandler(EndgameProbe& probe) {
  const PlyRecord& r = *probe.record;
  const int whitePawns = PopCount(PawnsOf<White>(r)), blackPawns = PopCount(PawnsOf<Black>(r));
  // 1. A single pawn with the other king in front of it on the safe colour.
  if (whitePawns + blackPawns == 1 &&
      (KingBlocksOnOtherColour<White>(probe) || KingBlocksOnOtherColour<Black>(probe)))
    return DrawExit(probe);

  // 2. Bishops of one colour: the material balance says it all.
  const Square whiteBishop = LowestSquare(r.men[WhiteBishop]);
  const Square blackBishop = LowestSquare(r.men[BlackBishop]);
  if (IsLightSquare(whiteBishop) == IsLightSquare(blackBishop)) return 0;

  // Opposite colours. A single pawn is drawn once the defence stands on its
  // path; one that is about to run past both (Kc1 Bh2 Pb7 v Kf6 Bh5: b8=Q)
  // only halves the scales.
  if (whitePawns + blackPawns == 1 &&
      (whitePawns ? DefenderControlsPath<White>(probe) : DefenderControlsPath<Black>(probe)))
    return DrawExit(probe);
  // Not when the side to move wins a bishop outright.
  if (!TheirBishopHangs<White>(probe) && !TheirBishopHangs<Black>(probe)) {
    probe.scratch->scaleWhiteAhead >>= 1;
    probe.scratch->scaleBlackAhead >>= 1;
  }

  std::int32_t result = 0;
  if (whitePawns != blackPawns) {
    // Pawns on the colour of the extra pawn's own bishop count against it.
    std::int32_t step = whitePawns > blackPawns ? 32 : -32;
    if (IsDarkSquare(whiteBishop)) step = -step;
    for (int file = 0; file < 8; ++file) {
      const Bitboard white = PawnsOf<White>(r) & FileMask(file);
      const Bitboard black = PawnsOf<Black>(r) & FileMask(file);
      if (white & DarkSquares) result += step;
      if (white & ~DarkSquares) result -= step;
      if (black & DarkSquares) result -= step;
      if (black & ~DarkSquares) result += step;
    }
  }
  if ((whitePawns == 0 && WrongCornerHeld<Black>(probe)) ||
      (blackPawns == 0 && WrongCornerHeld<White>(probe)))
    return DrawExit(probe);
  return result;
}

template <Colour Us>
std::int32_t TwoBishopsHandler(EndgameProbe& probe) {
  const PlyRecord& r = *probe.record;
  const Bitboard bishops = r.men[int{WhiteBishop} + Us];
  const Square first = LowestSquare(bishops), second = HighestSquare(bishops);
  const bool noPawns = (PawnsOf<White>(r) | PawnsOf<Black>(r)) == 0;
  if (IsLightSquare(first) != IsLightSquare(second)) {
    if (!noPawns) return 0;
    // The mate: their king to the edge, our men to the centre.
    const std::int32_t v = -CentreTable[r.kingSquare[Opponent(Us)]] + CentreTable[first] +
                           CentreTable[second] + CentreTable[r.kingSquare[Us]];
    return FinishExit(probe, ForWhite<Us>(8 * v + 1664));
  }
  // Both on one colour (a promotion): no mate, and the pawns decide.
  if (noPawns) return DeadDrawExit(probe);
  std::int32_t v = -640;
  if (PawnsOf<Us>(r) == 0) {
    v -= 384;
    ScaleAhead<Us>(probe) = 32;
  }
  return ForWhite<Us>(v);
}

template std::int32_t KnightPawnsHandler<White>(EndgameProbe&);
template std::int32_t KnightPawnsHandler<Black>(EndgameProbe&);
template std::int32_t BishopPawnsHandler<White>(EndgameProbe&);
template std::int32_t BishopPawnsHandler<Black>(EndgameProbe&);
template std::int32_t TwoBishopsHandler<White>(EndgameProbe&);
template std::int32_t TwoBishopsHandler<Black>(EndgameProbe&);

}  // namespace dravon
