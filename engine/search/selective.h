// The selective steps of a full-width node (FullWidthNode in search.cpp): the
// null move with its zugzwang verification (its step 4), the pre-search that
// finds a good first move at reduced depth (step 6), and the singular test
// that gives a lone good move a ply more (step 8, and on a cut-off). Each searches its moves detached, so
// their scores come back here instead of being folded into the node.
#pragma once

#include <cstdint>

#include "engine/board/position.h"
#include "engine/search/search.h"
#include "engine/search/transposition.h"

namespace dravon {

constexpr std::int32_t NullVerifyMargin = 48;  // a move this close to alpha confirms a null-move cut
constexpr std::int32_t PreSearchWindow = 8;    // the pre-search looks for a move reaching alpha + this
constexpr std::int32_t SingularMargin = 128;   // every other move must stay this far below alpha

// Switches for measuring what each step is worth (tests and benchmarks); the
// engine always plays with all of them on. The null move itself is switched
// off by its engine parameter. Set them only while no search runs.
struct SelectiveSettingsState {
  bool nullMoveVerification = true;
  bool preSearch = true;
  bool singularExtension = true;
};
extern SelectiveSettingsState SelectiveSettings;

// Instrumentation of the null-move step: when set, called on every null move
// tried and on its outcome. Set it only while no search runs; it is read once
// per null move, so it costs nothing when unset.
enum class NullMoveEvent { Tried, CutOff, VerificationFailed };
using NullMoveObserver = void (*)(const PlyRecord& node, NullMoveEvent event);
extern NullMoveObserver NullMoveWatch;

// FullWidthNode step 4. Returns true when the node is finished (a null-move
// cut-off, with the node's exit result, or an abort) in `result`; false to go
// on with the hash move (after a failed verification the node carries
// NoNullMove).
bool NullMoveStep(PlyRecord* node, std::int32_t& result);

// FullWidthNode step 6 at remaining depth 3 or more: generates the node's
// whole list and, at two plies less, searches moves best first until one
// reaches alpha + 8; that move gets the top ordering byte. Returns false on an
// abort.
bool PreSearch(PlyRecord* node);

// Nodes of remaining depth 2 to 5 with a best move that raised alpha and no
// extension of their own test whether every other move stays far below it.
inline bool IsSingularCandidate(const PlyRecord& node) {
  constexpr std::uint8_t Needed = AlphaRaised | HasBestMove;
  constexpr std::uint8_t Excluded = SingularMove | ExtensionBits;
  return (node.nodeFlags & (Needed | Excluded)) == Needed && node.remainingDepth >= 2 &&
         node.remainingDepth <= 5;
}

// The singular test and, when it succeeds, the re-search of the best move one
// ply deeper. Returns true when the node is finished (re-searched, exited or
// aborted) with its result; false when the move is not singular and the node
// exits as it would have.
bool SingularStep(PlyRecord* node, std::int32_t& result);

}  // namespace dravon
