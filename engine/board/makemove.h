// Copy-make: a move is made into the next record from its parent; nothing is
// undone. Every piece of derived state (men, sight, keys, material, score,
// flags, counters, check status) is updated incrementally.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/board/position.h"

namespace dravon {

// Tempo credited to the side to move in incrementalScore: a record's score is
// the mover's material and piece-square balance minus this.
constexpr std::int32_t TempoHalf = 11;

// While a search runs on a key space of its own (its root's key XORed with a
// salt), every key below that root carries the salt: the check that compares
// make-move with a rebuild allows for it. Zero otherwise; read by that check only.
extern std::atomic<std::uint64_t> SearchKeySalt;

// Fills `child` from `parent` and `m` (from the generators or ValidateMove);
// sets the child's checkSquare and stores its full key in the thread's history.
void MakeMove(const PlyRecord& parent, PlyRecord& child, Move m);
inline void MakeMove(PlyRecord* parent, Move m) { MakeMove(*parent, parent[1], m); }

// The occupancy of x has just changed: bring every other square's sight up to date.
void UpdateSight(PlyRecord& r, Square x);

// Adds or removes a man (bitboards, keys, sight, running score); the caller writes `board`.
void ToggleMan(PlyRecord& r, int code, Square s, std::int32_t& score);

// Material plus piece-square balance from the view of the side not to move, no tempo.
std::int32_t MaterialBalance(const PlyRecord& r);

}  // namespace dravon
