// The UCI adapter where GUIs and match tools push it: node limits, stops
// that come early, commands sent in one write, short clocks, perft during
// which the loop must stay responsive, threads and memory the system refuses,
// output nobody can read and input nobody should echo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/board/notation.h"
#include "engine/platform/memory.h"
#include "engine/platform/os_thread.h"
#include "engine/platform/processors.h"
#include "engine/search/limits.h"
#include "frontend/benchmark_run.h"
#include "frontend/input_text.h"
#include "frontend/request_builder.h"
#include "frontend/uci.h"
#include "frontend/uci_go.h"
#include "frontend/words.h"
#include "tests/uci_fixture.h"

namespace dravon {
namespace {

// The legal moves after "position <position>", as UCI texts.
std::set<std::string> LegalAfter(const std::string& position) {
  const std::vector<std::string_view> words = SplitWords(position);
  std::string fen;
  std::vector<std::string> moves;
  std::size_t i = 1;
  if (words.size() > 1 && words[1] == "fen")
    for (i = 2; i < words.size() && words[i] != "moves"; ++i)
      fen += (fen.empty() ? "" : " ") + std::string(words[i]);
  else
    i = 2;
  if (i < words.size() && words[i] == "moves")
    for (++i; i < words.size(); ++i) moves.emplace_back(words[i]);
  auto request = std::make_unique<EngineRequest>();
  const RequestPositionResult result = FillRequestPosition(*request, fen, moves);
  EXPECT_TRUE(result.ok()) << position;
  std::set<std::string> legal;
  for (const Move m : result.board.LegalMoves()) legal.insert(MoveText(m));
  return legal;
}

std::string BestmoveMove(const std::string& line) {
  const std::vector<std::string_view> words = SplitWords(line);
  return words.size() > 1 ? std::string(words[1]) : std::string();
}

// The node count of the last info line that has one.
std::uint64_t LastNodes(const std::vector<std::string>& lines) {
  std::uint64_t nodes = 0;
  for (const std::string& line : lines) {
    const std::vector<std::string_view> words = SplitWords(line);
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
      if (words[0] == "info" && words[i] == "nodes")
        std::from_chars(words[i + 1].data(), words[i + 1].data() + words[i + 1].size(), nodes);
  }
  return nodes;
}

class UciRobustnessTest : public UciFixture {
 protected:
  void TearDown() override {
    UciFixture::TearDown();
    SetThreadStartGate(nullptr);
    SetAllocationGate(nullptr);
  }

  // Blocks until `count` bestmove lines have been written in all (a guard
  // against a hang, not a timing test).
  void WaitForBestmoves(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [](const std::string& l) {
               return StartsWith(l, "bestmove");
             })) >= count;
    });
  }

  static std::vector<std::string> Bestmoves(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
      if (StartsWith(line, "bestmove")) found.push_back(line);
    return found;
  }
  static std::vector<std::string> Errors(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
      if (StartsWith(line, "info string error")) found.push_back(line);
    return found;
  }

  // Exactly one bestmove, legal after `position`.
  void ExpectOneLegalBestmove(const std::vector<std::string>& lines, const std::string& position) {
    const std::vector<std::string> best = Bestmoves(lines);
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(LegalAfter(position).count(BestmoveMove(best[0])), 1u) << best[0];
  }
};

// A new game clears the whole table before the search starts; its nodes are
// the only ones a node limit may count.
TEST_F(UciRobustnessTest, NodeLimitCountsOnlyTheNewRunAfterATableClear) {
  Send("setoption name Hash value 256");  // a clear long enough for any stale count to be seen
  const char* const positions[] = {
      "position startpos moves e2e4",
      "position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
      "position fen 8/5pk1/6p1/8/3R4/6P1/5PK1/2r5 b - - 0 40",
      "position fen r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 0 8",
  };
  for (int round = 0; round < 2; ++round) {
    for (const char* position : positions) {
      SCOPED_TRACE(position);
      Send(position);
      Take();
      const std::vector<std::string> lines = GoAndWait("go nodes 5000");
      ExpectOneLegalBestmove(lines, position);
      EXPECT_TRUE(Errors(lines).empty());
    }
  }
}

// One thread, the same position from cleared tables: the same nodes and the
// same move, a few hundred nodes past the limit at most.
TEST_F(UciRobustnessTest, NodeLimitStopsOneThreadOnTheSameNodeEveryTime) {
  for (const std::uint64_t limit : {100u, 3000u, 40000u}) {
    SCOPED_TRACE(limit);
    std::vector<std::uint64_t> nodes;
    std::vector<std::string> moves;
    for (int run = 0; run < 2; ++run) {
      Send("ucinewgame");
      Send("position startpos moves d2d4 g8f6 c2c4");
      Take();
      const std::vector<std::string> lines = GoAndWait("go nodes " + std::to_string(limit));
      ASSERT_EQ(Bestmoves(lines).size(), 1u);
      moves.push_back(Bestmoves(lines)[0]);
      nodes.push_back(LastNodes(lines));
    }
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_EQ(moves[0], moves[1]);
    // The first iteration is always completed, so a tiny limit may be passed by that.
    if (limit >= 3000) {
      EXPECT_GE(nodes[0], limit);
    }
    EXPECT_LE(nodes[0], limit + 600);
  }
}

// With eight threads the stop can arrive while the secondary threads start:
// the search still completes depth 1 and answers with a move.
TEST_F(UciRobustnessTest, StopDuringThreadStartUpStillGivesALegalMove) {
  Send("setoption name Threads value 8");
  const std::string position = "position startpos moves e2e4 c7c5";
  Send(position);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    Take();
    Send("go infinite");
    Send("stop");
    adapter_->WaitForSearch();
    ExpectOneLegalBestmove(Take(), position);
    ExpectOneLegalBestmove(GoAndWait("go movetime 1"), position);
  }
}

// What an analysis GUI sends when the user moves during infinite analysis.
TEST_F(UciRobustnessTest, StopPositionGoInOneWriteAnswersEveryGo) {
  Send("setoption name Threads value 8");
  const std::string before = "position startpos moves g1f3";
  const std::string after = "position startpos moves g1f3 d7d5";
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    Send(before);
    Take();
    Send("go infinite");
    Send("stop");
    Send(after);
    Send("go depth 3");
    adapter_->WaitForSearch();
    const std::vector<std::string> lines = Take();
    EXPECT_TRUE(Errors(lines).empty()) << Errors(lines)[0];
    const std::vector<std::string> best = Bestmoves(lines);
    ASSERT_EQ(best.size(), 2u);
    EXPECT_EQ(LegalAfter(before).count(BestmoveMove(best[0])), 1u) << best[0];
    EXPECT_EQ(LegalAfter(after).count(BestmoveMove(best[1])), 1u) << best[1];
  }
}

// A client that sends its next go the moment it reads bestmove is served.
TEST_F(UciRobustnessTest, GoSentAsSoonAsBestmoveIsReadIsAccepted) {
  Send("position startpos");
  Take();
  for (std::size_t i = 1; i <= 30; ++i) {
    Send("go depth 1");
    WaitForBestmoves(i);
  }
  adapter_->WaitForSearch();
  const std::vector<std::string> lines = Take();
  EXPECT_TRUE(Errors(lines).empty()) << Errors(lines)[0];
  EXPECT_EQ(Bestmoves(lines).size(), 30u);
}

TEST_F(UciRobustnessTest, PerftRunsOffTheInputThreadAndStops) {
  Send("position startpos");
  Take();
  Send("go perft 8");  // minutes of work
  Send("isready");
  EXPECT_TRUE(adapter_->Searching());
  Send("stop");
  adapter_->WaitForSearch();
  const std::vector<std::string> lines = Take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "readyok"), lines.end());
  EXPECT_TRUE(Errors(lines).empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "info string perft stopped"), lines.end());
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
    return StartsWith(l, "Nodes searched") || StartsWith(l, "bestmove");
  }));
  // The loop is free again, and a stopped perft leaves nothing behind.
  Take();
  const std::vector<std::string> counted = GoAndWait("go perft 3");
  ASSERT_FALSE(counted.empty());
  EXPECT_EQ(counted.back(), "Nodes searched: 8902");
}

ResultLimits BudgetOf(const std::string& words, int moveOverheadMs = UciDefaultMoveOverheadMs) {
  GoCommand go;
  EXPECT_EQ(ParseGo(SplitWords(words), go), "");
  auto request = std::make_unique<EngineRequest>();
  PlanGo(go, 0, *request, moveOverheadMs);
  EXPECT_EQ(request->mode, ModeTimed);
  EXPECT_EQ(request->clockInMs, 1);
  return TimedBudgetMs(*request, false);
}

TEST(UciClock, BudgetsAreMillisecondsOfTheClockLeft) {
  // Under a second the engine used to see 0 s and spend its 350 ms minimum.
  const ResultLimits short400 = BudgetOf("wtime 400 btime 400");
  EXPECT_LT(short400.maxTime, 100u);
  EXPECT_GE(short400.targetTime, 1u);
  EXPECT_LE(short400.targetTime, short400.maxTime);

  // An increment under a second counts.
  const ResultLimits plain = BudgetOf("wtime 10000 btime 10000");
  const ResultLimits increment = BudgetOf("wtime 10000 btime 10000 winc 500 binc 500");
  EXPECT_GE(increment.targetTime, plain.targetTime + 300);
  EXPECT_LE(increment.maxTime, 10000u / 2);

  // The move overhead comes off the clock first.
  EXPECT_LT(BudgetOf("wtime 2000 btime 2000", 1000).targetTime,
            BudgetOf("wtime 2000 btime 2000", 0).targetTime);

  // A nearly empty clock still allows a move, never more than is there.
  for (const char* words :
       {"wtime 0 btime 0", "wtime 5 btime 5", "wtime -100 btime 5", "wtime 40 btime 40"}) {
    SCOPED_TRACE(words);
    const ResultLimits tiny = BudgetOf(words);
    EXPECT_GE(tiny.targetTime, 1u);
    EXPECT_LE(tiny.maxTime, 40u);
  }

  // One move to go may use most of the clock, but not all of it.
  const ResultLimits last = BudgetOf("wtime 10000 btime 10000 movestogo 1");
  EXPECT_GT(last.maxTime, 5000u);
  EXPECT_LT(last.maxTime, 10000u);
}

TEST(UciClock, HugeClocksAreClampedNotOverflowed) {
  for (const char* words : {"wtime 2147483648000 btime 1", "wtime 99999999999999999999999 btime 1",
                            "wtime 9223372036854775807 btime 1 winc 9223372036854775807 binc 1"}) {
    SCOPED_TRACE(words);
    GoCommand go;
    ASSERT_EQ(ParseGo(SplitWords(words), go), "");
    auto request = std::make_unique<EngineRequest>();
    const GoPlan plan = PlanGo(go, 0, *request);
    EXPECT_GT(request->timeLeft, 0);  // the whole seconds saturate instead of wrapping
    EXPECT_GT(plan.stopAfterMs, 0);
    const ResultLimits limits = TimedBudgetMs(*request, false);
    EXPECT_GT(limits.targetTime, 1000000u);
    EXPECT_GE(limits.maxTime, limits.targetTime);
  }
}

TEST_F(UciRobustnessTest, MoveOverheadIsAnOption) {
  Take();
  Send("uci");
  const std::vector<std::string> lines = Take();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "option name Move Overhead type spin default 30 min 0 max 5000"),
      lines.end());
  Send("setoption name Move Overhead value 100");
  EXPECT_TRUE(Take().empty());
  for (const char* bad : {"setoption name Move Overhead value -1", "setoption name Move Overhead value 5001",
                          "setoption name Move Overhead value soon"}) {
    Send(bad);
    EXPECT_EQ(Errors(Take()).size(), 1u) << bad;
  }
}

// Every thread start fails: the go is answered from a search on the input
// thread itself.
TEST_F(UciRobustnessTest, RefusedSearchThreadStillAnswersTheGo) {
  const std::string position = "position startpos moves e2e4";
  Send(position);
  Send("isready");
  Take();
  SetThreadStartGate([] { return false; });
  for (const char* go : {"go infinite", "go depth 4", "go wtime 1000 btime 1000"}) {
    SCOPED_TRACE(go);
    const std::vector<std::string> lines = GoAndWait(go);
    ASSERT_EQ(Errors(lines).size(), 1u);
    EXPECT_NE(Errors(lines)[0].find("could not start the search thread"), std::string::npos);
    ExpectOneLegalBestmove(lines, position);
  }
  const std::vector<std::string> perft = GoAndWait("go perft 2");
  EXPECT_EQ(Errors(perft).size(), 1u);
  SetThreadStartGate(nullptr);
  Send("isready");
  EXPECT_EQ(Take(), std::vector<std::string>{"readyok"});
}

std::atomic<int> StartsLeft{0};

// The adapter's own two threads start; the engine's secondary threads do not.
TEST_F(UciRobustnessTest, RefusedSecondaryThreadsAreNamedAndTheSearchGoesOn) {
  if (UsableProcessorCount() < 2) GTEST_SKIP() << "one processor: no secondary threads to refuse";
  const std::string position = "position startpos moves d2d4";
  Send(position);
  Send("setoption name Threads value 4");
  Send("isready");
  Take();
  SetThreadStartGate([] { return StartsLeft.fetch_sub(1) > 0; });
  StartsLeft = 2;
  const std::vector<std::string> lines = GoAndWait("go depth 4");
  ASSERT_EQ(Errors(lines).size(), 1u);
  EXPECT_TRUE(StartsWith(Errors(lines)[0], "info string error: could not start search thread"))
      << Errors(lines)[0];
  EXPECT_NE(Errors(lines)[0].find("searched with 1"), std::string::npos) << Errors(lines)[0];
  ExpectOneLegalBestmove(lines, position);
}

TEST_F(UciRobustnessTest, ShortOfMemoryTheEngineTakesWhatThereIs) {
  const std::string position = "position startpos";
  Send(position);
  // Blocks of the 256 MB tables are refused, the smaller ones granted.
  SetAllocationGate([](std::size_t bytes) { return bytes <= (std::size_t{40} << 20); });
  Send("setoption name Hash value 256");
  Send("isready");
  std::vector<std::string> lines = Take();
  ASSERT_EQ(Errors(lines).size(), 1u);
  EXPECT_NE(Errors(lines)[0].find("could not get 256 MB of hash memory; using"), std::string::npos)
      << Errors(lines)[0];
  EXPECT_EQ(lines.back(), "readyok");
  ExpectOneLegalBestmove(GoAndWait("go depth 3"), position);

  // No memory at all: still one legal answer.
  SetAllocationGate([](std::size_t) { return false; });
  Send("setoption name Hash value 64");
  lines = GoAndWait("go depth 3");
  EXPECT_FALSE(Errors(lines).empty());
  ExpectOneLegalBestmove(lines, position);
}

TEST_F(UciRobustnessTest, EchoedInputIsShortAndPrintable) {
  const std::string inputs[] = {
      std::string("frob\0nicate\x1b[2J\xff\xfe", 17),
      std::string(1 << 20, 'x'),
      "setoption name " + std::string(5000, 'y') + " value 1",
      "setoption name Hash value " + std::string(3000, '9') + "\x07",
      "position " + std::string(4000, 'q'),
  };
  for (const std::string& input : inputs) {
    Take();
    Send(input);
    const std::vector<std::string> lines = Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(StartsWith(lines[0], "info string error: "));
    EXPECT_LT(lines[0].size(), 200u);
    EXPECT_TRUE(std::all_of(lines[0].begin(), lines[0].end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x20 && c < 0x7F;
    })) << lines[0];
  }
  // An unknown go word is only skipped, quoted the same way, and the go is answered.
  const std::vector<std::string> go = GoAndWait("go depth 1 " + std::string(2000, 'z'));
  ASSERT_FALSE(go.empty());
  EXPECT_EQ(go.front(), "info string go: skipped '" + std::string(MaxQuotedBytes, 'z') + "...'");
  EXPECT_TRUE(StartsWith(go.back(), "bestmove "));
  EXPECT_EQ(QuotedInput(std::string("a\0b\\", 4)), "'a\\x00b\\\\'");
  EXPECT_EQ(QuotedInput(std::string(100, 'w')), "'" + std::string(MaxQuotedBytes, 'w') + "...'");
}

TEST(UciCommandLoop, OverlongLineIsRefusedAndTheLoopGoesOn) {
  std::istringstream in(std::string(MaxInputLineBytes + 10, 'p') + "\nisready\r\nquit\n");
  std::ostringstream out;
  EXPECT_EQ(RunUci(in, out), 0);
  EXPECT_EQ(out.str(), "info string error: input line longer than " + std::to_string(MaxInputLineBytes) +
                           " bytes; ignored\nreadyok\n");
}

// A stream that refuses every byte, like a full disk.
struct FullBuffer : std::streambuf {
  int overflow(int) override { return traits_type::eof(); }
};

TEST(UciCommandLoop, OutputThatCannotBeWrittenEndsTheLoopWithFailure) {
  std::istringstream in("uci\nisready\nquit\n");
  FullBuffer full;
  std::ostream out(&full);
  EXPECT_EQ(RunUci(in, out), 1);
}

TEST(DravonCliOutput, FullDiskMakesTheExitCodeNonZero) {
  const std::string cli = std::string("'") + DRAVON_CLI_PATH + "' ";
  for (const std::string& command : {cli + "bench --depth 2 --json --quiet", cli + "perft 3", cli + "eval",
                                     "printf 'uci\\nquit\\n' | " + cli + "uci"}) {
    SCOPED_TRACE(command);
    const int status = std::system((command + " >/dev/full 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
  }
}

// Many GUIs start engines with SIGPIPE ignored: a closed reader then shows
// only as a failed write. The engine must stop its search and end then, not
// when its input next says something (here: never, the input stays open).
TEST(DravonCliOutput, ClosedReaderEndsTheSearchAndTheProcess) {
  int input[2];
  int output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  const std::string command = std::string("exec '") + DRAVON_CLI_PATH + "' uci";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGPIPE, SIG_IGN);  // kept across exec
    dup2(input[0], 0);
    dup2(output[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    for (const int fd : {input[0], input[1], output[0], output[1], null}) close(fd);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  close(output[0]);  // nobody reads
  const std::string go = "go infinite\n";
  ASSERT_EQ(write(input[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
  // A guard against a hang, not a timing test.
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 1200 && ended == 0; ++i) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) usleep(100000);
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  close(input[1]);
  ASSERT_NE(ended, 0) << "the search ran on with nobody reading";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// A GUI starts "dravon" without arguments and speaks first: it gets the UCI
// loop, its first line answered too. Other input, or none, gets the help.
TEST(DravonCliOutput, WithoutArgumentsAGuiGetsTheUciLoop) {
  const std::string cli = std::string("'") + DRAVON_CLI_PATH + "'";
  const auto run = [&](const std::string& input) {
    const std::string out = ::testing::TempDir() + "dravon_noargs_" + std::to_string(::getpid()) + ".out";
    const int status = std::system(("printf '" + input + "' | " + cli + " >" + out + " 2>/dev/null").c_str());
    std::ifstream file(out);
    std::stringstream text;
    text << file.rdbuf();
    std::remove(out.c_str());
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str());
  };
  const auto [uciCode, uci] = run("\\nuci\\nisready\\nposition startpos\\ngo depth 1\\nquit\\n");
  EXPECT_EQ(uciCode, 0);
  EXPECT_EQ(uci.rfind("id name Dravon ", 0), 0u) << uci;
  EXPECT_NE(uci.find("\nuciok\nreadyok\n"), std::string::npos) << uci;
  EXPECT_NE(uci.find("\nbestmove "), std::string::npos) << uci;
  for (const std::string& other : {std::string("isready\\n"), std::string("")}) {
    SCOPED_TRACE(other);
    const auto [code, text] = run(other);
    EXPECT_EQ(code, 0);
    EXPECT_NE(text.find("bench"), std::string::npos) << text;
    EXPECT_EQ(text.find("uciok"), std::string::npos);
  }
}

struct QuietView final : UndisplayedView {
  void ShowError(std::string_view text, std::string_view) override { error = text; }
  std::string error;
};

RunSettings DepthRun() {
  RunSettings settings;
  settings.runMilliseconds = 0;
  settings.mode = ModeDepth;
  settings.depth = 3;
  settings.timerMilliseconds = 0;
  return settings;
}

TEST(BenchmarkRunFailures, WorkerThatCannotStartIsMemoryProblems) {
  QuietView view;
  BenchmarkRun run(view, Language::English, DepthRun());
  ASSERT_EQ(run.InitEngine(16), EngineInitialised);
  SetThreadStartGate([] { return false; });
  run.StartStopPressed(1);
  SetThreadStartGate(nullptr);
  EXPECT_EQ(view.error, "Memory problems");
  EXPECT_FALSE(run.Active());
  run.Close();
}

TEST(BenchmarkRunFailures, RunKnowsTheSearchThreadsThatDidNotStart) {
  if (UsableProcessorCount() < 2) GTEST_SKIP() << "one processor: no secondary threads to refuse";
  QuietView view;
  BenchmarkRun run(view, Language::English, DepthRun());
  ASSERT_EQ(run.InitEngine(16), EngineInitialised);
  StartsLeft = 1;  // the worker
  SetThreadStartGate([] { return StartsLeft.fetch_sub(1) > 0; });
  run.StartStopPressed(4);
  run.WaitForRun();
  SetThreadStartGate(nullptr);
  const RunSnapshot snapshot = run.Snapshot();
  EXPECT_EQ(snapshot.threadsStarted, 1);
  EXPECT_EQ(snapshot.threadsWanted, std::min(4, UsableProcessorCount()));
  run.Close();
}

}  // namespace
}  // namespace dravon
