#include "engine/eval/pawn_hash.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#include "engine/board/tables.h"

namespace dravon {

namespace {

using EntryWords = std::array<std::uint64_t, 8>;

// The check sits in the low 16 bits of the first word.
constexpr std::uint64_t CheckBits = 0xFFFF;

std::atomic_ref<std::uint64_t> Word(const PawnHashSlot& slot, int i) {
  return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(slot.words[i]));
}

// Field by field from the loaded words, not one block copy: the words then go
// from the table into the scratch in registers. Through a buffer, the wide
// loads of the copy would reread the narrow stores of the words and stall.
template <typename T>
void PutBytes(T& field, std::uint64_t bits) {
  std::memcpy(&field, &bits, sizeof field);
}

void Unpack(const EntryWords& w, PawnHashEntry& e) {
  e.check = static_cast<std::uint16_t>(w[0]);
  e.score = static_cast<std::int16_t>(w[0] >> 16);
  PutBytes(e.pawnColourWeights, w[0] >> 32);
  e.passedPawns = w[1];
  e.weakPawns = w[2];
  e.openSegments = w[3];
  e.fixedPawns = w[4];
  e.contactPawns = w[5];
  PutBytes(e.pieceAdjust, w[6]);
  PutBytes(e.pawnFiles, w[7]);
  PutBytes(e.passedFiles, w[7] >> 16);
  PutBytes(e.scaleChange, w[7] >> 32);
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
  const std::uint64_t first = Word(slot, 0).load(std::memory_order_acquire);
  if ((first & CheckBits) != PawnHashCheck(key)) return false;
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
  return true;
}

void StorePawnHash(PawnHashSlot& slot, const PawnHashEntry& entry) {
  const EntryWords words = std::bit_cast<EntryWords>(entry);
  Word(slot, 0).store(words[0] ^ CheckBits, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (int i = 1; i < 8; ++i) Word(slot, i).store(words[i], std::memory_order_relaxed);
  Word(slot, 0).store(words[0], std::memory_order_release);
}

PawnHashEntry MakePawnHashEntry(const EvalScratch& s, std::uint32_t key, std::int32_t score,
                                const std::int8_t (&scaleChange)[4]) {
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
