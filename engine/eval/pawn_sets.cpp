#include "engine/eval/pawn_sets.h"

#include "engine/eval/pawn_geometry.h"

namespace dravon {

namespace {

// Front pawn of each file: the one with no pawn of its colour in front of it.
template <Colour Us>
Bitboard FrontPawnsOf(Bitboard pawns) {
  return pawns & ~RearSpan<Us>(pawns);
}

// Each pawn's square plus every square it can step to without entering a
// square that an enemy pawn holds or attacks (six steps reach the last rank).
template <Colour Us>
Bitboard PawnPathsFor(Bitboard ours, Bitboard theirs, Bitboard theirAttacks) {
  const Bitboard allowed = ~theirs & ~theirAttacks;
  Bitboard step = ours;
  Bitboard path = ours;
  for (int i = 0; i < 6; ++i) {
    step = Up<Us>(step) & allowed;
    path |= step;
  }
  return path;
}

// Front pawns whose file's path reaches the promotion rank.
template <Colour Us>
Bitboard PassedFromPaths(Bitboard front, Bitboard paths) {
  return front & FileSpread(paths & RelativeRankSet<Us>(7));
}

// One pass of the safe-advance fill: squares the front pawns reach when the
// enemy pawn control of a square is weighed against the support `fill` gives.
template <Colour Us>
Bitboard SafeAdvancePass(Bitboard front, Bitboard fill, Bitboard theirs, Bitboard theirAttacks,
                         Bitboard theirDoubleAttacks) {
  const Bitboard attacked = PawnAttacks<Us>(fill);
  const Bitboard supported = (attacked & ~theirDoubleAttacks) | PawnDoubleAttacks<Us>(fill);
  Bitboard allowed = ~theirs & ~(theirAttacks & ~supported);
  const Bitboard contested = theirAttacks & attacked;
  Bitboard x = front;
  Bitboard result = x;
  for (int i = 0; i < 4; ++i) {
    x = Up<Us>(x) & allowed;
    // Past one contested square a file gets no further support.
    allowed &= ~(theirAttacks & FileSpread(x & contested));
    result |= x;
  }
  return result | (Up<Us>(x) & allowed);
}

template <Colour Us>
void PathsFor(const PlyRecord& r, EvalScratch& s) {
  constexpr Colour Them = Opponent(Us);
  const Bitboard ours = PawnsOf<Us>(r);
  const Bitboard theirs = PawnsOf<Them>(r);
  const Bitboard front = FrontPawnsOf<Us>(ours);
  const Bitboard paths = PawnPathsFor<Us>(ours, theirs, PawnAttacksOf<Them>(s));
  PawnPathsOf<Us>(s) = paths;
  s.frontPawns |= front;
  s.passedPawns |= PassedFromPaths<Us>(front, paths);

  const Bitboard theirAttacks = PawnAttacksOf<Them>(s);
  const Bitboard theirDouble = PawnDoubleAttacksOf<Them>(s);
  const Bitboard first = SafeAdvancePass<Us>(front, paths, theirs, theirAttacks, theirDouble);
  SafeAdvanceOf<Us>(s) = SafeAdvancePass<Us>(front, first, theirs, theirAttacks, theirDouble);
}

template <Colour Us>
void ContactFor(const PlyRecord& r, EvalScratch& s) {
  constexpr Colour Them = Opponent(Us);
  const Bitboard ours = PawnsOf<Us>(r);
  const Bitboard theirs = PawnsOf<Them>(r);
  const Bitboard theirAttacks = PawnAttacksOf<Them>(s);
  const Bitboard theirDouble = PawnDoubleAttacksOf<Them>(s);

  // Squares our pawns hold that no enemy pawn can ever attack, from rank 4 on.
  OutpostSquaresOf<Us>(s) =
      PawnAttacksOf<Us>(s) & ~(PawnAttacks<Them>(PawnPathsOf<Them>(s)) | ours | RelativeRankSet<Us>(2));

  // First squares where a path meets enemy pawn control it can contest.
  const Bitboard ahead = Up<Us>(PawnPathsOf<Us>(s)) & ~RelativeRankSet<Us>(0) & ~RelativeRankSet<Us>(7);
  const Bitboard contestable =
      (theirAttacks & ~theirDouble) | (theirDouble & PawnAttacks<Us>(PawnPathsOf<Us>(s)));
  const Bitboard contact = ahead & ~theirs & contestable;
  ContactSquaresOf<Us>(s) = contact;
  s.contactPawns |= theirs & PawnAttacks<Us>(contact);

  // Pawns stuck behind an enemy pawn or a doubly attacked square, with no
  // neighbour able to come up beside them, and the pawns right behind those.
  const Bitboard blocked = ours & ~s.pawnsUnderPawnAttack & Down<Us>(theirs | theirDouble);
  const Bitboard advance = SafeAdvanceOf<Us>(s);
  const Bitboard fixed = blocked & ~((advance << 8) | (advance >> 8));
  s.fixedPawns |= fixed | (ours & Down<Us>(fixed));
}

}  // namespace

void ComputePawnAttackSets(const PlyRecord& r, EvalScratch& s) {
  const Bitboard white = PawnsOf<White>(r);
  const Bitboard black = PawnsOf<Black>(r);
  s.whitePawnAttacks = PawnAttacks<White>(white);
  s.blackPawnAttacks = PawnAttacks<Black>(black);
  s.whitePawnDoubleAttacks = PawnDoubleAttacks<White>(white);
  s.blackPawnDoubleAttacks = PawnDoubleAttacks<Black>(black);
  s.rammedPawns = (Up<White>(white) & black) | (Up<Black>(black) & white);
  s.pawnsUnderPawnAttack = (s.whitePawnAttacks & black) | (s.blackPawnAttacks & white);
}

void ComputePawnPaths(const PlyRecord& r, EvalScratch& s) {
  s.frontPawns = 0;
  s.passedPawns = 0;
  PathsFor<White>(r, s);
  PathsFor<Black>(r, s);
}

void ComputePawnContactSets(const PlyRecord& r, EvalScratch& s) {
  s.contactPawns = s.pawnsUnderPawnAttack;
  s.fixedPawns = 0;
  ContactFor<White>(r, s);
  ContactFor<Black>(r, s);

  // Per file, the squares in front of both sides' front pawns; a side without
  // a pawn on the file leaves it open all the way.
  const Bitboard white = PawnsOf<White>(r);
  const Bitboard black = PawnsOf<Black>(r);
  const Bitboard openForWhite = FrontSpan<White>(FrontPawnsOf<White>(white)) | ~FileSpread(white);
  const Bitboard openForBlack = FrontSpan<Black>(FrontPawnsOf<Black>(black)) | ~FileSpread(black);
  s.openSegments = openForWhite & openForBlack;
}

PassedFileMasks ComputePassedPawnsOnly(const PlyRecord& r, EvalScratch& s) {
  const Bitboard white = PawnsOf<White>(r);
  const Bitboard black = PawnsOf<Black>(r);
  const Bitboard whiteFront = FrontPawnsOf<White>(white);
  const Bitboard blackFront = FrontPawnsOf<Black>(black);
  // A square is stopped when an enemy pawn stands on it or can one day attack
  // it: each enemy pawn filled forward attacks all it ever could.
  const Bitboard whiteStopped = black | PawnAttacks<Black>(FillRanksDown(black));
  const Bitboard blackStopped = white | PawnAttacks<White>(FillRanksUp(white));
  const Bitboard whitePassed = whiteFront & ~RearSpan<White>(whiteStopped);
  const Bitboard blackPassed = blackFront & ~RearSpan<Black>(blackStopped);
  s.passedPawns = whitePassed | blackPassed;
  const PassedFileMasks files{FilesOf(whitePassed), FilesOf(blackPassed)};
  s.passedFiles[White] = files.white;
  s.passedFiles[Black] = files.black;
  return files;
}

}  // namespace dravon
