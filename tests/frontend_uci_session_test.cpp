// A GUI's session with the adapter, input by input: what each line a GUI or
// match tool may send is answered with, above all that every go gets its one
// bestmove, in order, whatever else the line said; and an adapter whose
// output is gone stops searching.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/board/notation.h"
#include "frontend/request_builder.h"
#include "frontend/uci.h"
#include "frontend/words.h"
#include "tests/uci_fixture.h"

namespace dravon {
namespace {

// What the GUI acts on: every line but the search's progress (info lines of
// depth 1 and more, current moves, node counts) and perft's per-move counts.
bool IsAnswer(const std::string& line) {
  if (StartsWith(line, "info string ") || StartsWith(line, "info depth 0 ")) return true;
  if (StartsWith(line, "info ")) return false;
  const bool divideLine =
      line.size() > 6 && line.find(": ") != std::string::npos && !StartsWith(line, "Nodes");
  return !divideLine;
}

std::set<std::string> LegalMovesOf(const std::string& fen) {
  GameBoard board;
  EXPECT_EQ(board.Load(fen), "") << fen;
  std::set<std::string> texts;
  for (const Move m : board.LegalMoves()) texts.insert(MoveText(m));
  return texts;
}

class UciSessionTest : public UciFixture {
 protected:
  void SetUp() override {
    UciFixture::SetUp();
    Take();
  }

  // Waits until `count` bestmoves have been written in all (a guard against
  // a hang, not a timing test), then for the adapter to be idle.
  bool WaitForBestmoves(std::size_t count) {
    std::unique_lock lock(mutex_);
    const bool reached = changed_.wait_for(lock, std::chrono::minutes(2), [&] {
      return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [](const std::string& l) {
               return StartsWith(l, "bestmove");
             })) >= count;
    });
    lock.unlock();
    if (!reached) Send("stop");  // an endless search: the test fails, but ends
    adapter_->WaitForSearch();
    return reached;
  }

  std::size_t BestmovesSoFar() {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        lines_.begin(), lines_.end(), [](const std::string& l) { return StartsWith(l, "bestmove"); }));
  }
};

struct SessionCase {
  const char* fen;                  // the position set first (nullptr: the initial position)
  std::vector<std::string> inputs;  // sent in one go, as a GUI may
  // The answers in order; "bestmove *" is any legal move, a trailing '*' a prefix.
  std::vector<std::string> answers;
};

const char* const MatedFen = "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";
const char* const StalemateFen = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
const char* const PromotionFen = "8/P6k/8/8/8/8/8/K7 w - - 0 1";

const std::string LongMove = "zz" + std::string(400, 'x');
const std::string LongSide = std::string(300, 'w');

const SessionCase SessionCases[] = {
    // A value that cannot be read: one error, and a quick legal move.
    {nullptr,
     {"go wtime 1000.5 btime 1000"},
     {"info string error: go: wtime needs a whole number, not '1000.5'", "bestmove *"}},
    {nullptr, {"go depth"}, {"info string error: go: depth needs a whole number", "bestmove *"}},
    {nullptr, {"go nodes 0"}, {"info string error: go: nodes needs a positive number", "bestmove *"}},
    {nullptr, {"go mate 0"}, {"info string error: *", "bestmove *"}},
    {nullptr,
     {"go movetime soon"},
     {"info string error: go: movetime needs a whole number, not 'soon'", "bestmove *"}},
    // Unknown words and their values are skipped; the rest of the go counts.
    {nullptr, {"go wtime 1000 btime 1000 byoyomi 0"}, {"info string go: skipped 'byoyomi 0'", "bestmove *"}},
    {nullptr, {"go foo depth 2"}, {"info string go: skipped 'foo'", "bestmove *"}},
    {nullptr, {"go foo", "stop"}, {"info string go: skipped 'foo'", "bestmove *"}},
    // Illegal searchmoves are left out; none legal: every move.
    {nullptr,
     {"go searchmoves e2e4 e1g1 depth 5"},
     {"info string go: searchmoves: 'e1g1' is not legal here; left out", "bestmove e2e4"}},
    {nullptr,
     {"go searchmoves e1g1 depth 2"},
     {"info string go: searchmoves: 'e1g1' is not legal here; left out",
      "info string go: no legal move among searchmoves; searching every move", "bestmove *"}},
    // Clock words without our clock are an empty clock: a quick move, no endless analysis.
    {nullptr, {"go btime 1000"}, {"bestmove *"}},
    {nullptr, {"go winc 1000"}, {"bestmove *"}},
    {nullptr, {"go movestogo 10"}, {"bestmove *"}},
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
     {"go wtime 5000 winc 100"},
     {"bestmove *"}},
    // A go during a search nobody stopped ends that search first; each has its bestmove, in order.
    {nullptr, {"go infinite", "go depth 1"}, {"bestmove *", "bestmove *"}},
    {nullptr, {"go ponder wtime 5000 btime 5000", "go depth 1"}, {"bestmove *", "bestmove *"}},
    {nullptr, {"go infinite", "go depth"}, {"bestmove *", "info string error: *", "bestmove *"}},
    {nullptr, {"go perft 8", "go depth 1"}, {"info string perft stopped", "bestmove *"}},
    {nullptr, {"go perft 0"}, {"info string error: go: perft depth must be from 1 to 10"}},
    // No move to make: the score first, then the null move.
    {MatedFen, {"go depth 5"}, {"info depth 0 score mate 0", "bestmove 0000"}},
    {MatedFen, {"go infinite"}, {"info depth 0 score mate 0", "bestmove 0000"}},
    {MatedFen, {"go wtime 1000 btime 1000"}, {"info depth 0 score mate 0", "bestmove 0000"}},
    {StalemateFen, {"go depth 5"}, {"info depth 0 score cp 0", "bestmove 0000"}},
    {StalemateFen, {"go movetime 100"}, {"info depth 0 score cp 0", "bestmove 0000"}},
    // Options not offered are refused.
    {nullptr,
     {"setoption name UCI_Chess960 value true"},
     {"info string error: unknown option 'UCI_Chess960'"}},
    // Every echoed text is quoted alike: at most 80 bytes, then "...".
    {nullptr,
     {"position startpos moves e2e4 " + LongMove},
     {"info string error: bad move text '" + LongMove.substr(0, MaxQuotedBytes) + "...'"}},
    {nullptr,
     {"position fen 8/8/8/8/8/8/8/K1k5 " + LongSide + " - - 0 1"},
     {"info string error: bad FEN: side to move must be 'w' or 'b', not '" +
      LongSide.substr(0, MaxQuotedBytes) + "...'"}},
    {nullptr,
     {"position fen 8/8/8/8/8/8/8/K1k5 w " + LongSide + " - 0 1"},
     {"info string error: bad FEN: bad castling field '" + LongSide.substr(0, MaxQuotedBytes) + "...'"}},
    // A promotion letter in capitals is the same move.
    {PromotionFen, {"position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8N", "go depth 1"}, {"bestmove *"}},
    {PromotionFen, {"go depth 2 searchmoves a7a8N"}, {"bestmove a7a8n"}},
};

// A bestmove is judged by its move alone: a ponder move may follow it.
bool Matches(const std::string& line, const std::string& want, const std::set<std::string>& legal) {
  if (StartsWith(want, "bestmove ")) {
    const std::vector<std::string_view> words = SplitWords(line);
    if (words.size() < 2 || words[0] != "bestmove") return false;
    return want == "bestmove *" ? legal.count(std::string(words[1])) == 1 : want.substr(9) == words[1];
  }
  if (!want.empty() && want.back() == '*') return StartsWith(line, want.substr(0, want.size() - 1));
  return line == want;
}

TEST_F(UciSessionTest, EveryInputGetsItsAnswerAndEveryGoOneBestmove) {
  for (const SessionCase& c : SessionCases) {
    SCOPED_TRACE(c.inputs.front());
    const std::string fen = c.fen ? c.fen : "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    Send("position fen " + fen);
    Take();
    const std::size_t before = BestmovesSoFar();
    std::size_t gos = 0;
    for (const std::string& input : c.inputs) {
      Send(input);
      if (StartsWith(input, "go") && input.find("perft") == std::string::npos) ++gos;
    }
    ASSERT_TRUE(WaitForBestmoves(before + gos)) << "a go was not answered";
    // The position the moves reach, for a move sent after "position".
    std::string searched = fen;
    if (StartsWith(c.inputs.front(), "position fen 8/P6k")) searched = "N7/7k/8/8/8/8/8/K7 b - - 0 1";
    const std::set<std::string> legal = LegalMovesOf(searched);
    std::vector<std::string> answers;
    for (const std::string& line : Take())
      if (IsAnswer(line)) answers.push_back(line);
    ASSERT_EQ(answers.size(), c.answers.size()) << testing::PrintToString(answers);
    for (std::size_t i = 0; i < answers.size(); ++i)
      EXPECT_TRUE(Matches(answers[i], c.answers[i], legal)) << answers[i] << " for " << c.answers[i];
    EXPECT_FALSE(adapter_->Searching());
  }
}

// A promotion in capitals plays the same move as in small letters, and the
// position after it is kept (a refused move would leave none to search).
TEST_F(UciSessionTest, CapitalPromotionLettersPlayTheSameMove) {
  for (const char letter : {'Q', 'R', 'B', 'N'}) {
    SCOPED_TRACE(letter);
    const char lower = static_cast<char>(letter | 0x20);
    Send(std::string("position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8") + lower);
    Take();
    Send("d");
    const std::vector<std::string> small = Take();
    Send(std::string("position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8") + letter);
    Send("d");
    EXPECT_EQ(Take(), small);
  }
  EXPECT_EQ(ParseMoveText("e7e8Q"), ParseMoveText("e7e8q"));
  EXPECT_EQ(ParseMoveText("e7e8K"), 0u);
}

// Nobody reads the answers any more: the first write that fails stops an
// infinite search (which nothing else would end), the adapter writes nothing
// more and takes no further command, and its owner hears of it once.
TEST(UciOutputLost, AFailedWriteStopsTheSearchAndEndsTheLoop) {
  std::mutex mutex;
  std::vector<std::string> written;
  std::atomic<bool> closed{false};
  std::atomic<int> lost{0};
  UciAdapter* self = nullptr;
  UciAdapter adapter(
      [&](const std::string& line) {
        if (closed.load()) {
          self->OutputLost();
          return;
        }
        std::lock_guard lock(mutex);
        written.push_back(line);
      },
      [&] { lost.fetch_add(1); });
  self = &adapter;
  ASSERT_TRUE(adapter.Handle("setoption name Hash value 16"));
  ASSERT_TRUE(adapter.Handle("position startpos"));
  ASSERT_TRUE(adapter.Handle("isready"));
  adapter.WaitForTables();  // readyok is written once the tables are ready
  closed.store(true);
  adapter.Handle("go infinite");
  auto ended = std::async(std::launch::async, [&] { adapter.WaitForSearch(); });
  const bool stopped = ended.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
  if (!stopped) adapter.Handle("stop");  // only so that the test ends
  EXPECT_TRUE(stopped) << "the search ran on with its output gone";
  ended.wait();
  EXPECT_EQ(lost.load(), 1);
  EXPECT_FALSE(adapter.Handle("isready"));
  std::lock_guard lock(mutex);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), "readyok");
}

}  // namespace
}  // namespace dravon
