#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/board/notation.h"
#include "engine/interface/hash_tables.h"
#include "engine/platform/memory.h"
#include "frontend/processor.h"
#include "frontend/request_builder.h"
#include "frontend/uci.h"
#include "tests/uci_fixture.h"

namespace dravon {
namespace {

// The adapter fixture, and the board it holds as a FEN.
class UciTest : public UciFixture {
 protected:
  // Asks the adapter itself through its "d" command, so the result is the board it really holds.
  // Unread output is dropped first, so collect any lines still needed before calling this. An
  // empty string means no "Fen: " line came.
  std::string BoardFen() {
    Take();
    Send("d");
    for (const std::string& line : Take())
      if (StartsWith(line, "Fen: ")) return line.substr(5);
    return {};
  }
};

// Keeps whole lines, so callers can count them and still see a ponder move after the best move.
std::vector<std::string> Bestmoves(const std::vector<std::string>& lines) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (StartsWith(line, "bestmove")) found.push_back(line);
  return found;
}

// The lines other than the search's progress reports.
std::vector<std::string> Answers(const std::vector<std::string>& lines) {
  std::vector<std::string> answers;
  // Errors and notes travel as "info string", so these lines are kept although they share the
  // "info " prefix with progress reports.
  for (const std::string& line : lines)
    if (!StartsWith(line, "info ") || StartsWith(line, "info string")) answers.push_back(line);
  return answers;
}

// Tells a genuine "bestmove 0000", sent when there is no legal move, from one sent because the
// search failed. The whole line must match.
bool EngineGaveNoMove(const std::vector<std::string>& lines) {
  return std::find(lines.begin(), lines.end(), "info string error: the engine returned no move") !=
         lines.end();
}

TEST_F(UciTest, IdentifiesItselfWithOptionsThenUciok) {
  Take();
  Send("uci");
  const std::vector<std::string> lines = Take();
  // Two id lines, three options and uciok make six; the assertion also guards the indexing below.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], std::string("id name Dravon ") + DRAVON_VERSION);
  EXPECT_TRUE(StartsWith(lines[1], "id author "));
  // Hash up to the machine's memory (at most 64 GiB), Threads up to 256.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "option name Hash type spin default 256 min 1 max " + std::to_string(UciMaxHashMb())),
            lines.end());
  EXPECT_GE(UciMaxHashMb(), 1);
  EXPECT_LE(UciMaxHashMb(), 65536);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "option name Threads type spin default 1 min 1 max 256"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "option name Clear Hash type button"), lines.end());
  EXPECT_EQ(lines.back(), "uciok");
  Send("isready");
  EXPECT_EQ(Take(), std::vector<std::string>{"readyok"});
}

// Each position command starts afresh instead of adding to the previous one. In the first case the
// pawn moves reset the halfmove clock and g1f3 makes it 1; Black's e7e5 raised the move number to
// 2.
TEST_F(UciTest, PositionCommandsSetTheBoard) {
  Send("position startpos moves e2e4 e7e5 g1f3");
  EXPECT_EQ(BoardFen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
  Send("position fen 8/4P1k1/8/8/8/8/8/4K3 w - - 0 1 moves e7e8q g7h6");
  EXPECT_EQ(BoardFen(), "4Q3/8/7k/8/8/8/8/4K3 w - - 1 2");
  Send("position startpos");
  EXPECT_EQ(BoardFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

TEST_F(UciTest, BadInputGetsOneErrorLineAndChangesNothing) {
  Send("position startpos moves d2d4");
  const std::string fen = BoardFen();
  const char* const inputs[] = {
      "frobnicate",
      "position",
      "position middlegame",
      "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",
      "position fen",
      "position startpos moves e2e4 e7e5 e1e3",
      "position startpos moves e2e4 zz",
      "position startpos e2e4",
      "go perft 0",
      "setoption name Hash value 0",
      "setoption name Hash value lots",
      "setoption name Threads value 257",
      "setoption name Threads value 0",
      "setoption name Frobs value 1",
      "setoption Hash 16",
  };
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    Send("position startpos moves d2d4");  // each input judged alone: a refused position would refuse go
    Take();
    Send(input);
    const std::vector<std::string> lines = Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(StartsWith(lines[0], "info string error: ")) << lines[0];
    EXPECT_EQ(BoardFen(), fen);
  }
}

// More threads than this machine has processors: accepted, said so, and
// the search runs on all of them.
TEST_F(UciTest, ThreadsAboveTheProcessorsAreAcceptedAndUsed) {
  Send("isready");
  // Drops the readyok, so the next Take holds only what setoption printed.
  Take();
  Send("setoption name Threads value 48");
  const std::vector<std::string> answer = Take();
  // The answer depends on the machine: with 8 processors the note must appear, with 64 nothing may
  // be printed.
  if (ProcessorCount() < 48) {
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0], "info string 48 threads on " + std::to_string(ProcessorCount()) +
                             " usable processors: the threads share them");
  } else {
    EXPECT_TRUE(answer.empty());
  }
  Send("position startpos moves e2e4 e7e5");
  const std::vector<std::string> lines = GoAndWait("go depth 8");
  ASSERT_EQ(Bestmoves(lines).size(), 1u);
  EXPECT_NE(Bestmoves(lines)[0], "bestmove 0000");
  EXPECT_GE(EngineThreadLimit(), 48u);
}

// A Hash the machine cannot give beside the present tables: the old ones go
// first and the new main table takes what can be had; the message names the
// size in use, and the next search runs on it.
TEST_F(UciTest, HashThatCannotBeHadFallsBackToWhatCanAndSaysSo) {
  Send("isready");
  Take();
  SetAllocationGate([](std::size_t bytes) { return bytes < 100u << 20; });
  Send("setoption name Hash value 512");
  SetAllocationGate(nullptr);
  // 99 MiB of main table, the largest whole MiB the gate lets through, and the 32 MiB second table.
  EXPECT_EQ(Take(),
            std::vector<std::string>{"info string error: could not get 512 MB of hash memory; using 131 MB"});
  EXPECT_EQ(HashMemory.mainBytes, 99u << 20);
  Send("setoption name Hash value 32");
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(HashMemory.mainBytes, 28u << 20);
  Send("position startpos");
  const std::vector<std::string> lines = GoAndWait("go depth 6");
  ASSERT_EQ(Bestmoves(lines).size(), 1u);
  EXPECT_NE(Bestmoves(lines)[0], "bestmove 0000");
}

TEST_F(UciTest, PerftCountsTheMoveTree) {
  Send("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  Take();
  const std::vector<std::string> lines = GoAndWait("go perft 2");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Nodes searched: 2039");
  // Counts the per-move lines: in "e2a6: 46" the first ": " is at index 4, while in "Nodes
  // searched: " it is at 14. A promotion would put it at 5, but no pawn can promote on the first
  // move here.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(": ") == 4; }),
            48);
}

// Each go, whatever its limits, ends in exactly one bestmove, and with moves
// on the board that is one of them.
TEST_F(UciTest, EveryGoGivesExactlyOneLegalBestmove) {
  const char* const gos[] = {"go depth 1", "go movetime 20", "go nodes 500",
                             "go wtime 2000 btime 2000 winc 10 binc 10", "go depth 0"};
  Send("position startpos moves e2e4");
  std::vector<std::string> legal;
  // A separate board reaches the same position, so the legal moves do not come from the adapter
  // being tested.
  GameBoard board;
  InterfaceMove played;
  board.Play("e2e4", played);
  for (const Move m : board.LegalMoves()) legal.push_back(MoveText(m));
  for (const char* go : gos) {
    SCOPED_TRACE(go);
    Take();
    const std::vector<std::string> lines = GoAndWait(go);
    const std::vector<std::string> best = Bestmoves(lines);
    ASSERT_EQ(best.size(), 1u);
    // "bestmove " is 9 characters long. In "bestmove e7e5 ponder g1f3" the next space is at 13,
    // giving 4 characters; without a ponder move find returns npos and substr stops at the end of
    // the line.
    const std::string move = best[0].substr(9, best[0].find(' ', 9) - 9);
    EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << best[0];
    EXPECT_FALSE(EngineGaveNoMove(lines));
  }
}

TEST_F(UciTest, InfiniteAndPonderWaitForStopAndStayResponsive) {
  for (const char* go : {"go infinite", "go ponder wtime 5000 btime 5000"}) {
    SCOPED_TRACE(go);
    Take();
    Send(go);
    Send("isready");
    EXPECT_EQ(Answers(Take()), std::vector<std::string>{"readyok"});
    EXPECT_TRUE(adapter_->Searching());
    Send("stop");
    adapter_->WaitForSearch();
    EXPECT_EQ(Bestmoves(Take()).size(), 1u);
  }
  // A ponderhit turns the ponder search into our move; its bestmove follows.
  Send("go ponder wtime 300 btime 300");
  Send("ponderhit");
  adapter_->WaitForSearch();
  EXPECT_EQ(Bestmoves(Take()).size(), 1u);
}

// After the ponderhit every limit of the go still holds, so the move ends
// by itself with no stop; a node limit ends it on the very node (one thread)
// the same go without ponder ends on, with the same move.
TEST_F(UciTest, PonderhitKeepsEveryLimitOfTheGo) {
  struct Case {
    const char* position;
    const char* limits;
  };
  const Case cases[] = {
      {"position startpos moves e2e4", "nodes 1000"},
      {"position startpos moves d2d4 d7d5", "nodes 5000"},
      {"position startpos moves e2e4", "depth 3"},
      // The clock is far from running out: the node limit ends the move.
      {"position startpos moves g1f3", "nodes 2000 wtime 600000 btime 600000"},
      {"position startpos moves c2c4", "depth 2 movetime 600000"},
      {"position fen k7/2K5/pP6/P7/8/8/8/8 w - - 0 1", "mate 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << ", " << c.limits);
    Send(c.position);
    Send("ucinewgame");
    const std::vector<std::string> plain = Answers(GoAndWait(std::string("go ") + c.limits));
    Send("ucinewgame");
    Send(std::string("go ponder ") + c.limits);
    Send("ponderhit");
    adapter_->WaitForSearch();
    const std::vector<std::string> pondered = Answers(Take());
    ASSERT_EQ(Bestmoves(plain).size(), 1u);
    EXPECT_EQ(Bestmoves(pondered), Bestmoves(plain));
  }
}

TEST_F(UciTest, NoLegalMoveGivesNullBestmoveWithoutError) {
  for (const char* position : {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",     // mated
                               "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {  // stalemate
    SCOPED_TRACE(position);
    Send(position);
    Take();
    const std::vector<std::string> lines = GoAndWait("go depth 3");
    // Comparing the whole list also rules out a ponder move after the null move.
    EXPECT_EQ(Bestmoves(lines), std::vector<std::string>{"bestmove 0000"});
    EXPECT_FALSE(EngineGaveNoMove(lines));
  }
}

// UCI counts mates in moves, from the side to move: mating (+) or being mated (-).
TEST_F(UciTest, ReportsMateDistancesInMoves) {
  struct Case {
    const char* position;
    const char* bestmove;
    // The space at each end makes the number match whole, so " score mate 1 " does not match a
    // mate in 12.
    const char* score;
  };
  // Plies become moves: b6b7, a8a7, b7b8 with promotion is three plies, reported as mate 2. In the
  // last case a8b8 is forced and h1h8 mates, reported as -1.
  const Case cases[] = {
      {"position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "bestmove a1a8", " score mate 1 "},
      {"position fen k7/2K5/pP6/P7/8/8/8/8 w - - 0 1", "bestmove b6b7", " score mate 2 "},
      {"position fen k7/8/1K6/8/8/8/8/7R b - - 0 1", "bestmove a8b8", " score mate -1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Send(c.position);
    Take();
    const std::vector<std::string> lines = GoAndWait("go depth 5");
    EXPECT_FALSE(EngineGaveNoMove(lines));
    ASSERT_EQ(Bestmoves(lines).size(), 1u);
    // Only the start of the line has to match, so a ponder move may follow.
    EXPECT_EQ(Bestmoves(lines)[0].rfind(c.bestmove, 0), 0u) << Bestmoves(lines)[0];
    bool mateReported = false;
    // One report with the score is enough, since shallower depths may not see the mate yet.
    for (const std::string& line : lines) mateReported |= line.find(c.score) != std::string::npos;
    EXPECT_TRUE(mateReported);
  }
}

}  // namespace
}  // namespace dravon
