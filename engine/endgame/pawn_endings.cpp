#include "engine/endgame/pawn_endings.h"

#include <cstdlib>

#include "engine/board/tables.h"
#include "engine/endgame/exits.h"
#include "engine/endgame/kpk.h"
#include "engine/endgame/kpk_handlers.h"
#include "engine/endgame/minor_endings_squares.h"
#include "engine/endgame/pawn_endings_territory.h"
#include "engine/eval/pawn_geometry.h"
#include "engine/eval/pawn_sets.h"

namespace dravon {

template <Colour Us>
bool IsCornerFortress(const PlyRecord& r) {
  constexpr Colour Other = Opponent(Us);
  if (PopCount(PawnsOf<Us>(r)) != 2 || PopCount(PawnsOf<Other>(r)) != 1) return false;
  const auto ourPawn = static_cast<std::uint8_t>(WhitePawn + static_cast<int>(Us));
  const auto theirPawn = static_cast<std::uint8_t>(WhitePawn + static_cast<int>(Other));
  const Square ourKing = RelativeSquare<Us>(r.kingSquare[Us]);
  const Square theirKing = RelativeSquare<Us>(r.kingSquare[Other]);
  // The queen's wing as named, then the king's wing with the files mirrored.
  for (const int wing : {0, 0x38}) {
    const auto at = [wing](int file, int rank) { return MakeSquare(file, rank) ^ wing; };
    const auto holds = [&](int file, int rank, std::uint8_t code) {
      return r.board[RelativeSquare<Us>(at(file, rank))] == code;
    };
    if (!holds(0, 4, ourPawn) || !holds(1, 5, ourPawn) || !holds(0, 5, theirPawn)) continue;
    const bool cornered =
        theirKing == at(0, 6) || theirKing == at(0, 7) || theirKing == at(1, 6) || theirKing == at(1, 7);
    const bool breaksIn = ourKing == at(2, 6) || ourKing == at(2, 7);
    return cornered && !breaksIn;
  }
  return false;
}

template bool IsCornerFortress<White>(const PlyRecord&);
template bool IsCornerFortress<Black>(const PlyRecord&);

namespace {

struct PawnEndingSets {
  std::array<Bitboard, 2> pawnAttacks;
  std::array<Bitboard, 2> paths;  // the free squares ahead of the pawns, not their own
  Bitboard passed;
  KingTerritorySets kings;
  KingReachSets reach;
  std::array<int, 2> pathCount;
};

struct Race {
  int value = 0;
  int check = 0;
};

// Free path squares; a file whose path holds both the third and the fourth rank counts once
// more, for the double step.
template <Colour Us>
int PathCount(Bitboard paths) {
  const Bitboard third = paths & RelativeRankSet<Us>(2);
  const Bitboard fourth = paths & RelativeRankSet<Us>(3);
  return PopCount(paths) + PopCount(third & Down<Us>(fourth));
}

constexpr bool Member(Bitboard set, Square s) { return (set >> s) & 1; }

// The relative rank of a square as Us counts it.
template <Colour Us>
constexpr int RankFor(Square s) {
  return RelativeRank<Us>(RankOfSquare(s));
}

// Protected passers make it harder for the other side to be ahead; the byte saturates at 0.
template <Colour Side>
void LowerScale(EndgameProbe& probe, int by) {
  std::uint8_t& scale = ScaleAhead<Side>(probe);
  scale = static_cast<std::uint8_t>(scale > by ? scale - by : 0);
}

// Us's pawns file by file, h to a, the most advanced pawn of each file: 8-point steps from Us's
// side, and Us's best pawn race.
template <Colour Us>
int PawnFiles(EndgameProbe& probe, const PawnEndingSets& s, Race& race) {
  constexpr Colour Other = Opponent(Us);
  const PlyRecord& r = *probe.record;
  const bool usToMove = r.sideToMove == Us;
  const int tempo = usToMove ? 0 : 1;  // a move the other side makes first
  const Square ourKing = r.kingSquare[Us];
  const Square theirKing = r.kingSquare[Other];
  const Bitboard pawns = PawnsOf<Us>(r);
  int score = 0;

  for (int file = 7; file >= 0; --file) {
    const Bitboard onFile = pawns & FileMask(file);
    if (onFile == 0) continue;
    const Square p = Us == White ? HighestSquare(onFile) : LowestSquare(onFile);
    const Bitboard pawn = SquareBit[p];
    const int rank = RankFor<Us>(p);
    const Square queening = MakeSquare(file, RelativeRank<Us>(7));
    score += 14;

    if (!(s.passed & pawn)) {
      if (Member(s.kings.territory[Other], p) && !(s.pawnAttacks[Us] & pawn)) {
        score += 2 * KingDistance[p][theirKing] - 16;
      } else if (s.paths[Us] & FileMask(file) & RelativeRankSet<Us>(7)) {
        const Square sixth = MakeSquare(file, RelativeRank<Us>(5));
        score += 8 + 2 * KingDistance[theirKing][sixth] - KingDistance[ourKing][sixth];
      }
      continue;
    }

    score += 12;
    const int distance = PromotionDistance[rank];
    int n, certain;
    if (!Member(s.reach.reach[Other][distance + tempo], queening)) {
      // The other king cannot catch it, unless Us's own king stands in its way for good.
      n = distance;
      if (FileOfSquare(ourKing) == file && RankFor<Us>(ourKing) > rank) {
        ++n;
        if (!(s.kings.territory[Us] & AdjacentFilesSet(file))) {
          if (rank == 6 && s.pathCount[Us] < s.pathCount[Other]) score -= 256;
          continue;
        }
      }
      certain = 1;
    } else {
      const Bitboard front = Up<Us>(pawn);
      if (s.pawnAttacks[Us] & (pawn | front)) {
        // a. A protected passer.
        score += 12;
        LowerScale<Other>(probe, 16);
      } else if (Member(s.kings.territory[Other], p)) {
        // b. The other king is on it.
        const int d = KingDistance[p][theirKing];
        if (d == tempo || !(s.kings.region[Us] & front)) {
          score += 2 * d - 30 - PassedValue[RelativeSquare<Us>(p)];
          continue;
        }
      }
      // c. The other king holds the path.
      if (s.kings.territory[Other] & FrontSpan<Us>(pawn)) continue;
      // d. A race the other king may just lose.
      const Square belowQueening = MakeSquare(file, RelativeRank<Us>(6));
      const int late =
          usToMove && (KingDistance[ourKing][queening] > KingDistance[theirKing][queening] ||
                       KingDistance[ourKing][belowQueening] > KingDistance[theirKing][belowQueening]);
      const int beside = std::abs(FileOfSquare(theirKing) - file) == 1 && RankFor<Us>(theirKing) > rank;
      n = distance + late - beside;
      certain = 1 - beside;
    }
    // The race step.
    const int value = 50 - 2 * n + (usToMove ? 1 : 0);
    const int check = certain == 1 && (Relation[theirKing][queening] & (RelDiagonal | RelOrthogonal)) ? 1 : 0;
    if (value + check > race.value) race = {value, check};
  }
  return score;
}

// A pawn on one wing with a free run to queen on the other.
template <Colour Us>
int WingBonus(const PlyRecord& r, const PawnEndingSets& s) {
  constexpr Bitboard QueenWing = FileMask(0) | FileMask(1);
  constexpr Bitboard KingWing = FileMask(6) | FileMask(7);
  const Bitboard pawns = PawnsOf<Us>(r);
  const Bitboard queening = s.paths[Us] & RelativeRankSet<Us>(7);
  const int runs =
      ((pawns & QueenWing) && (queening & KingWing)) + ((pawns & KingWing) && (queening & QueenWing));
  return 32 * runs;
}

// Us has only rook pawns on one file, and the other side none.
template <Colour Us>
bool RookPawnsOnly(const PlyRecord& r) {
  const Bitboard pawns = PawnsOf<Us>(r);
  return pawns != 0 && PawnsOf<Opponent(Us)>(r) == 0 &&
         ((pawns & ~FileMask(0)) == 0 || (pawns & ~FileMask(7)) == 0);
}

// Us's rook pawns on one file, the other side none: whether the front pawn alone wins by the
// king-and-pawn table. A pawn behind it that can step lends us a spare move, so with us to move
// either side's move counts; with them to move every step of their king is read from the table.
template <Colour Us>
bool FrontRookPawnWins(const PlyRecord& r) {
  constexpr Colour Other = Opponent(Us);
  const Bitboard pawns = PawnsOf<Us>(r);
  const Square front = Us == White ? HighestSquare(pawns) : LowestSquare(pawns);
  const Square pawn = RelativeSquare<Us>(front);
  const Square ourKing = RelativeSquare<Us>(r.kingSquare[Us]),
               theirKing = RelativeSquare<Us>(r.kingSquare[Other]);
  const Bitboard ours = RelativeSet<Us>(pawns);
  const auto theirMoveWins = [&](Square king) {
    Bitboard steps = KingAttacks[king] & ~KingAttacks[ourKing] & ~PawnAttacks<White>(ours);
    const bool moves = steps != 0;
    while (steps) {
      if (!KpkWhiteWins(pawn, ourKing, PopLowest(steps))) return false;
    }
    return moves;
  };
  if (r.sideToMove == Other) return theirMoveWins(theirKing);
  if (KpkWhiteWins(pawn, ourKing, theirKing)) return true;
  const Bitboard men = ours | SquareBit[ourKing] | SquareBit[theirKing];
  return (ours & ~SquareBit[pawn] & ~(men >> 1)) != 0 && theirMoveWins(theirKing);
}

}  // namespace

std::int32_t PawnEndingEvaluation(EndgameProbe& probe, PawnEndingTerms* terms) {
  const PlyRecord& r = *probe.record;
  EvalScratch& scratch = *probe.scratch;

  // 1. The pawn sets, the paths without the pawns' own squares, and where the kings can go.
  ComputePawnAttackSets(r, scratch);
  ComputePawnPaths(r, scratch);
  PawnEndingSets s;
  s.pawnAttacks = {scratch.whitePawnAttacks, scratch.blackPawnAttacks};
  s.paths = {scratch.whitePawnPaths & ~PawnsOf<White>(r), scratch.blackPawnPaths & ~PawnsOf<Black>(r)};
  s.passed = scratch.passedPawns;
  s.kings = KingTerritories(r, scratch.whitePawnAttacks, scratch.blackPawnAttacks);
  s.reach = KingReach(r);

  // 2. Room to move.
  s.pathCount = {PathCount<White>(s.paths[White]), PathCount<Black>(s.paths[Black])};
  int sum = s.pathCount[White] - s.pathCount[Black];

  // 3-4. The files.
  std::array<Race, 2> race{};
  const int fileScore = PawnFiles<White>(probe, s, race[White]) - PawnFiles<Black>(probe, s, race[Black]);
  sum += fileScore;

  // 5. Races: a run two tempi ahead counts in full, one tempo ahead only when it queens with check.
  const int lead = race[White].value - race[Black].value;
  if (lead > 1) {
    sum += 4 * race[White].value;
  } else if (lead == 1) {
    sum += 8 + (race[White].check ? 4 * race[White].value : 0);
  } else if (lead < -1) {
    sum -= 4 * race[Black].value;
  } else if (lead == -1) {
    sum -= 8 + (race[Black].check ? 4 * race[Black].value : 0);
  } else if (race[White].value == 0 && race[Black].value == 0) {
    sum += WingBonus<White>(r, s) - WingBonus<Black>(r, s);
  }

  if (terms) {
    *terms = {s.pathCount,
              {race[White].value, race[Black].value},
              {race[White].check, race[Black].check},
              fileScore,
              sum};
  }

  // 6. Rook pawns against the bare king that reaches the corner.
  // The king-reach sets let a rook pawn on its sixth rank bar nothing, though its next step may
  // take the king's way in: the table for the front pawn has the last word.
  if ((RookPawnsOnly<White>(r) && race[White].value == 0 && !FrontRookPawnWins<White>(r)) ||
      (RookPawnsOnly<Black>(r) && race[Black].value == 0 && !FrontRookPawnWins<Black>(r))) {
    return DrawExit(probe);
  }
  return 8 * sum;
}

std::int32_t PawnEndingHandler(EndgameProbe& probe) {
  const PlyRecord& r = *probe.record;
  const Bitboard white = PawnsOf<White>(r);
  const Bitboard black = PawnsOf<Black>(r);
  const int whiteCount = PopCount(white);
  const int blackCount = PopCount(black);
  // Only men off the pawn ranks: nothing this knows about.
  if (whiteCount + blackCount == 0) return 0;
  if (whiteCount == 1 && blackCount == 0) return KingPawnKing<White>(probe);
  if (whiteCount == 0 && blackCount == 1) return KingPawnKing<Black>(probe);
  if (whiteCount == 1 && blackCount == 1 && black == white << 1) return KingPawnKingPawn(probe);
  if (IsCornerFortress<White>(r) || IsCornerFortress<Black>(r)) return DrawExit(probe);
  return PawnEndingEvaluation(probe);
}

}  // namespace dravon
