// `dravon compare A.json B.json ...`: saved benchmark results side by side.
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "apps/dravon/command.h"
#include "frontend/bench_compare.h"

namespace dravon::cli {

namespace {

// A file that cannot be read as a result is the caller's mistake, like bad usage.
constexpr int UnreadableFile = 2;

// Reads the files in argument order, which decides the first result that the others are compared
// with. The first bad file ends the command, and nothing goes to stdout before all have been read.
int RunCompare(const std::vector<std::string>& files) {
  std::vector<ComparedResult> results;
  for (const std::string& path : files) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      std::cerr << "dravon: " << path << ": cannot open the file\n";
      return UnreadableFile;
    }
    // The last argument turns exceptions off: bad text gives a discarded value, tested next,
    // instead of a throw.
    nlohmann::json json = nlohmann::json::parse(file, nullptr, false);
    if (json.is_discarded()) {
      std::cerr << "dravon: " << path << ": not JSON (write it with dravon bench --json)\n";
      return UnreadableFile;
    }
    std::string error;
    // The same vector is passed for each file, so the results gather across the calls.
    if (!ReadComparedResults(json, path, results, error)) {
      std::cerr << "dravon: " << path << ": " << error << "\n";
      return UnreadableFile;
    }
  }
  std::cout << FormatComparison(results);
  return 0;
}

// The callback's copy of the pointer keeps the list alive until parsing fills it.
const RegisterCommand Registration([](CLI::App& app, int& exitCode) {
  auto files = std::make_shared<std::vector<std::string>>();
  CLI::App* compare = app.add_subcommand(
      "compare", "Compare saved results (dravon bench --json, --runs, --scaling) side by side");
  compare->add_option("files", *files, "Result files; each is shown with its ratio to the first")
      ->required()
      ->type_name("FILE.json");
  compare->callback([files, &exitCode] { exitCode = RunCompare(*files); });
});

}  // namespace

}  // namespace dravon::cli
