// The UCI adapter as analysis GUIs use it: mates searched to the end, go
// mate, searchmoves, MultiPV, hashfull, seldepth, refused positions and the
// protocol's other commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/board/notation.h"
#include "engine/search/iteration.h"
#include "frontend/request_builder.h"
#include "frontend/uci.h"
#include "tests/uci_fixture.h"

namespace dravon {
namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The word after `key` in an info line, empty when absent.
std::string Field(const std::string& line, const std::string& key) {
  const std::vector<std::string> words = Words(line);
  for (std::size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == key) return words[i + 1];
  return {};
}

int IntField(const std::string& line, const std::string& key) {
  const std::string value = Field(line, key);
  return value.empty() ? -1 : std::stoi(value);
}

// "cp 12" or "mate 3" as one number that orders like the score.
int ScoreValue(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  for (std::size_t i = 0; i + 2 < words.size(); ++i) {
    if (words[i] != "score") continue;
    const int n = std::stoi(words[i + 2]);
    if (words[i + 1] == "cp") return n;
    return n > 0 ? 100000 - n : -100000 - n;
  }
  ADD_FAILURE() << "no score in: " << line;
  return 0;
}

std::string FirstPvMove(const std::string& line) { return Field(line, "pv"); }

bool IsPvLine(const std::string& line) {
  return StartsWith(line, "info ") && line.find(" pv ") != std::string::npos;
}

std::vector<std::string> PvLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(out), IsPvLine);
  return out;
}

std::string BestmoveOf(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (StartsWith(line, "bestmove ")) return Words(line)[1];
  return {};
}

std::vector<std::string> LegalMoves(const std::string& fen) {
  GameBoard board;
  EXPECT_EQ(board.Load(fen), "") << fen;
  std::vector<std::string> texts;
  for (const Move m : board.LegalMoves()) texts.push_back(MoveText(m));
  return texts;
}

// An adapter whose answers are collected; small hash so each test starts fast.
class UciAnalysisTest : public UciFixture {
 protected:
  void SetUp() override { Restart(); }

  // A new adapter with the default options, its first answers dropped.
  void Restart() {
    UciFixture::Restart();
    Take();
  }

  // Waits until a line not yet taken satisfies `want` (the limit guards
  // against a hang; it is no timing test).
  bool WaitForLine(const std::function<bool(const std::string&)>& want) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(2), [&] {
      return std::any_of(lines_.begin() + static_cast<std::ptrdiff_t>(taken_), lines_.end(), want);
    });
  }
};

struct ForcedMate {
  const char* game;
  const char* fen;
  int moves;                       // the shortest mate, in moves
  std::vector<std::string> mates;  // every first move that mates that fast
};

// Positions from played games, each a forced mate; the distance and the
// mating first moves were found with an independent engine.
const ForcedMate ForcedMates[] = {
    {"Morphy-Duke Karl/Count Isouard 1858, 17.Rd8#",
     "1n2kb1r/p4ppp/4q3/4p1B1/4P3/8/PPP2PPP/2KR4 w k - 0 17",
     1,
     {"d1d8"}},
    {"Fool's mate, 2...Qh4#", "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", 1, {"d8h4"}},
    {"Blackburne Shilling trap, 7...Nf3#",
     "r1b1kbnr/pppp1Npp/8/8/3nq3/8/PPPPBP1P/RNBQKR2 b Qkq - 1 7",
     1,
     {"d4f3"}},
    {"Morphy-Duke Karl/Count Isouard 1858, 16.Qb8+",
     "4kb1r/p2n1ppp/4q3/4p1B1/4P3/1Q6/PPP2PPP/2KR4 w k - 0 16",
     2,
     {"b3b8"}},
    {"Anderssen-Kieseritzky 1851, 22.Qf6+",
     "r1bk2nr/p2p1pNp/n2B4/1p1NP2P/6P1/3P1Q2/P1P1K3/q5b1 w - - 1 22",
     2,
     {"f3f6"}},
    {"Legall's mate, 6.Bxf7+",
     "rn1qkbnr/ppp2p1p/3p2p1/4N3/2B1P3/2N5/PPPP1PPP/R1BbK2R w KQkq - 0 6",
     2,
     {"c4f7"}},
    {"Anderssen-Kieseritzky 1851, 21.Nxg7+",
     "r1b1k1nr/p2p1ppp/n2B4/1p1NPN1P/6P1/3P1Q2/P1P1K3/q5b1 w kq - 2 21",
     3,
     {"f5g7"}},
    {"Anderssen-Dufresne 1852, 22.Bf5+",
     "1r4r1/pbpknp1p/1b3P2/8/8/B1PB1q2/P4PPP/3R2K1 w - - 0 22",
     3,
     {"d3f5"}},
    {"Reti-Tartakower 1910, 9.Qd8+",
     "rnb1kb1r/pp3ppp/2p5/4q3/4n3/3Q4/PPPB1PPP/2KR1BNR w kq - 0 9",
     3,
     {"d3d8"}},
    {"Anderssen-Dufresne 1852, 21.Qxd7+",
     "1r2k1r1/pbppnp1p/1b3P2/8/Q7/B1PB1q2/P4PPP/3R2K1 w - - 0 21",
     4,
     {"a4d7"}},
    {"Ed. Lasker-Thomas 1912, 14.h4+",
     "rn3r2/pbppq1p1/1p2pN2/6k1/3P2N1/3B4/PPP2PPP/R3K2R w KQ - 3 14",
     4,
     {"f2f4", "h2h4"}},
    {"Rotlewi-Rubinstein 1907, 25...Rh3",
     "6k1/5ppp/pb2p3/1p2P3/1P2bPnP/P1r5/1B4QP/R4R1K b - - 1 25",
     4,
     {"c3h3"}},
    {"Ed. Lasker-Thomas 1912, 13.Neg4+",
     "rn3r2/pbppq1p1/1p2pN1k/4N3/3P4/3B4/PPP2PPP/R3K2R w KQ - 1 13",
     5,
     {"e5g4"}},
    {"Rotlewi-Rubinstein 1907, 24...Bxe4+",
     "6k1/1b3ppp/pb2p3/1p2P3/1P2BPnP/P1r5/1B1Q3P/R4R1K b - - 0 24",
     5,
     {"b7e4"}},
    {"a mate the ordinary search reports as mate in 9, 47.Qg5",
     "8/1b3p1k/3P2pP/2p1Rp2/p1P4P/P5QB/2P5/6K1 w - - 3 47",
     3,
     {"g3g5"}},
    // A window that stays unchanged on the way down, where a mated score
    // gains a move on the way up, makes this a mate in 4.
    {"a played game, 66.g7", "8/5B2/1p3KPk/8/P5b1/P1N5/8/8 w - - 1 66", 3, {"g6g7"}},
};

// The same position with the colours exchanged: ranks flipped, white men
// black and black men white, the other side to move.
std::string MirrorFen(const std::string& fen) {
  const std::vector<std::string> f = Words(fen);
  std::vector<std::string> ranks;
  std::istringstream board(f[0]);
  for (std::string rank; std::getline(board, rank, '/');) ranks.push_back(rank);
  std::string out;
  for (auto r = ranks.rbegin(); r != ranks.rend(); ++r) {
    for (char ch : *r)
      out += std::isalpha(static_cast<unsigned char>(ch))
                 ? (std::isupper(ch) ? std::tolower(ch) : std::toupper(ch))
                 : ch;
    if (r + 1 != ranks.rend()) out += '/';
  }
  std::string castling;
  for (char ch : f[2])
    castling += ch == '-' ? ch : static_cast<char>(std::isupper(ch) ? std::tolower(ch) : std::toupper(ch));
  std::string rights;
  for (const char want : std::string("KQkq"))
    if (castling.find(want) != std::string::npos) rights += want;
  std::string ep = f[3];
  if (ep != "-") ep[1] = static_cast<char>('1' + '8' - ep[1]);
  return out + (f[1] == "w" ? " b " : " w ") + (rights.empty() ? "-" : rights) + " " + ep + " " + f[4] + " " +
         f[5];
}

// A coordinate move on the mirrored board.
std::string MirrorMove(std::string move) {
  move[1] = static_cast<char>('1' + '8' - move[1]);
  move[3] = static_cast<char>('1' + '8' - move[3]);
  return move;
}

// Each case as given and with the colours exchanged, which must give the
// mirrored answer.
struct MateCase {
  std::string game;
  std::string fen;
  int moves;
  std::vector<std::string> mates;
};
std::vector<MateCase> BothColours() {
  std::vector<MateCase> cases;
  for (const ForcedMate& c : ForcedMates) {
    cases.push_back({c.game, c.fen, c.moves, c.mates});
    std::vector<std::string> mirrored;
    for (const std::string& m : c.mates) mirrored.push_back(MirrorMove(m));
    cases.push_back({std::string(c.game) + ", colours exchanged", MirrorFen(c.fen), c.moves, mirrored});
  }
  return cases;
}

// The moves of an info line's pv.
std::vector<std::string> PvMoves(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  const auto pv = std::find(words.begin(), words.end(), "pv");
  return pv == words.end() ? std::vector<std::string>{} : std::vector<std::string>(pv + 1, words.end());
}

// Empty when `moves`, played from `fen`, are legal and end in checkmate
// after exactly `mateIn` moves of the side to move; else what went wrong.
std::string LineMates(const std::string& fen, const std::vector<std::string>& moves, int mateIn) {
  GameBoard board;
  if (std::string error = board.Load(fen); !error.empty()) return error;
  for (const std::string& text : moves) {
    InterfaceMove played{};
    if (std::string error = board.Play(text, played); !error.empty()) return error.insert(0, text + ": ");
  }
  if (!board.InCheck() || !board.LegalMoves().empty()) return "the line does not end in mate";
  if (static_cast<int>(moves.size()) != 2 * mateIn - 1)
    return "the line is not a mate in " + std::to_string(mateIn);
  return {};
}

// go depth 2N+2 goes on to its depth, past the iterations that first see a
// mate, and ends on an exact line of the shortest mate, which mates when
// played out, after a move that gives it. The ordinary search's pruning hides
// the quickest finish of some of these; the mate search it hands a mate to
// shortens it first.
TEST_F(UciAnalysisTest, DepthSearchesReportTheShortestMate) {
  for (const MateCase& c : BothColours()) {
    SCOPED_TRACE(c.game);
    Send("position fen " + c.fen);
    Take();
    const int depth = 2 * c.moves + 2;
    const std::vector<std::string> lines = GoAndWait("go depth " + std::to_string(depth));
    const std::vector<std::string> pv = PvLines(lines);
    ASSERT_FALSE(pv.empty());
    EXPECT_EQ(IntField(pv.back(), "depth"), depth) << pv.back();
    EXPECT_NE(pv.back().find(" score mate " + std::to_string(c.moves) + " "), std::string::npos) << pv.back();
    EXPECT_EQ(pv.back().find("bound"), std::string::npos) << pv.back();
    EXPECT_EQ(LineMates(c.fen, PvMoves(pv.back()), c.moves), "") << pv.back();
    for (const std::string& line : pv) EXPECT_LE(IntField(line, "mate"), c.moves) << line;
    const std::string best = BestmoveOf(lines);
    EXPECT_NE(std::find(c.mates.begin(), c.mates.end(), best), c.mates.end()) << best;
  }
}

// go mate N answers once a mate in N is found by the mate search, on an
// exact line (not the bound the first sight of a mate gives) that mates, with
// a mating move.
TEST_F(UciAnalysisTest, GoMateFindsTheMate) {
  for (const MateCase& c : BothColours()) {
    SCOPED_TRACE(c.game);
    Send("position fen " + c.fen);
    Take();
    const std::vector<std::string> lines = GoAndWait("go mate " + std::to_string(c.moves));
    const std::vector<std::string> pv = PvLines(lines);
    ASSERT_FALSE(pv.empty());
    EXPECT_NE(pv.back().find(" score mate " + std::to_string(c.moves) + " "), std::string::npos) << pv.back();
    EXPECT_EQ(pv.back().find("bound"), std::string::npos) << pv.back();
    EXPECT_EQ(LineMates(c.fen, PvMoves(pv.back()), c.moves), "") << pv.back();
    const std::string best = BestmoveOf(lines);
    EXPECT_NE(std::find(c.mates.begin(), c.mates.end(), best), c.mates.end()) << best;
  }
}

// go mate N where the shortest mate is longer: the mate search has proven
// there is none once depth 2N - 1 is complete, and answers.
TEST_F(UciAnalysisTest, GoMateBelowTheShortestMateAnswersWithoutOne) {
  for (const ForcedMate& c : ForcedMates) {
    if (c.moves < 2) continue;
    SCOPED_TRACE(c.game);
    Send(std::string("position fen ") + c.fen);
    Take();
    const std::vector<std::string> lines = GoAndWait("go mate " + std::to_string(c.moves - 1));
    const std::vector<std::string> pv = PvLines(lines);
    ASSERT_FALSE(pv.empty());
    EXPECT_LE(IntField(pv.back(), "depth"), 2 * c.moves - 3) << pv.back();
    for (const std::string& line : pv) {
      const int mate = IntField(line, "mate");
      EXPECT_TRUE(mate == -1 || mate >= c.moves) << line;
    }
    EXPECT_NE(BestmoveOf(lines), "");
  }
}

// Infinite analysis of a mate keeps deepening (a game move would stop after
// two mate iterations), answers only once stopped, and gives the shortest mate.
TEST_F(UciAnalysisTest, InfiniteAnalysisOfAMateRunsUntilStop) {
  const ForcedMate& c = ForcedMates[8];  // mate in 3
  Send(std::string("position fen ") + c.fen);
  Take();
  Send("go infinite");
  ASSERT_TRUE(
      WaitForLine([](const std::string& line) { return IsPvLine(line) && IntField(line, "depth") >= 10; }));
  EXPECT_TRUE(adapter_->Searching());
  // A proven mate may have ended the search already: its lines are kept for the answer's.
  std::vector<std::string> lines = Take();
  EXPECT_EQ(BestmoveOf(lines), "");  // no answer before stop
  Send("stop");
  adapter_->WaitForSearch();
  for (std::string& line : Take()) lines.push_back(std::move(line));
  const std::vector<std::string> pv = PvLines(lines);
  ASSERT_FALSE(pv.empty());
  EXPECT_NE(pv.back().find(" score mate 3 "), std::string::npos) << pv.back();
  EXPECT_EQ(BestmoveOf(lines), "d3d8");
}

// searchmoves: only the named root moves are searched; an illegal one is
// left out with an info line, and with none legal every move is searched.
TEST_F(UciAnalysisTest, SearchmovesRestrictTheRootMoves) {
  Send("position startpos moves e2e4");
  Take();
  const std::set<std::string> allowed = {"a7a6", "h7h5", "b8c6"};
  const std::vector<std::string> lines = GoAndWait("go depth 5 searchmoves a7a6 h7h5 b8c6");
  const std::vector<std::string> pv = PvLines(lines);
  ASSERT_FALSE(pv.empty());
  for (const std::string& line : pv) EXPECT_TRUE(allowed.count(FirstPvMove(line))) << line;
  EXPECT_TRUE(allowed.count(BestmoveOf(lines))) << BestmoveOf(lines);

  // The mate in one is not among the moves allowed: no mate is reported.
  Send(std::string("position fen ") + ForcedMates[0].fen);
  Take();
  const std::vector<std::string> other = GoAndWait("go depth 4 searchmoves g5e7 d1d2");
  for (const std::string& line : PvLines(other)) EXPECT_EQ(line.find(" mate "), std::string::npos) << line;
  const std::string best = BestmoveOf(other);
  EXPECT_TRUE(best == "g5e7" || best == "d1d2") << best;

  const std::vector<std::string> some = GoAndWait("go depth 3 searchmoves a2a5 g5e7 e1e2");
  EXPECT_NE(
      std::find(some.begin(), some.end(), "info string go: searchmoves: 'a2a5' is not legal here; left out"),
      some.end());
  EXPECT_EQ(BestmoveOf(some), "g5e7");
  // None of them legal: every move is searched, and the mate is found.
  const std::vector<std::string> none = GoAndWait("go depth 3 searchmoves a2a5 e1e2");
  EXPECT_NE(std::find(none.begin(), none.end(),
                      "info string go: no legal move among searchmoves; searching every move"),
            none.end());
  EXPECT_EQ(BestmoveOf(none), "d1d8");
  EXPECT_FALSE(BestmoveOf(GoAndWait("go depth 3 searchmoves")).empty());
}

// MultiPV N: each iteration's lines come as multipv 1..N, distinct legal
// first moves, best first; the bestmove is line 1's move.
TEST_F(UciAnalysisTest, MultiPvGivesDistinctLinesInScoreOrder) {
  struct Case {
    const char* fen;
    int lines;  // the lines to expect: MultiPV 3, or fewer legal moves
    int depth;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 7},
      {"r4rk1/pb1nqpp1/1p2p2p/2pn4/3P4/2NBPN2/PP3PPP/R2QR1K1 w - - 0 13", 3, 6},
      {"1r2k1r1/pbppnp1p/1b3P2/8/Q7/B1PB1q2/P4PPP/3R2K1 w - - 0 21", 3, 6},  // a mate among the lines
      {"7k/5K2/6P1/8/8/8/8/7n b - - 0 1", 2, 5},                             // two legal moves
  };
  Send("setoption name MultiPV value 3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    Send(std::string("position fen ") + c.fen);
    Take();
    const std::vector<std::string> lines = GoAndWait("go depth " + std::to_string(c.depth));
    const std::vector<std::string> legal = LegalMoves(c.fen);
    const std::vector<std::string> pv = PvLines(lines);
    ASSERT_EQ(pv.size() % static_cast<std::size_t>(c.lines), 0u);
    std::set<int> depths;
    for (std::size_t at = 0; at < pv.size(); at += static_cast<std::size_t>(c.lines)) {
      std::set<std::string> firsts;
      for (int k = 0; k < c.lines; ++k) {
        const std::string& line = pv[at + static_cast<std::size_t>(k)];
        EXPECT_EQ(IntField(line, "multipv"), k + 1) << line;
        EXPECT_NE(std::find(legal.begin(), legal.end(), FirstPvMove(line)), legal.end()) << line;
        firsts.insert(FirstPvMove(line));
        if (k > 0) {
          EXPECT_LE(ScoreValue(line), ScoreValue(pv[at + static_cast<std::size_t>(k) - 1])) << line;
        }
      }
      EXPECT_EQ(firsts.size(), static_cast<std::size_t>(c.lines));
      depths.insert(IntField(pv[at], "depth"));
    }
    for (int d = 1; d <= c.depth; ++d) EXPECT_TRUE(depths.count(d)) << "no lines at depth " << d;
    EXPECT_EQ(BestmoveOf(lines), FirstPvMove(pv[pv.size() - static_cast<std::size_t>(c.lines)]));
  }
}

// MultiPV 1 is the search without MultiPV: the same lines, node counts and
// move, and no multipv field.
TEST_F(UciAnalysisTest, MultiPvOneIsTheSingleLineSearch) {
  const auto deepLines = [](const std::vector<std::string>& lines) {
    // Lines from depth 7 on are always reported; "time", "nps" and
    // "hashfull" vary from run to run.
    std::vector<std::string> kept;
    for (const std::string& line : PvLines(lines)) {
      if (IntField(line, "depth") < 7) continue;
      std::vector<std::string> words = Words(line);
      std::string text;
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "time" || words[i] == "nps" || words[i] == "hashfull") {
          ++i;
          continue;
        }
        text += words[i] + " ";
      }
      kept.push_back(text);
    }
    return kept;
  };
  const char* const positions[] = {"startpos",
                                   "fen r4rk1/pb1nqpp1/1p2p2p/2pn4/3P4/2NBPN2/PP3PPP/R2QR1K1 w - - 0 13"};
  for (const char* position : positions) {
    SCOPED_TRACE(position);
    // A fresh adapter that never heard of MultiPV, then MultiPV 1 after a MultiPV 3 search.
    std::vector<std::string> runs[2];
    Restart();
    for (int run = 0; run < 2; ++run) {
      Send("ucinewgame");
      if (run == 1) Send("setoption name MultiPV value 1");
      Send(std::string("position ") + position);
      Take();
      runs[run] = GoAndWait("go depth 8");
      for (const std::string& line : runs[run]) EXPECT_EQ(line.find(" multipv "), std::string::npos) << line;
      Send("setoption name MultiPV value 3");
      GoAndWait("go depth 4");
    }
    ASSERT_FALSE(deepLines(runs[0]).empty());
    EXPECT_EQ(deepLines(runs[0]), deepLines(runs[1]));
    EXPECT_EQ(BestmoveOf(runs[0]), BestmoveOf(runs[1]));
  }
}

// hashfull is per mille of the entries this search wrote: it grows while
// the table fills, and is in every regular info line.
TEST_F(UciAnalysisTest, HashfullGrowsDuringASearch) {
  Send("position fen r4rk1/pb1nqpp1/1p2p2p/2pn4/3P4/2NBPN2/PP3PPP/R2QR1K1 w - - 0 13");
  Take();
  const std::vector<std::string> lines = GoAndWait("go depth 10");
  std::vector<int> values;
  for (const std::string& line : lines) {
    if (!StartsWith(line, "info ") || StartsWith(line, "info string")) continue;
    if (line.find(" nodes ") == std::string::npos) continue;  // depth and current-move lines carry no counts
    values.push_back(IntField(line, "hashfull"));
  }
  ASSERT_GE(values.size(), 2u);
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_GE(values[i], 0);
    EXPECT_LE(values[i], 1000);
    if (i > 0) {
      EXPECT_GE(values[i], values[i - 1]);
    }
  }
  EXPECT_GT(values.back(), values.front());
  EXPECT_GT(values.back(), 0);

  // A new search of the same position counts only what it writes itself.
  const std::vector<std::string> again = PvLines(GoAndWait("go depth 1"));
  ASSERT_FALSE(again.empty());
  EXPECT_LT(IntField(again.front(), "hashfull"), values.back()) << again.front();
}

// Where nothing can be captured and no check given within the depth, the
// deepest ply is the depth itself.
TEST_F(UciAnalysisTest, SeldepthIsTheDeepestPlyReached) {
  struct Case {
    const char* fen;
    int depth;
  };
  const Case cases[] = {
      {"8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", 1},   {"8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", 2},
      {"4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1", 1}, {"4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1", 3},
      {"4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1", 4}, {"7k/8/8/p7/P7/8/8/7K w - - 0 1", 2},
      {"7k/8/8/p7/P7/8/8/7K w - - 0 1", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " depth " + std::to_string(c.depth));
    Send("ucinewgame");
    Send(std::string("position fen ") + c.fen);
    Take();
    const std::vector<std::string> pv = PvLines(GoAndWait("go depth " + std::to_string(c.depth)));
    ASSERT_FALSE(pv.empty());
    for (const std::string& line : pv) {
      EXPECT_EQ(IntField(line, "depth"), c.depth) << line;
      EXPECT_EQ(IntField(line, "seldepth"), c.depth) << line;
    }
  }
}

// After a refused position there is nothing to search until a good one
// arrives: go answers at once, with no move.
TEST_F(UciAnalysisTest, GoAfterARefusedPositionAnswersNullMove) {
  Send("position startpos");
  Send("position fen 8/8/8/3k4/8/8/8/3QK3 w - - 0 1");  // the side not to move is in check
  Take();
  Send("go depth 5");
  EXPECT_FALSE(adapter_->Searching());
  EXPECT_EQ(Take(), (std::vector<std::string>{"info string error: no valid position", "bestmove 0000"}));
  Send("go infinite");
  EXPECT_EQ(Take(), (std::vector<std::string>{"info string error: no valid position", "bestmove 0000"}));
  Send("position startpos moves e2e4 e7e5 e1e3");  // an illegal move refuses the whole command
  Take();
  Send("go depth 1");
  EXPECT_EQ(Take(), (std::vector<std::string>{"info string error: no valid position", "bestmove 0000"}));

  Send("position fen 8/8/8/3k4/8/8/8/3QK3 b - - 0 1");
  Take();
  const std::vector<std::string> lines = GoAndWait("go depth 3");
  const std::vector<std::string> legal = LegalMoves("8/8/8/3k4/8/8/8/3QK3 b - - 0 1");
  EXPECT_NE(std::find(legal.begin(), legal.end(), BestmoveOf(lines)), legal.end()) << BestmoveOf(lines);
}

// What else a GUI may send by the protocol is accepted without a word; the
// new options are declared and checked.
TEST_F(UciAnalysisTest, ProtocolCommandsAndOptions) {
  Take();
  Send("uci");
  const std::vector<std::string> uci = Take();
  EXPECT_NE(std::find(uci.begin(), uci.end(), "option name MultiPV type spin default 1 min 1 max 256"),
            uci.end());
  EXPECT_NE(std::find(uci.begin(), uci.end(), "option name Ponder type check default false"), uci.end());

  for (const char* quiet : {"debug on", "debug off", "debug", "register later",
                            "register name Somebody code 1234", "setoption name UCI_AnalyseMode value true",
                            "setoption name UCI_Opponent value none 2000 computer Other",
                            "setoption name Ponder value true", "setoption name Ponder value false",
                            "setoption name MultiPV value 256", "setoption name multipv value 1"}) {
    SCOPED_TRACE(quiet);
    Send(quiet);
    EXPECT_EQ(Take(), std::vector<std::string>{});
  }
  // Options not offered are refused, so the GUI knows they are not in effect;
  // only the two informational ones above pass without a word.
  for (const char* bad :
       {"setoption name UCI_Chess960 value true", "setoption name UCI_Chess960 value false",
        "setoption name UCI_ShowCurrLine value false", "setoption name UCI_LimitStrength value true",
        "setoption name MultiPV value 0", "setoption name MultiPV value 257",
        "setoption name MultiPV value some", "setoption name Ponder value maybe"}) {
    SCOPED_TRACE(bad);
    Send(bad);
    const std::vector<std::string> lines = Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(StartsWith(lines[0], "info string error: ")) << lines[0];
  }
}

}  // namespace
}  // namespace dravon
