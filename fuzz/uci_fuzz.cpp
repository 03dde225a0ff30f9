// The UCI command loop: the input is a sequence of lines, fed to a fresh
// adapter one by one. Whatever the lines, every "go" but perft, refused or
// not, gets exactly one "bestmove", in order, and that move is legal in the
// position the go searched ("0000" only when it has none, or for a go after a
// refused position), and after a final "stop" the adapter answers "isready"
// with "readyok".
//
// Two kinds of line are left out so that one input stays well under a second:
// perft deeper than 3 and a Hash above 16 MB (both are tested elsewhere).
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/board/notation.h"
#include "frontend/request_builder.h"
#include "frontend/uci.h"
#include "frontend/words.h"
#include "fuzz/fuzz_engine.h"

using namespace dravon;
using namespace dravon::fuzz;

namespace {

constexpr std::size_t MaxInputBytes = 4096;
constexpr int MaxLines = 64;
constexpr int MaxPerftDepth = 3;
constexpr int MaxHashMb = 16;

// Owned copies: the harness keeps words past the line they came from.
std::vector<std::string> Words(std::string_view text) {
  const std::vector<std::string_view> views = SplitWords(text);
  return {views.begin(), views.end()};
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool NumberAbove(const std::string& text, int limit) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc::result_out_of_range || (ec == std::errc() && value > limit);
}

// Deep perft and big hash tables are slow, not wrong.
bool TooSlow(const std::vector<std::string>& words) {
  if (words.empty()) return false;
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    if (words[0] == "go" && words[i] == "perft" && NumberAbove(words[i + 1], MaxPerftDepth)) return true;
    if (words[0] == "setoption" && words[i] == "value" && NumberAbove(words[i + 1], MaxHashMb)) {
      for (std::size_t j = 1; j < i; ++j)
        if (Lower(words[j]) == "hash") return true;
    }
  }
  return false;
}

// The adapter's output, with what the fuzzing thread itself caused marked.
class Transcript {
 public:
  void Add(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    if (std::this_thread::get_id() == owner_ && line.rfind("info string error", 0) == 0) syncError_ = true;
    if (line.rfind("bestmove", 0) == 0) bestmoves_.push_back(line);
  }
  // Starts watching what the next Handle() says on this thread.
  void BeginCommand() {
    std::lock_guard lock(mutex_);
    syncError_ = false;
  }
  // The command was refused with an error line.
  bool SyncError() {
    std::lock_guard lock(mutex_);
    return syncError_;
  }
  std::vector<std::string> Bestmoves() {
    std::lock_guard lock(mutex_);
    return bestmoves_;
  }
  std::string Last() {
    std::lock_guard lock(mutex_);
    return lines_.empty() ? std::string() : lines_.back();
  }

 private:
  std::mutex mutex_;
  std::thread::id owner_ = std::this_thread::get_id();
  std::vector<std::string> lines_;
  std::vector<std::string> bestmoves_;
  bool syncError_ = false;
};

// An accepted go with perft counts the tree and answers without a bestmove.
bool IsPerft(const std::vector<std::string>& words) {
  return std::find(words.begin(), words.end(), "perft") != words.end();
}

// The adapter's position after an accepted "position" command, worked out
// the way the adapter does it.
bool ShadowPosition(const std::vector<std::string>& words, GameBoard& board) {
  const auto movesAt = std::find(words.begin() + 1, words.end(), "moves");
  std::string fen;
  if (words.size() < 2) return false;
  if (words[1] == "fen") {
    for (auto it = words.begin() + 2; it < movesAt; ++it) fen += (fen.empty() ? "" : " ") + *it;
  }
  std::vector<std::string> moves;
  if (movesAt != words.end()) moves.assign(movesAt + 1, words.end());
  EngineRequest request{};
  RequestPositionResult result = FillRequestPosition(request, fen, moves);
  if (!result.ok()) return false;
  board = result.board;
  return true;
}

std::vector<std::string> LegalTexts(const GameBoard& board) {
  std::vector<std::string> texts;
  for (Move m : board.LegalMoves()) texts.push_back(MoveText(m));
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > MaxInputBytes) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  Transcript transcript;
  GameBoard shadow;
  bool shadowValid = true;  // false after a refused position: go then answers 0000 at once
  std::vector<std::vector<std::string>> searched;  // legal moves of each accepted go, in order
  {
    UciAdapter adapter([&transcript](const std::string& line) { transcript.Add(line); });
    // The default 256 MB would make every input a large clear.
    adapter.Handle("setoption name Hash value 1");
    int lines = 0;
    for (std::size_t at = 0; at <= input.size() && lines < MaxLines; ++lines) {
      const std::size_t end = std::min(input.find('\n', at), input.size());
      const std::string_view line = input.substr(at, end - at);
      at = end + 1;
      const std::vector<std::string> words = Words(line);
      if (TooSlow(words)) continue;
      transcript.BeginCommand();
      const bool more = adapter.Handle(line);
      // Hash work (a first start, a resize, a clear) answers from a thread of
      // its own: its lines belong to this command.
      adapter.WaitForTables();
      const bool refused = transcript.SyncError();
      if (!words.empty() && words[0] == "position") {
        if (!refused)
          Require(ShadowPosition(words, shadow), "an accepted position command sets a position", line);
        shadowValid = !refused;
      }
      // Every go but perft is answered, one that could not be read too; with
      // no move when there is no position.
      if (!words.empty() && words[0] == "go" && !IsPerft(words)) {
        if (!refused) Require(shadowValid, "no search without a valid position", line);
        searched.push_back(shadowValid ? LegalTexts(shadow) : std::vector<std::string>{});
      }
      if (!more) break;
    }
    adapter.Handle("stop");
    adapter.WaitForSearch();
    Require(!adapter.Searching(), "the search ends after stop");
    adapter.Handle("isready");
    adapter.WaitForTables();
    Require(transcript.Last() == "readyok", "the adapter is ready again after stop", transcript.Last());
  }

  const std::vector<std::string> bestmoves = transcript.Bestmoves();
  Require(bestmoves.size() == searched.size(), "one bestmove per go",
          std::to_string(bestmoves.size()) + " bestmoves for " + std::to_string(searched.size()) + " go");
  for (std::size_t i = 0; i < bestmoves.size(); ++i) {
    const std::vector<std::string> words = Words(bestmoves[i]);
    Require(words.size() == 2 || (words.size() == 4 && words[2] == "ponder"), "bestmove line shape",
            bestmoves[i]);
    const bool legal = std::find(searched[i].begin(), searched[i].end(), words[1]) != searched[i].end();
    Require(legal || (words[1] == "0000" && searched[i].empty()),
            "bestmove is legal in the searched position", bestmoves[i]);
  }
  return 0;
}
