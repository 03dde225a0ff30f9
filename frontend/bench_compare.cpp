/*
 * Turns parsed benchmark JSON into flat ComparedResult records and prints them as a table with
 * notes. ReadComparedResults yields one record for a plain result or one per thread count for a
 * scaling result, taking the shared fields from Common and the statistics from Spread.
 * FormatComparison then measures each record against the first and collects the remarks of
 * ResultNotes and IncomparableNotes below the table. Optional fields are read through Field and
 * Member, which answer a gap with a fallback, so older files with fewer fields can still be read.
 */
#include "frontend/bench_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frontend/score.h"

namespace dravon {

namespace {

using Json = nlohmann::json;

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// An absent key, a null and a value of the wrong type all give the fallback, and so does an
// `object` that is no object. The type is tested before get, which would otherwise throw on a
// mismatch.
template <typename T>
T Field(const Json& object, const char* key, T fallback) {
  if (!object.is_object()) return fallback;
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  if constexpr (std::is_same_v<T, std::string>) {
    return it->is_string() ? it->get<std::string>() : fallback;
  } else if constexpr (std::is_same_v<T, bool>) {
    return it->is_boolean() ? it->get<bool>() : fallback;
  } else {
    return it->is_number() ? it->get<T>() : fallback;
  }
}

// Returns a reference, into `object` or to one shared null value, so calls can be nested: if
// "system" is absent, the inner call gives null and the outer one gives null again. The reference
// lives only as long as the document it points into.
const Json& Member(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  const auto it = object.find(key);
  return it == object.end() ? none : *it;
}

// Accepts whole numbers from 0 up; 1000.0 is refused because the parser holds it as a
// floating-point value.
bool IsCount(const Json& value) { return value.is_number_integer() && value.get<std::int64_t>() >= 0; }

// The fields every figure of a file shares: version, build, machine, check.
ComparedResult Common(const Json& file, const std::string& label) {
  ComparedResult r;
  r.label = label;
  // 0 stands for a file without a format number, which ResultNotes reports as lacking provenance.
  r.format = Field<int>(file, "format", 0);
  r.version = Field<std::string>(file, "version", "?");
  r.seconds = Field<std::uint32_t>(file, "seconds", 0);
  // The detailed system record comes first; a file without it falls back to its top-level "cpu"
  // text.
  r.processor = Field<std::string>(Member(Member(file, "system"), "processor"), "name",
                                   Field<std::string>(file, "cpu", ""));
  // Without a build object r.build is not filled in, and IncomparableNotes then makes no statement
  // about builds.
  const Json& build = Member(file, "build");
  if (build.is_object()) {
    r.sanitizers = Field<std::string>(build, "sanitizers", "");
    r.build = Field<std::string>(build, "compiler", "?") + " " +
              Field<std::string>(build, "compiler_version", "") + ", " +
              Field<std::string>(build, "target", "?") + " " + Field<std::string>(build, "isa_level", "") +
              ", LTO " + (Field<bool>(build, "lto", false) ? "on" : "off") + ", PGO " +
              Field<std::string>(build, "pgo", "?");
  }
  const Json& signature = Member(file, "signature");
  if (signature.is_object()) {
    // The signature is set only from a valid count, so an unknown one stays distinct from a
    // signature of 0.
    if (IsCount(Member(signature, "expected")))
      r.signature = Member(signature, "expected").get<std::uint64_t>();
    r.signatureChecked = Field<bool>(signature, "checked", false);
  }
  // Only an explicit false marks the result invalid; a file that says nothing counts as valid.
  r.invalid = !Field<bool>(file, "valid", true);
  r.busy = Field<bool>(Member(file, "load"), "busy", false);
  return r;
}

// Uses the sample deviation, dividing by n - 1. Runs of 1000, 1100 and 1200 have mean 1100 and
// squares summing to 20000, so the deviation is sqrt(20000 / 2) = 100, or 9.1 %. One run has
// deviation 0, and a mean of 0 gives 0 % instead of a division by zero.
void Spread(const std::vector<std::int64_t>& knps, ComparedResult& r) {
  r.runs = static_cast<int>(knps.size());
  if (knps.empty()) return;
  r.minKnps = *std::min_element(knps.begin(), knps.end());
  r.maxKnps = *std::max_element(knps.begin(), knps.end());
  double mean = 0;
  for (std::int64_t k : knps) mean += static_cast<double>(k);
  mean /= static_cast<double>(knps.size());
  double squares = 0;
  for (std::int64_t k : knps) squares += (static_cast<double>(k) - mean) * (static_cast<double>(k) - mean);
  const double deviation = knps.size() > 1 ? std::sqrt(squares / static_cast<double>(knps.size() - 1)) : 0;
  r.deviationPercent = mean > 0 ? 100 * deviation / mean : 0;
}

}  // namespace

// Appends to `out` and leaves what it already holds, so several files can be gathered in one list.
// Rows are appended as they are read: when a later row fails, the earlier ones of that file are
// already in `out`.
bool ReadComparedResults(const nlohmann::json& file, const std::string& label,
                         std::vector<ComparedResult>& out, std::string& error) {
  if (!file.is_object() || Field<std::string>(file, "program", "") != "dravon") {
    error = "not a dravon benchmark result (no \"program\": \"dravon\")";
    return false;
  }
  // The presence of a "scaling" array decides the layout; other files are read as a single result.
  const Json& scaling = Member(file, "scaling");
  if (scaling.is_array()) {
    if (scaling.empty()) {
      error = "a scaling result without any thread count";
      return false;
    }
    for (const Json& row : scaling) {
      if (!IsCount(Member(row, "knps")) || !IsCount(Member(row, "threads"))) {
        error = "a scaling row without \"threads\" and \"knps\"";
        return false;
      }
      // Each row gets its own full record, so every thread count can be compared like a separate
      // result. The count is added to the label, as in "name @8", to tell the rows apart.
      ComparedResult r = Common(file, label);
      r.kind = "scaling";
      r.threads = Field<int>(row, "threads", 0);
      r.label = label + " @" + std::to_string(r.threads);
      r.knps = Field<std::int64_t>(row, "knps", 0);
      // A stored value wins; otherwise it is worked out from the reference speed, and the cast
      // keeps the fraction.
      r.relative = Field<double>(row, "relative", static_cast<double>(r.knps) / ReferenceKnps);
      r.standard = Field<bool>(row, "standard", r.threads <= 8);
      std::vector<std::int64_t> knps;
      // An absent list arrives as null, which iterates zero times; entries that are no counts are
      // skipped.
      for (const Json& k : Member(row, "runs_knps"))
        if (IsCount(k)) knps.push_back(k.get<std::int64_t>());
      // Without separate runs the row's own figure stands in as the only one, so minimum and
      // maximum equal it and the table shows no spread.
      if (knps.empty()) knps.push_back(r.knps);
      Spread(knps, r);
      out.push_back(std::move(r));
    }
    return true;
  }
  if (!IsCount(Member(file, "knps")) || !IsCount(Member(file, "threads"))) {
    error = "no \"knps\" and \"threads\": not the JSON of dravon bench";
    return false;
  }
  ComparedResult r = Common(file, label);
  r.threads = Field<int>(file, "threads", 0);
  r.knps = Field<std::int64_t>(file, "knps", 0);
  r.relative = Field<double>(file, "relative", static_cast<double>(r.knps) / ReferenceKnps);
  r.standard = Field<bool>(file, "standard", r.threads <= 8);
  const bool depth = Member(file, "depth_limit").is_number();
  std::vector<std::int64_t> knps;
  for (const Json& run : Member(file, "runs"))
    if (IsCount(Member(run, "knps"))) knps.push_back(Member(run, "knps").get<std::int64_t>());
  // A depth limit takes precedence over the number of runs, because such a run is not timed and
  // must not pass for the timed benchmark.
  r.kind = depth ? "depth" : knps.size() > 1 ? "runs" : "bench";
  if (knps.empty()) knps.push_back(r.knps);
  Spread(knps, r);
  out.push_back(std::move(r));
  return true;
}

// `a` is the base and `b` the result held against it, so each note names b's value first. Swapping
// the arguments reverses the wording but not which notes appear.
std::vector<std::string> IncomparableNotes(const ComparedResult& a, const ComparedResult& b) {
  std::vector<std::string> notes;
  if (a.version != b.version)
    notes.push_back("different versions (" + b.version + " against " + a.version + ")");
  // Needs both signatures, since an unknown one proves no difference.
  if (a.signature && b.signature && *a.signature != *b.signature)
    notes.push_back("different search trees (signature " + std::to_string(*b.signature) + " against " +
                    std::to_string(*a.signature) + "): the node counts measure different work");
  if (a.standard != b.standard)
    notes.push_back(std::string(b.standard ? "standard" : "extended") + " against " +
                    (a.standard ? "standard" : "extended") + " (the standard figure uses at most 8 threads)");
  if (a.seconds != b.seconds)
    notes.push_back("different run lengths (" + std::to_string(b.seconds) + " s against " +
                    std::to_string(a.seconds) + " s)");
  if (a.threads != b.threads)
    notes.push_back("different thread counts (" + std::to_string(b.threads) + " against " +
                    std::to_string(a.threads) + "): the ratio is a scaling, not a comparison of machines");
  if (!a.build.empty() && !b.build.empty() && a.build != b.build)
    notes.push_back("different builds (" + b.build + " against " + a.build +
                    "): tuning, LTO and PGO change the speed");
  return notes;
}

std::vector<std::string> ResultNotes(const ComparedResult& r) {
  std::vector<std::string> notes;
  if (r.invalid) notes.push_back("INVALID: its build failed the signature check");
  if (!r.sanitizers.empty())
    notes.push_back("built with sanitizers (" + r.sanitizers + "): not a speed figure");
  if (r.busy) notes.push_back("the machine was busy before the run: the figure is likely too low");
  if (r.kind == "depth") notes.push_back("a depth run, not the timed benchmark");
  // A file without a format gets this note alone; the missing signature check is reported only for
  // newer files, and not for depth runs.
  if (r.format == 0)
    notes.push_back("no provenance (a result file from before format 1)");
  else if (!r.signatureChecked && r.kind != "depth")
    notes.push_back("the signature was not checked");
  return notes;
}

std::string FormatComparison(const std::vector<ComparedResult>& results) {
  std::string text;
  if (results.empty()) return text;
  // The length of the heading "Result", so the column is never narrower than its title.
  std::size_t width = 6;
  for (const ComparedResult& r : results) width = std::max(width, r.label.size());
  char row[512];
  std::snprintf(row, sizeof row, "%3s  %-*s  %-7s %7s %6s %10s %8s  %-30s %6s\n", "#",
                static_cast<int>(width), "Result", "Kind", "Threads", "Length", "kN/s", "Relative", "Spread",
                "Ratio");
  text += row;
  // The base of the ratios, at least 1 so that a first result of 0 kN/s does not divide by zero.
  // With 1000 kN/s first, a result of 1500 shows 1.50.
  const double first = static_cast<double>(std::max<std::int64_t>(results.front().knps, 1));
  for (std::size_t i = 0; i < results.size(); ++i) {
    const ComparedResult& r = results[i];
    std::string spread = "-";
    if (r.runs > 1)
      spread = std::to_string(r.runs) + " runs, " + std::to_string(r.minKnps) + "-" +
               std::to_string(r.maxKnps) + " (" + Fixed(r.deviationPercent, 1) + " %)";
    const std::string length = r.kind == "depth" ? "depth" : std::to_string(r.seconds) + " s";
    // The casts match the format: `*` takes an int and %lld a long long. The trailing mark covers
    // invalid, sanitizer and busy results only; a depth run or missing provenance appears in the
    // notes without it.
    std::snprintf(row, sizeof row, "%3zu  %-*s  %-7s %7d %6s %10lld %8s  %-30s %6s%s\n", i + 1,
                  static_cast<int>(width), r.label.c_str(), r.kind.c_str(), r.threads, length.c_str(),
                  static_cast<long long>(r.knps), Fixed(r.relative, 2).c_str(), spread.c_str(),
                  Fixed(static_cast<double>(r.knps) / first, 2).c_str(),
                  r.invalid || !r.sanitizers.empty() || r.busy ? "  !" : "");
    text += row;
  }
  std::string notes;
  // The numbers i + 1 match the table's first column. The first result gets its own notes but is
  // not compared with itself.
  for (std::size_t i = 0; i < results.size(); ++i) {
    for (const std::string& note : ResultNotes(results[i]))
      notes += "  " + std::to_string(i + 1) + ": " + note + "\n";
    if (i == 0) continue;
    for (const std::string& note : IncomparableNotes(results.front(), results[i]))
      notes += "  " + std::to_string(i + 1) + " against 1: " + note + "\n";
  }
  text += "\nRatio: kN/s over that of result 1; ! marks a result that is no speed figure on its own.\n";
  // Remarks on a single result count here too, so one busy run is enough to replace the sentence
  // that all compare.
  text += notes.empty() ? "All results compare: same version, tree, run length, threads and build.\n"
                        : "\nNot comparable as they stand:\n" + notes;
  return text;
}

}  // namespace dravon
