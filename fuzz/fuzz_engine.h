// What the fuzz harnesses share: the one engine of the process (initialised
// once, small hash, one thread), the record of the last run's reports, and the
// invariants every accepted input must keep. A broken invariant prints what it
// saw and aborts, which libFuzzer and the corpus replay both count as a finding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/board/position.h"
#include "engine/interface/engine.h"

namespace dravon::fuzz {

[[noreturn]] void Fail(std::string_view invariant, std::string_view detail);
inline void Require(bool holds, std::string_view invariant, std::string_view detail = {}) {
  if (!holds) Fail(invariant, detail);
}

// Enough for the smallest main table the engine builds (one 4 MiB segment);
// a small table keeps the per-input clear cheap.
constexpr std::uint32_t FuzzHashKilobytes = 1024;

// Initialises the engine on first use; later calls do nothing.
void EnsureEngine();

// What the last RunRequest saw.
struct RunOutcome {
  int pvReports = 0;
  int pvLength = 0;  // of the last PvReport
  InterfaceMove best{};
  int lastDepth = 0;
};

// Runs `request` on this thread with freshly cleared tables. A run is stopped
// once a line of `stopDepth` plies has been reported (0: never) or, for the
// modes that think for a set time, after `budgetMs` (0: never), so that every
// input ends quickly.
RunOutcome RunRequest(EngineRequest& request, int stopDepth, int budgetMs = 0);

// Incremental state of `r` (men, kings, material, sight, check, keys, key
// history, castling rights and, unless the record is a searched root whose
// score the root search has set, the running score) equals a rebuild.
enum class ScoreCheck { Check, Skip };
void CheckDerivedState(const PlyRecord& r, std::string_view where, ScoreCheck score = ScoreCheck::Check);

// Makes every pseudo-legal move of `root` into root[1], checks each legal
// child's derived state and returns the legal moves in coordinates, sorted.
std::vector<std::string> CheckChildren(PlyRecord* root);

// `move` is one of `legal` (coordinates, "e7e8q" for promotions).
bool IsAmong(const InterfaceMove& move, const std::vector<std::string>& legal);

// The first `count` fields of a FEN (4: board, side, castling and en passant,
// without the clocks).
std::string FenFields(std::string_view fen, int count);

}  // namespace dravon::fuzz
