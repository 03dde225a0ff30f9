// EvalScratch: the working record of one evaluation. It lives in the storage
// of the next ply's PlyRecord, which is free until a move is made from the
// evaluated position; make-move then overwrites it. Its contents are valid from
// the evaluation until that next move.
//
// It is confined to the bytes make-move rewrites or copies (lastMove through
// sight), so it never touches the fields that belong to the ply for the whole
// search: killers, threadIndex, threadRecord, preSearchEnd.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "engine/board/position.h"

namespace dravon {

struct EvalScratch {
  // Final multiplier / 128 by the side that is ahead. The scale bytes open the
  // record so that they can be read and adjusted together as one word.
  std::uint8_t scaleWhiteAhead;
  std::uint8_t scaleBlackAhead;
  std::int32_t unscaledScore;  // phase-weighted material plus the hashed terms, before scaling
};

static_assert(std::is_trivial_v<EvalScratch> && std::is_standard_layout_v<EvalScratch>);
static_assert(alignof(EvalScratch) <= alignof(PlyRecord));
static_assert(sizeof(EvalScratch) <= CopyBlockEnd, "scratch must stay inside the bytes make-move overwrites");
static_assert(CopyBlockEnd <= offsetof(PlyRecord, killer1) &&
              CopyBlockEnd <= offsetof(PlyRecord, threadIndex) &&
              CopyBlockEnd <= offsetof(PlyRecord, threadRecord));

// Starts the scratch of `evaluated` in the next record's storage (no bytes are
// written). Only Evaluate calls this.
inline EvalScratch& BeginEvalScratch(PlyRecord* evaluated) {
  return *::new (static_cast<void*>(evaluated + 1)) EvalScratch;
}

// The scratch left by the last evaluation of `evaluated`.
inline EvalScratch& EvalScratchOf(PlyRecord* evaluated) {
  return *std::launder(reinterpret_cast<EvalScratch*>(evaluated + 1));
}

}  // namespace dravon
