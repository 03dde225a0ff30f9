// Mating formulas and piece-against-piece estimates for endings without (or
// nearly without) pawns, each written for the side it favours, Us. The mates
// end the evaluation (FinishExit, White's view); the estimates return a term
// from Us's view for the material rule that calls them.
#pragma once

#include <array>
#include <cstdint>

#include "engine/endgame/probe.h"

namespace dravon {

// Square tables, file-major (formula_tables.cpp).
extern const std::array<std::int8_t, 64> CornerTable;      // small in a1 and h8: knight-and-bishop mate
extern const std::array<std::int8_t, 64> EdgeTable;        // 0 in the corners, 48 in the centre
extern const std::array<std::int8_t, 64> CentreTable;      // 8 in the corners, 20 in the centre
extern const std::array<std::int8_t, 64> DarkCornerTable;  // rook against bishop: -48 in a1 and h8

// King, knight and bishop against the lone king: drive it to a corner of the
// bishop's colour, bring the own men to the centre.
template <Colour Us>
std::int32_t KnightBishopMate(EndgameProbe& probe);

// King and rook against the lone king: drive it to the edge.
template <Colour Us>
std::int32_t RookMate(EndgameProbe& probe);

// Rook and knight against rook, no pawns.
template <Colour Us>
std::int32_t RookKnightVsRook(EndgameProbe& probe);

// Us's rook against Them's bishop: the term for where the bishop's king
// stands (a corner of its bishop's colour loses), to be added to the material
// rule's result; with Them pawnless and the king there, Us's scale is restored
// to 128 and the term counts twice.
template <Colour Us>
std::int32_t RookVsBishopCorner(EndgameProbe& probe);

// Rook and bishop against rook, Us without pawns: replaces the material
// balance by an estimate of the mating chances: the returned term cancels the
// evaluation's own material score (0 while Us is not ahead by it).
template <Colour Us>
std::int32_t RookBishopVsRook(EndgameProbe& probe);

// Queen against rook: the lone rook's king near the edge and near Us's king.
template <Colour Us>
std::int32_t QueenVsRook(EndgameProbe& probe);

}  // namespace dravon
