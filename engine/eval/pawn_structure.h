// The pawn-structure score: run on every pawn-hash miss, it builds the pawn
// sets, scores the skeleton (king wings, centre formations, outposts, duos,
// tension, doubled, passed, candidate, backward and isolated pawns, rammed
// pairs, endgame king and pawn spans), fills the per-piece adjustments and
// colour weights the piece terms read, changes the two scale bytes and stores
// the entry. Scores are White's side, in 8-point steps until the final * 8.
#pragma once

#include <cstdint>

#include "engine/board/position.h"
#include "engine/eval/eval_scratch.h"
#include "engine/eval/file_lanes.h"
#include "engine/eval/pawn_hash.h"

namespace dravon {

// The subtotals of one pawn-structure evaluation, kept for the trace. Each
// colour's term is from that colour's own side: the score subtracts Black's.
struct PawnStructureTerms {
  int centreFormation;    // White's side
  int outposts[2];        // by colour
  int fileParts[8][2];    // per file, each colour's part of the file loop
  int rammedPairs;        // White's side
  int weakFileSpan[2];    // by colour
  int passedFileSpan[2];  // by colour, endgame phase only
  int endgameKing[2];     // by colour, endgame phase only
  int kingShelter[2];     // by colour, outside the endgame phase
  FileLanes lanes;        // the file-count accumulator, White's side
  int sum;                // the total in 8-point steps, after the lanes
  int scaleChange[2];     // scaleWhiteAhead, scaleBlackAhead
};

// Runs on a miss: writes the scratch's pawn fields and scale bytes, stores
// the entry in `slot` (none when null) and returns the pawn score * 8, White's
// side, within the 16-bit range the entry holds.
std::int32_t EvaluatePawnStructure(const PlyRecord& record, EvalScratch& scratch, PawnHashSlot* slot,
                                   std::uint32_t key, PawnStructureTerms* terms = nullptr);

// King classes from the king files: 8 for files a-c, 16 for d-e, 24 for f-h,
// 0 for both in the endgame phase.
void SetKingClasses(const PlyRecord& record, EvalScratch& scratch);

// The centre-formation term in 8-point steps, White's side (0 in the endgame
// phase is the caller's business).
int CentreFormationScore(const PlyRecord& record);

// The endgame king value of a king square, with k picked from the pawn files.
int EndgameKingValue(Square king, Bitboard allPawns);

}  // namespace dravon
