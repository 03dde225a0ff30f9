#include "frontend/benchmark_opening.h"

namespace dravon {

// Squares are file-major (a1 = 0, a2 = 1, b1 = 8); kind 0 lets the engine
// complete castling and captures from the position.
const InterfaceMove BenchmarkOpening[BenchmarkOpeningMoves + 1] = {
    {25, 27, 0, 0},  // d2-d4
    {30, 28, 0, 0},  // d7-d5
    {17, 19, 0, 0},  // c2-c4
    {38, 37, 0, 0},  // e7-e6
    {8, 18, 0, 0},   // b1-c3
    {55, 45, 0, 0},  // g8-f6
    {16, 52, 0, 0},  // c1-g5
    {47, 38, 0, 0},  // f8-e7
    {33, 34, 0, 0},  // e2-e3
    {39, 55, 0, 0},  // e8-g8
    {48, 42, 0, 0},  // g1-f3
    {62, 61, 0, 0},  // h7-h6
    {52, 59, 0, 0},  // g5-h4
    {14, 13, 0, 0},  // b7-b6
    {40, 26, 0, 0},  // f1-d3
    {23, 14, 0, 0},  // c8-b7
    {32, 48, 0, 0},  // e1-g1
    {15, 30, 0, 0},  // b8-d7
    {19, 28, 0, 0},  // c4xd5
    {45, 28, 0, 0},  // f6xd5
    {59, 38, 0, 0},  // h4xe7
    {31, 38, 0, 0},  // d8xe7
    {40, 32, 0, 0},  // f1-e1
    {22, 20, 0, 0},  // c7-c5
    {0, 0, 0, 0},
};

}  // namespace dravon
