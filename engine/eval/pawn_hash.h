// The pawn hash: one 64-byte entry per pawn skeleton (both sides' pawns, the
// king squares, the castling rights and the endgame phase), shared by all
// search threads. The table lies over the second hash block the engine
// interface allocates and clears; the interface lays it there through
// PawnHashTable when it divides the hash memory.
//
// Benign races, deliberately: threads read and write entries without a lock
// of their own; the slot's first word serves as one. It carries the check,
// a 16-bit sequence (odd while a writer holds the slot) and the entry's score
// and scale change. A writer claims the slot by a compare-exchange from an
// even sequence to the next odd one (or, finding another writer there, drops
// its store: the entry is only a cache), then stores the body, then the first
// word with the new check and the next even sequence. A reader copies the
// first word, the body, and the first word again, and takes the entry only
// when the sequence was even, both copies agree and the check matches. Since
// one writer at a time writes a slot and every store moves the sequence on,
// a reader takes only an entry one writer wrote whole (unless the slot was
// rewritten 32768 times between its two looks at the first word). All words
// go through relaxed atomics with the seqlock fences, so the race is well
// defined. The words hold values, not bytes: the layout is the same on any
// byte order.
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

// Replaces what the slot holds, unless another writer holds it.
void StorePawnHash(PawnHashSlot& slot, const PawnHashEntry& entry);

// StorePawnHash in its three steps, for tests that interleave writers and
// readers word by word. Claim returns false (and the store is to be dropped)
// when another writer holds the slot; otherwise `claimed` is what Publish
// needs. WritePawnHashWord stores body word 1 to 7.
bool ClaimPawnHashSlot(PawnHashSlot& slot, std::uint64_t& claimed);
void WritePawnHashWord(PawnHashSlot& slot, const PawnHashEntry& entry, int word);
void PublishPawnHashEntry(PawnHashSlot& slot, const PawnHashEntry& entry, std::uint64_t claimed);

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
