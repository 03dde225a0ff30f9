// Weights of the piece terms and the king safety, in 8-point steps, from White's side. Square
// tables are file-major, built once by BuildPieceTables from the diagrams in
// piece_tables.cpp; Black reads them through RelativeSquare. Rows indexed by
// king class use KingClassRow (0 endgame, 1 files a-c, 2 d-e, 3 f-h).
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

// Knights (ScoreKnight).
constexpr int KnightBlocksCPawn            =  5;  // on c3 before c2 with pawns d4 and d5
constexpr int KnightPawnSupport            =  1;  // a pawn defends it
constexpr int KnightPawnSupportFreeFile    =  2;  // ... on a file without enemy pawns
constexpr int KnightTarget                 =  2;  // per target it attacks
constexpr int KnightKingApproach           =  2;  // per safe square from which it would touch the king
constexpr int KnightTrappedOnBackRank      = 16;  // on its first rank without a free square
constexpr int KnightBishopColourShift      =  2;  // the enemy bishop of its square colour gains
// Bishops (BishopPairOf, BishopTerms, DiagonalScore).
constexpr int BishopPair                   = 10;
constexpr int BishopPairNoEnemyBishop      = 14;
constexpr int BishopTarget                 =  2;  // per target it attacks
constexpr int BishopTrapped                = 12;  // on a7 / h7 behind b6 / g6
constexpr int BishopTrappedBehind          = 28;  // ... with the c7 / f7 pawn behind
constexpr int BadBishopDiagonals           =  8;  // both diagonals together at most minus this
constexpr int BadBishop                    = 24;  // ... at home and walled in by its fixed pawns
constexpr int BadBishopWalledIn            = 48;  // ... unable to leave its first rank
constexpr int DiagonalSquareStart          =  2;  // per free square, halved at every pawn passed
constexpr int DiagonalPawnUnderAttack      =  2;  // a pawn on the diagonal an enemy pawn attacks
// Rooks (RookTerms, RookOnFile).
constexpr int RookCountStep                =  4;  // each further rook of a colour counts this much less
constexpr int RookWingSegment              =  4;  // per open square on the enemy king's wing, free
constexpr int RookLonePawnOnRank           =  4;  // an own advanced pawn on its rank only the rook defends
constexpr int RookSeventh                  =  3;  // on the seventh against a king on the eighth
constexpr int RookSeventhEndgame           =  7;  // ... on top in the endgame phase
constexpr int RookSeventhScaleCut          =  8;  // ... where the defender's scale drops by this (/128)
constexpr int RookPartnerOnRank            =  1;  // per own rook it sees on its rank
constexpr int RookPartnersFacingRook       =  2;  // per enemy rook a rook with a partner sees
constexpr int RookFreeSquare               =  1;  // per safe square on files without pawns
constexpr int RookFileDoubledPawns         =  1;  // two or more own pawns on its file
constexpr int RookAheadOfOwnPawn           =  3;  // the own pawn on its file is behind it
constexpr int RookBehindAttackedPawn       =  2;  // behind an own pawn an enemy pawn attacks
constexpr int RookShutInOnSecond           =  6;  // on a2 / h2 with the b- / g-pawn beside it
constexpr int RookBehindPawnNoEnemyPawn    =  1;  // behind an own pawn on a file without enemy pawns
constexpr int RookBehindBlockedPawn        =  2;  // an enemy man stops the pawn (back if a pawn hits it)
constexpr int RookBlockerWeakPawn          =  2;  // a weak enemy pawn blocks it, the own pawn hangs
constexpr int RookFileLooseAnchor          =  2;  // an enemy piece anchored on it, one pawn holding it
constexpr int RookFileEnemyWeakStop        =  3;  // the file holds the stop square of a weak enemy pawn
constexpr int RookOpenFileOutpost          =  1;  // on an open file, far advanced and held by a pawn
constexpr int RookOpenFileEighthRank       =  8;  // ... on the eighth rank
constexpr int RookOpenFileOutpostDoubled   =  1;  // ... held by two pawns
constexpr int RookOpenFileDoubled          =  2;  // another own rook on the open file
// Queens (QueenTerms).
constexpr int QueenFileAhead               =  2;  // no own pawn ahead on its file
constexpr int QueenFileEnemyWeakStop       =  1;  // ... and the file holds a weak enemy pawn's stop
constexpr int QueenKingLine                =  2;  // per safe square on the enemy king's lines
constexpr int QueenKingContact             = 16;  // per safe contact square next to the enemy king
constexpr int QueenWingThinlyHeldPawn      =  8;  // a shelter pawn one pawn alone holds
constexpr int QueenWingNearKing            =  2;  // per attacked square by the king, twice if undefended
constexpr int QueenWingLoosePawn           =  2;  // an undefended shelter pawn under attack
constexpr int QueenWingFreeGuard           =  2;  // a minor guard of the king nothing attacks
constexpr int QueenWingOpenSquare          =  2;  // per safe open square on the wing
constexpr int QueenEdgeTrapped             = 20;  // on an edge file without a safe square
constexpr int QueenEdgeOneSquare           =  6;  // ... with one
// clang-format on

// Once per process, from InitEvalTables.
void BuildPieceTables();

}  // namespace dravon
