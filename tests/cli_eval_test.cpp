/*
 * Runs the eval subcommand through the shell and checks exit code, both output streams, the echoed
 * FEN and the score below it. The tests reach the program through RunEval, and ScoreOf digs the
 * number out of the captured text. The symmetry test builds a second position with MirrorFen and
 * needs no known score, since it only compares the two answers with each other.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include "tests/cli_runner.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Outcome = dravon::clitest::CliOutcome;

Outcome RunEval(const std::string& arguments) { return dravon::clitest::RunCli("eval " + arguments); }

// The colour-mirrored twin: board flipped top to bottom, colours, side to
// move and castling swapped, en-passant rank mirrored.
std::string MirrorFen(const std::string& fen) {
  std::istringstream in(fen);
  std::string board, side, castling, ep, rest;
  in >> board >> side >> castling >> ep;
  // What getline leaves here starts with the blank before the clocks, so it can be appended
  // straight after the en-passant field.
  std::getline(in, rest);
  std::string flipped;
  for (std::size_t end = board.size(); end != std::string::npos;) {
    // Ranks are cut off from the back: for "a/b/c" end is 5, the slash at 3 gives "c", then come
    // "b" and "a", so the result is "c/b/a".
    const std::size_t slash = board.rfind('/', end - 1);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (!flipped.empty()) flipped += '/';
    flipped += board.substr(begin, end - begin);
    end = slash == std::string::npos ? std::string::npos : slash;
  }
  const auto swapCase = [](std::string text) {
    for (char& c : text) c = std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c);
    return text;
  };
  // Only the rank digit changes, so d6 becomes d3 and the file stays.
  if (ep != "-") ep[1] = ep[1] == '3' ? '6' : '3';
  return swapCase(flipped) + (side == "w" ? " b " : " w ") + (castling == "-" ? "-" : swapCase(castling)) +
         " " + ep + rest;
}

int ScoreOf(const Outcome& outcome) {
  const std::size_t at = outcome.out.find("\nscore ");
  // The 7 skips the newline, "score" and the blank. 99999 marks output without a score line.
  return at == std::string::npos ? 99999 : std::stoi(outcome.out.substr(at + 7));
}

TEST(EvalCli, BenchmarkLineReachesTheBenchmarkPosition) {
  const Outcome outcome = RunEval(
      "--moves d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7 e2e3 e8g8 g1f3 h7h6 g5h4 b7b6 f1d3 c8b7 e1g1 b8d7 "
      "c4d5 "
      "f6d5 h4e7 d8e7 f1e1 c7c5");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_TRUE(outcome.err.empty()) << outcome.err;
  EXPECT_EQ(
      outcome.out.rfind("fen r4rk1/pb1nqpp1/1p2p2p/2pn4/3P4/2NBPN2/PP3PPP/R2QR1K1 w - - 0 13\nscore ", 0), 0u)
      << outcome.out;
  EXPECT_NE(ScoreOf(outcome), 99999);
}

// White's view must not depend on whose colours the men wear.
TEST(EvalCli, MirroredPositionsGetNegatedScoresAndKeepTheirClocks) {
  const char* const fens[] = {
      "r4rk1/pb1nqpp1/1p2p2p/2pn4/3P4/2NBPN2/PP3PPP/R2QR1K1 w - - 0 13",
      "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R1BQ1RK1 b - - 7 9",
      "rnbqkbnr/ppp2ppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3",
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    const Outcome plain = RunEval(std::string("--fen '") + fen + "'");
    const Outcome mirrored = RunEval("--fen '" + MirrorFen(fen) + "'");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(mirrored.exitCode, 0) << mirrored.err;
    EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')), std::string("fen ") + fen);
    // Scores of 35 and -34 sum to 1 and pass; 35 and 35 give 70 and fail, as do two missing
    // scores.
    EXPECT_LE(std::abs(ScoreOf(plain) + ScoreOf(mirrored)), 2) << plain.out << mirrored.out;
  }
}

TEST(EvalCli, BadInputIsOneMessageOnStderrAndExitTwo) {
  struct Case {
    const char* arguments;
    // Null where only the bad FEN prefix is checked.
    const char* message;  // the whole stderr text
  };
  const Case cases[] = {
      {"--moves e2e5", "Error: e2e5\n"},
      {"--moves e2e4 e7e5 e1e3", "Error: e1e3\n"},
      {"--fen '8/8/8/8/8/8/8/8 w - - 0 1'",
       "dravon eval: bad FEN: White has 0 kings; exactly one is needed\n"},
      {"--fen 'rnbqkbnr/pppppppp w KQkq - 0 1'", nullptr},
      {"--moves e2e4 e7", "dravon eval: bad move text 'e7'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome outcome = RunEval(c.arguments);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    if (c.message) {
      EXPECT_EQ(outcome.err, c.message);
    } else {
      EXPECT_EQ(outcome.err.rfind("dravon eval: bad FEN: ", 0), 0u) << outcome.err;
    }
  }
}

}  // namespace
