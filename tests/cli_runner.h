// Runs the dravon executable as a user would, capturing its exit code and
// both output streams, for the tests of the command-line tool.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace dravon::clitest {

struct CliOutcome {
  int exitCode;
  std::string out;
  std::string err;
};

inline std::string SlurpFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// `arguments` is shell text; standard input is empty.
inline CliOutcome RunCli(const std::string& arguments) {
  static int serial = 0;
  const std::string base =
      ::testing::TempDir() + "dravon_cli_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
  const std::string command = std::string("'") + DRAVON_CLI_PATH + "' " + arguments + " >" + base +
                              ".out 2>" + base + ".err </dev/null";
  const int status = std::system(command.c_str());
  CliOutcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, SlurpFile(base + ".out"),
                     SlurpFile(base + ".err")};
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return outcome;
}

}  // namespace dravon::clitest
