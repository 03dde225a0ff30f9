// The pawn hash: one 64-byte entry per pawn skeleton (both sides' pawns, the
// king squares, the castling rights and the endgame phase), shared by all
// search threads. The table lies over the second hash block the engine
// interface allocates and clears; the interface lays it there through
// PawnHashTable when it divides the hash memory.
//
// Benign races, deliberately: threads read and write entries without a lock.
// A writer first stores the entry's first word with its check bits inverted,
// then the body, then the first word with the valid check (the first word
// carries the check, the score and the colour weights). A reader copies the
// first word, the body, and the first word again, and takes the entry only
// when both copies of the first word agree and the check matches. All words
// go through relaxed atomics with the seqlock fences, so the race is
// well-defined; a torn entry reads as a miss and is recomputed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/board/position.h"
#include "engine/eval/eval_scratch.h"

namespace dravon {

struct PawnHashEntry {
  std::uint16_t check;  // upper 16 bits of the probe key
  std::int16_t score;   // pawn score * 8, White's side
  std::int8_t pawnColourWeights[4];
  Bitboard passedPawns;
  Bitboard weakPawns;
  Bitboard openSegments;
  Bitboard fixedPawns;
  Bitboard contactPawns;
  std::int8_t pieceAdjust[8];
  std::uint8_t pawnFiles[2];
  std::uint8_t passedFiles[2];
  // One signed change per scale byte (scaleWhiteAhead, scaleBlackAhead, and
  // the two reserved bytes of the scale word, always 0).
  std::int8_t scaleChange[4];
};
static_assert(sizeof(PawnHashEntry) == 64);
static_assert(offsetof(PawnHashEntry, passedPawns) == 8 && offsetof(PawnHashEntry, pieceAdjust) == 48 &&
              offsetof(PawnHashEntry, pawnFiles) == 56 && offsetof(PawnHashEntry, scaleChange) == 60);

// One cache line of the shared table, accessed word by word.
struct alignas(64) PawnHashSlot {
  std::uint64_t words[8];
};
static_assert(sizeof(PawnHashSlot) == 64);

// Where the table lies: the slots and the index mask (slot count - 1, a power
// of two less one). Set by the engine interface with its hash blocks, cleared
// when it releases them; between runs only.
struct PawnHashTableState {
  PawnHashSlot* slots = nullptr;
  std::uint32_t indexMask = 0;
};
extern PawnHashTableState PawnHashTable;

// pawnKey mixed with the castling rights and the endgame phase, so that the
// same pawns under other king prospects get their own entry.
std::uint32_t PawnProbeKey(const PlyRecord& record);

// The slot of a key in the shared table; null while no table is allocated.
PawnHashSlot* PawnHashSlotFor(std::uint32_t key);

constexpr std::uint16_t PawnHashCheck(std::uint32_t key) { return static_cast<std::uint16_t>(key >> 16); }

// True, with the entry copied out, when the slot holds the key intact.
bool ProbePawnHash(const PawnHashSlot& slot, std::uint32_t key, PawnHashEntry& entry);

// Always replaces.
void StorePawnHash(PawnHashSlot& slot, const PawnHashEntry& entry);

// The entry of the scratch's pawn results.
PawnHashEntry MakePawnHashEntry(const EvalScratch& scratch, std::uint32_t key, std::int32_t score,
                                const std::int8_t (&scaleChange)[4]);

// Copies an entry's sets and bytes into the scratch (not the score, not the
// scale change).
void RestorePawnHashEntry(const PawnHashEntry& entry, EvalScratch& scratch);

// Adds a stored change to the two scale bytes, each on its own and held
// within 0..255.
void ApplyScaleChange(EvalScratch& scratch, const std::int8_t (&scaleChange)[4]);

}  // namespace dravon
