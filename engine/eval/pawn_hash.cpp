#include "engine/eval/pawn_hash.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#include "engine/board/tables.h"
#include "engine/platform/assert.h"

namespace dravon {

namespace {

using EntryWords = std::array<std::uint64_t, 8>;

// The first word: bits 0-15 the check, 16-31 the sequence, 32-47 the score,
// 48-55 and 56-63 the two scale changes. Words 1-5 are the sets, word 6 the
// piece adjustments (byte i at bits 8i), word 7 the pawn files, the passed
// files and the colour weights. The two reserved scale bytes are always 0
// and not stored.
constexpr std::uint64_t CheckBits = 0xFFFF;
constexpr int SequenceShift = 16;
constexpr std::uint64_t SequenceBits = std::uint64_t{0xFFFF} << SequenceShift;
constexpr std::uint64_t WritingBit = std::uint64_t{1} << SequenceShift;  // an odd sequence

std::atomic_ref<std::uint64_t> Word(const PawnHashSlot& slot, int i) {
  return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(slot.words[i]));
}

// Byte i of an array is bits 8i to 8i + 7 of its word. On a little-endian
// machine that is the memory order already, and one copy does it.
template <typename Byte, std::size_t N>
std::uint64_t PackBytes(const Byte (&bytes)[N]) {
  std::uint64_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, bytes, N);
  } else {
    for (std::size_t i = 0; i < N; ++i) bits |= std::uint64_t{static_cast<std::uint8_t>(bytes[i])} << (8 * i);
  }
  return bits;
}

// Field by field from the loaded words, not one block copy: the words then go
// from the table into the scratch in registers. Through a buffer, the wide
// loads of the copy would reread the narrow stores of the words and stall.
template <typename Byte, std::size_t N>
void UnpackBytes(Byte (&bytes)[N], std::uint64_t bits) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &bits, N);
  } else {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<Byte>(bits >> (8 * i));
  }
}

// The entry's words, with sequence 0 in the first.
EntryWords Pack(const PawnHashEntry& e) {
  DRAVON_ASSERT_MSG(e.scaleChange[2] == 0 && e.scaleChange[3] == 0, "the reserved scale bytes are 0");
  return {e.check | std::uint64_t{static_cast<std::uint16_t>(e.score)} << 32 | PackBytes(e.scaleChange) << 48,
          e.passedPawns,
          e.weakPawns,
          e.openSegments,
          e.fixedPawns,
          e.contactPawns,
          PackBytes(e.pieceAdjust),
          PackBytes(e.pawnFiles) | PackBytes(e.passedFiles) << 16 | PackBytes(e.pawnColourWeights) << 32};
}

void Unpack(const EntryWords& w, PawnHashEntry& e) {
  e.check = static_cast<std::uint16_t>(w[0]);
  e.score = static_cast<std::int16_t>(w[0] >> 32);
  UnpackBytes(e.scaleChange, w[0] >> 48);
  e.scaleChange[2] = e.scaleChange[3] = 0;
  e.passedPawns = w[1];
  e.weakPawns = w[2];
  e.openSegments = w[3];
  e.fixedPawns = w[4];
  e.contactPawns = w[5];
  UnpackBytes(e.pieceAdjust, w[6]);
  UnpackBytes(e.pawnFiles, w[7]);
  UnpackBytes(e.passedFiles, w[7] >> 16);
  UnpackBytes(e.pawnColourWeights, w[7] >> 32);
}

// A score the table can hold: a multiple of 8 within the 16-bit field.
[[maybe_unused]] constexpr bool IsEntryScore(std::int32_t score) {
  return score % 8 == 0 && score >= -32768 && score <= 32760;
}

}  // namespace

std::uint32_t PawnProbeKey(const PlyRecord& r) {
  // Castling rights 0..15, plus 32 in the endgame phase: the en-passant bit
  // (16) plays no part in the pawn skeleton.
  return r.pawnKey ^ CastleEpKey[r.flags & (0x0F | EndgamePhase)];
}

PawnHashTableState PawnHashTable;

PawnHashSlot* PawnHashSlotFor(std::uint32_t key) {
  if (PawnHashTable.slots == nullptr) return nullptr;
  return PawnHashTable.slots + (key & PawnHashTable.indexMask);
}

bool ProbePawnHash(const PawnHashSlot& slot, std::uint32_t key, PawnHashEntry& entry) {
  // A slot a writer holds (odd sequence) is a miss like another check.
  const std::uint64_t first = Word(slot, 0).load(std::memory_order_acquire);
  if ((first & (CheckBits | WritingBit)) != PawnHashCheck(key)) return false;
  // Each word loaded by name (no loop) so that none passes through memory.
  const EntryWords words = {first,
                            Word(slot, 1).load(std::memory_order_relaxed),
                            Word(slot, 2).load(std::memory_order_relaxed),
                            Word(slot, 3).load(std::memory_order_relaxed),
                            Word(slot, 4).load(std::memory_order_relaxed),
                            Word(slot, 5).load(std::memory_order_relaxed),
                            Word(slot, 6).load(std::memory_order_relaxed),
                            Word(slot, 7).load(std::memory_order_relaxed)};
  std::atomic_thread_fence(std::memory_order_acquire);
  if (Word(slot, 0).load(std::memory_order_relaxed) != first) return false;
  Unpack(words, entry);
  DRAVON_ASSERT_MSG(IsEntryScore(entry.score), "a pawn-hash hit holds a score a store can write");
  return true;
}

bool ClaimPawnHashSlot(PawnHashSlot& slot, std::uint64_t& claimed) {
  std::uint64_t first = Word(slot, 0).load(std::memory_order_relaxed);
  if (first & WritingBit) return false;
  // Even to odd: no carry out of the sequence.
  claimed = first + WritingBit;
  if (!Word(slot, 0).compare_exchange_strong(first, claimed, std::memory_order_relaxed)) return false;
  // A reader that sees any body word of ours then sees the odd sequence on its second look.
  std::atomic_thread_fence(std::memory_order_release);
  return true;
}

void WritePawnHashWord(PawnHashSlot& slot, const PawnHashEntry& entry, int word) {
  DRAVON_ASSERT(word >= 1 && word < 8);
  Word(slot, word).store(Pack(entry)[static_cast<std::size_t>(word)], std::memory_order_relaxed);
}

namespace {

// The packed first word (sequence 0) with the claim's next even sequence.
void PublishFirstWord(PawnHashSlot& slot, std::uint64_t first, std::uint64_t claimed) {
  DRAVON_ASSERT_MSG(claimed & WritingBit, "only a claimed slot is published");
  DRAVON_ASSERT_MSG(Word(slot, 0).load(std::memory_order_relaxed) == claimed,
                    "no other writer touches a claimed slot");
  const std::uint64_t sequence = ((claimed & SequenceBits) + WritingBit) & SequenceBits;
  Word(slot, 0).store(first | sequence, std::memory_order_release);
}

}  // namespace

void PublishPawnHashEntry(PawnHashSlot& slot, const PawnHashEntry& entry, std::uint64_t claimed) {
  PublishFirstWord(slot, Pack(entry)[0], claimed);
}

void StorePawnHash(PawnHashSlot& slot, const PawnHashEntry& entry) {
  // Another writer on the slot: this store is dropped, the entry is only a cache.
  std::uint64_t claimed;
  if (!ClaimPawnHashSlot(slot, claimed)) return;
  const EntryWords words = Pack(entry);
  for (int i = 1; i < 8; ++i)
    Word(slot, i).store(words[static_cast<std::size_t>(i)], std::memory_order_relaxed);
  PublishFirstWord(slot, words[0], claimed);
}

PawnHashEntry MakePawnHashEntry(const EvalScratch& s, std::uint32_t key, std::int32_t score,
                                const std::int8_t (&scaleChange)[4]) {
  DRAVON_ASSERT_MSG(IsEntryScore(score), "a pawn score fits the entry");
  PawnHashEntry e{};
  e.check = PawnHashCheck(key);
  e.score = static_cast<std::int16_t>(score);
  std::memcpy(e.pawnColourWeights, s.pawnColourWeights, sizeof e.pawnColourWeights);
  e.passedPawns = s.passedPawns;
  e.weakPawns = s.weakPawns;
  e.openSegments = s.openSegments;
  e.fixedPawns = s.fixedPawns;
  e.contactPawns = s.contactPawns;
  std::memcpy(e.pieceAdjust, s.pieceAdjust, sizeof e.pieceAdjust);
  std::memcpy(e.pawnFiles, s.pawnFiles, sizeof e.pawnFiles);
  std::memcpy(e.passedFiles, s.passedFiles, sizeof e.passedFiles);
  std::memcpy(e.scaleChange, scaleChange, sizeof e.scaleChange);
  return e;
}

void RestorePawnHashEntry(const PawnHashEntry& e, EvalScratch& s) {
  std::memcpy(s.pawnColourWeights, e.pawnColourWeights, sizeof e.pawnColourWeights);
  s.passedPawns = e.passedPawns;
  s.weakPawns = e.weakPawns;
  s.openSegments = e.openSegments;
  s.fixedPawns = e.fixedPawns;
  s.contactPawns = e.contactPawns;
  std::memcpy(s.pieceAdjust, e.pieceAdjust, sizeof s.pieceAdjust);
  std::memcpy(s.pawnFiles, e.pawnFiles, sizeof s.pawnFiles);
  std::memcpy(s.passedFiles, e.passedFiles, sizeof s.passedFiles);
}

void ApplyScaleChange(EvalScratch& s, const std::int8_t (&scaleChange)[4]) {
  s.scaleWhiteAhead = static_cast<std::uint8_t>(std::clamp(s.scaleWhiteAhead + scaleChange[0], 0, 255));
  s.scaleBlackAhead = static_cast<std::uint8_t>(std::clamp(s.scaleBlackAhead + scaleChange[1], 0, 255));
}

}  // namespace dravon
