/*
 * Drives the built command-line program through RunCli and checks its general options and the
 * perft subcommand from the outside, by exit code and text alone. Successful counts are read back
 * with TotalOf, and the divide test adds up the single lines itself to compare them with that
 * total. Refused input must leave standard output empty and put one line on standard error with
 * exit code 2.
 */
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli_runner.h"

namespace {

using dravon::clitest::RunCli;
using Outcome = dravon::clitest::CliOutcome;

TEST(DravonCli, HelpAndVersionSucceed) {
  const Outcome help = RunCli("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("dravon"), std::string::npos);
  EXPECT_TRUE(help.err.empty());

  const Outcome version = RunCli("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("dravon ") + DRAVON_VERSION + "\n");
}

TEST(DravonCli, BadUsageIsOneLineOnStderrAndExitTwo) {
  for (const char* arguments : {"frobnicate", "--frobnicate", "-q", "frobnicate extra words"}) {
    SCOPED_TRACE(arguments);
    const Outcome outcome = RunCli(arguments);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.out.empty());
    ASSERT_FALSE(outcome.err.empty());
    // The first newline must be the last character, which makes it exactly one line. On empty text
    // both sides would be npos and agree, hence the assertion before it.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("dravon: ", 0), 0u) << outcome.err;
  }
}

// --- dravon perft -----------------------------------------------------------

constexpr const char* Kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

std::uint64_t TotalOf(const std::string& out) {
  const std::string label = "Nodes searched: ";
  const std::size_t at = out.find(label);
  // A missing label gives 0; otherwise stoull reads the digits that follow it.
  return at == std::string::npos ? 0 : std::stoull(out.substr(at + label.size()));
}

TEST(PerftCommand, CountsMatchThePublishedOnes) {
  const struct {
    std::string arguments;
    std::uint64_t nodes;
  } cases[] = {
      {"perft 3", 8902},
      {std::string("perft --fen '") + Kiwipete + "' 2", 2039},
      {"perft --fen '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1' 4", 43238},
      {"perft --fen '7k/6Q1/6K1/8/8/8/8/8 b - - 0 1' 3", 0},  // mated: no leaf at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome run = RunCli(c.arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(TotalOf(run.out), c.nodes) << run.out;
    EXPECT_NE(run.out.find("nodes per second\n"), std::string::npos) << run.out;
  }
}

// One line per root move, promotions with their piece, summing to the total.
TEST(PerftCommand, DivideListsEveryRootMove) {
  const Outcome run = RunCli("perft --divide --fen '8/P7/8/8/8/8/8/k6K w - - 0 1' 2");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  std::uint64_t sum = 0;
  std::vector<std::string> moves;
  // The move lines end at the first blank line, so the total is not parsed as a move.
  while (std::getline(lines, line) && !line.empty()) {
    const std::size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    moves.push_back(line.substr(0, colon));
    sum += std::stoull(line.substr(colon + 2));
  }
  for (const char* expected : {"a7a8q", "a7a8r", "a7a8b", "a7a8n", "h1g1", "h1g2", "h1h2"})
    EXPECT_NE(std::find(moves.begin(), moves.end(), expected), moves.end()) << expected;
  // Four promotions on a8 plus three king moves from h1 make seven.
  EXPECT_EQ(moves.size(), 7u);
  EXPECT_EQ(sum, TotalOf(run.out));
  // Without this, an empty list and a missing total would agree at 0.
  EXPECT_GT(sum, 0u);
}

// Bad input is one line on stderr and exit 2, nothing counted.
TEST(PerftCommand, BadInputExitsWithUsageError) {
  // The depth is absent, zero, negative, not a number or too large. The mated position is accepted
  // at depth 3 in the counting test, so here it is the 21 that is refused.
  for (const char* arguments : {"perft", "perft 0", "perft -1", "perft x", "perft --fen 'not a position' 2",
                                "perft --fen '8/8/8/8/8/8/8/k7 w - - 0 1' 1",
                                "perft --fen '7k/6Q1/6K1/8/8/8/8/8 b - - 0 1' 21"}) {
    SCOPED_TRACE(arguments);
    const Outcome run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.rfind("dravon", 0), 0u) << run.err;
  }
}

}  // namespace
