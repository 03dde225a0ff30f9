// dravon uci: the engine as a UCI engine on standard input and output; also
// what dravon without arguments becomes when a GUI starts it.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/dravon/command.h"
#include "engine/platform/console.h"
#include "frontend/input_text.h"
#include "frontend/uci.h"
#include "frontend/words.h"

namespace dravon::cli {
namespace {

// Nobody reads the answers any more (a closed pipe with SIGPIPE ignored):
// end now, with the search stopped, rather than at a next line of input that
// may never come.
void EndOnLostOutput() {
  std::fputs("dravon: could not write the output\n", stderr);
  std::_Exit(1);
}

const RegisterCommand registration([](CLI::App& app, int& exitCode) {
  CLI::App* cmd = app.add_subcommand("uci", "Run as a UCI engine on standard input and output");
  cmd->callback([&exitCode] { exitCode = RunUci(std::cin, std::cout, EndOnLostOutput); });
});

}  // namespace

bool UciWithoutArguments(int& exitCode) {
  // On a terminal a person typed "dravon": the help is the answer.
  if (InputStreamIsTerminal()) return false;
  // Blank lines before it say nothing either way.
  std::string first;
  std::vector<std::string_view> words;
  while (words.empty()) {
    if (ReadInputLine(std::cin, first) != InputLine::Read) return false;
    words = SplitWords(first);
  }
  if (words[0] != "uci") return false;
  exitCode = RunUci(std::cin, std::cout, EndOnLostOutput, first);
  return true;
}

}  // namespace dravon::cli
