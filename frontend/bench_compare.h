// `dravon compare`: benchmark results read back from their JSON (of `bench`,
// `bench --runs` and `bench --scaling`), side by side, each with its ratio to
// the first, and a note wherever two of them do not measure the same thing.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace dravon {

// One figure of a result file: the file's own, or one thread count of a scaling file.
struct ComparedResult {
  std::string label;  // the file, and the thread count of a scaling row
  std::string kind;   // "bench", "runs", "depth" or "scaling"
  int format = 0;     // 0: a file from before the provenance fields
  std::string version;
  int threads = 0;
  std::uint32_t seconds = 0;
  bool standard = true;
  std::int64_t knps = 0;
  double relative = 0;
  int runs = 1;                           // runs behind the figure (its median when more than one)
  std::int64_t minKnps = 0, maxKnps = 0;  // over those runs
  double deviationPercent = 0;
  std::optional<std::uint64_t> signature;  // the build's expected signature, when recorded
  bool signatureChecked = false;
  bool invalid = false;  // the check ran and failed
  bool busy = false;
  std::string sanitizers;
  std::string build;  // compiler, target, LTO and PGO in a few words; empty when not recorded
  std::string processor;
};

// The figures a result file holds; false with `error` set when the JSON is
// no dravon benchmark result.
bool ReadComparedResults(const nlohmann::json& file, const std::string& label,
                         std::vector<ComparedResult>& out, std::string& error);

// Why `b` cannot be read against `a`, one note each; empty when they compare.
std::vector<std::string> IncomparableNotes(const ComparedResult& a, const ComparedResult& b);

// What makes a result no speed figure on its own (sanitizers, a busy machine,
// a failed or skipped signature check, a depth run).
std::vector<std::string> ResultNotes(const ComparedResult& result);

// The table and the notes.
std::string FormatComparison(const std::vector<ComparedResult>& results);

}  // namespace dravon
