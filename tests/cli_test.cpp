#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

std::string Slurp(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

Outcome RunCli(const std::string& arguments) {
  const std::string base = ::testing::TempDir() + "dravon_cli_" + std::to_string(::getpid());
  const std::string command = std::string("'") + DRAVON_CLI_PATH + "' " + arguments + " >" + base +
                              ".out 2>" + base + ".err </dev/null";
  const int status = std::system(command.c_str());
  Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(base + ".out"), Slurp(base + ".err")};
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return outcome;
}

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
