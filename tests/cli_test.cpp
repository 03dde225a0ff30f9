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
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("dravon: ", 0), 0u) << outcome.err;
  }
}

}  // namespace
