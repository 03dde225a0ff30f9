// Weights of the piece terms and the king safety, in 8-point steps, from White's side. Square
// tables are file-major, built once by BuildPieceTables from the diagrams in
// piece_tables.cpp; Black reads them through RelativeSquare. Rows indexed by
// king class use class / 8 (0 endgame, 1 files a-c, 2 d-e, 3 f-h).
#pragma once

#include <cstdint>

#include "engine/eval/pawn_tables.h"

namespace dravon {

struct PieceSquareTables {
  std::int8_t knightOutpost[64];
  std::int8_t knightOutpostDefended[64];  // on top, when a pawn defends the knight
  std::int8_t bishopOutpost[64];
  std::int8_t bishopBlocksPawn[64];            // a bishop directly in front of its own pawn
  std::int8_t bishopDiagonalStart[2][64];      // up towards the a-file, up towards the h-file
  std::int8_t rookBehindOwnPawn[64];           // by the pawn's square
  std::int8_t queenSquare[KingClassRows][64];  // by the enemy king class
  std::int8_t kingShelterSquare[64];           // the king's own square, middlegame only
};
extern PieceSquareTables PieceTables;

// [enemy king class row][file].
extern const std::int8_t RookFileWithoutOwnPawn[KingClassRows][8];
extern const std::int8_t QueenFileWithoutEnemyPawn[KingClassRows][8];
// By the number of files holding own pawns, 0..8.
extern const std::int8_t RookOpenFile[9];
// By the piece code of the one man between a White queen / king and a Black
// slider; a Black queen or king reads it with the colour bit flipped. The
// last two entries only keep any byte of a record in range.
extern const std::int8_t QueenPinValue[16];
extern const std::int8_t KingPinValue[16];

// clang-format off
// King shelter (KingShelter): the pawn cover in front of the king, its
// castling prospects. Penalties are subtracted, bonuses added.
constexpr int ShelterNoEnemyPawnOnFile     =  3;  // nothing of theirs blocks the king's file
// Castled on the king side (files f-h).
constexpr int ShelterGPawnAdvanced         =  2;  // g2 gone, g3 there
constexpr int ShelterGPawnMissing          =  8;  // neither g2 nor g3
constexpr int ShelterHPawnAdvanced         =  2;  // h2 gone
constexpr int ShelterHPawnMissing          =  6;  // ... and h3 gone too
constexpr int ShelterHFileOpen             =  4;  // ... the g-pawn home and no enemy h-pawn either
constexpr int ShelterEnemyPawnOnG3         = 48;  // ... and an enemy pawn lodged on g3: mate looms
constexpr int ShelterWedgeBonus            =  3;  // f2-g2-g3 without the h-pawn
constexpr int ShelterEnemyPawnOnF3         =  4;  // unless their king sits in the centre
constexpr int ShelterEnemyPawnOnF4         =  2;
// Castled on the queen side (files a-c).
constexpr int ShelterQueenSidePawnAdvanced =  2;  // a2 / b2 gone, the pawn on the third rank
constexpr int ShelterQueenSidePawnMissing  =  8;  // gone from both
constexpr int ShelterCPawnGone             =  2;  // c2 gone
constexpr int ShelterCPawnMissingKingOnC   =  6;  // c2 and c3 gone with the king on the c-file
// In the centre (files d-e) with no castling rights left.
constexpr int ShelterStuckInCentre         = 16;
constexpr int ShelterStuckNoEnemyPawn      =  8;  // per d- or e-file without an enemy pawn
constexpr int ShelterStuckNoOwnPawn        =  8;  // per d- or e-file without an own pawn on ranks 2-3
constexpr int ShelterStuckEnemyCastled     = 16;  // their king in the centre or on the king side
// In the centre with castling still possible.
constexpr int ShelterCentreEnemyOnWing     =  6;  // their king on the queen or king side
constexpr int ShelterCentreNoEPawn         =  3;  // no own pawn on the e-file
constexpr int ShelterShortCastleBlocked    =  2;  // e2 and g2 home with the short right
constexpr int ShelterOtherProspectShare    =  4;  // the worse prospect counts 1/this

// A wing the king can still castle to: its start value and, per file, what a
// missing pawn costs (advanced one step, gone) and a file without an enemy pawn.
struct ProspectFile {
  int advanced;
  int missing;
  int noEnemyPawn;
};
constexpr int QueenSideProspectStart       =  4;
constexpr ProspectFile QueenSideProspectFiles[3] = {
    // advanced  missing  noEnemyPawn
    {1,          5,       4},  // a
    {2,          7,       5},  // b
    {1,          5,       5},  // c
};
constexpr int KingSideProspectStart        =  6;
constexpr ProspectFile KingSideProspectFiles[2] = {
    {1,          6,       5},  // h
    {2,          7,       5},  // g
};

// The king's position (ScoreKingPosition).
constexpr int CastledRookOffHome           =  2;  // per rook still on the back rank, less the base below
constexpr int CastledRookBase              =  4;  // both rooks home: 2 * 2 - 4 = 0
constexpr int CastledRookEndgame           =  2;
constexpr int ShortCastlingKnightHome      =  1;  // knight still on g1
constexpr int ShortCastlingBishopHome      =  1;  // bishop still on f1
constexpr int ShortCastlingPathAttacked    =  6;  // f1 or g1 attacked
constexpr int ShortCastlingNoOwnEPawn      =  4;  // ... and the e-file without an own pawn
constexpr int ShortCastlingNoEnemyEPawn    =  6;  // ... or without an enemy one
constexpr int KingShutInRook               = 14;  // a rook behind the king with no way out
constexpr int FianchettoHole               =  1;  // g2 gone, no bishop on the long diagonal
constexpr int FianchettoNoBishop           =  2;  // ... and no bishop of that colour at all
constexpr int FianchettoEnemyBishop        =  3;  // ... while the enemy has one
constexpr int KingFFileOpen                =  4;  // f2 gone, no rook on the f-file
// clang-format on

// Once per process, from InitEvalTables.
void BuildPieceTables();

}  // namespace dravon
