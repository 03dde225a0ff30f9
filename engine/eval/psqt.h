// Piece-square values by PieceCode and file-major square, each from the view
// of the man's own side (black entries are the rank mirror of white's). Filled
// once per process by InitEvalTables(); make-move and the root preparation read it.
#pragma once

#include <cstdint>

namespace dravon {

extern std::int32_t PieceSquareTable[14][64];

// One-time start-up transformation of the evaluation tables; runs once per process.
void InitEvalTables();

}  // namespace dravon
