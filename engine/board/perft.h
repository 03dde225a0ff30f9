// Perft: the number of leaf nodes of the legal move tree, the board's
// regression test and its speed gauge.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/board/position.h"

namespace dravon {

// Counts from `root` to `depth` plies. Records root[1..depth] are used as the
// ply stack and `buffer` (at least 256 words per ply) as the move lists; the
// root needs its sight, check square and threadRecord (SetPosition gives them).
std::uint64_t Perft(PlyRecord* root, int depth, Move* buffer);

// As Perft, reporting each legal root move and its count first (in generation order).
std::uint64_t PerftDivide(PlyRecord* root, int depth, Move* buffer,
                          const std::function<void(Move, std::uint64_t)>& report);

// As PerftDivide, giving up soon after `stop` is set (within a subtree of a
// few plies). Returns false when it gave up; the root moves reported until
// then have their full counts.
bool PerftDivideStoppable(PlyRecord* root, int depth, Move* buffer,
                          const std::function<void(Move, std::uint64_t)>& report,
                          const std::atomic<bool>& stop, std::uint64_t& total);

}  // namespace dravon
