// `dravon compare` read back from result files: which figure each file
// gives, the ratios, and a note for every pair that does not compare.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frontend/bench_chart.h"
#include "frontend/bench_compare.h"
#include "frontend/bench_summary.h"

namespace dravon {
namespace {

using Json = nlohmann::json;

// A result file as `dravon bench --json` writes it, reduced to what compare reads.
Json Result(int threads, std::int64_t knps) {
  // Nested braces become JSON objects because each inner pair starts with a string key. The values
  // are chosen so that an unchanged result draws no note, and a test can tie a note to the one
  // field it alters.
  return {{"program", "dravon"},
          {"format", 1},
          {"version", "1.0.0"},
          {"threads", threads},
          {"standard", threads <= 8},
          {"seconds", 60},
          {"knps", knps},
          {"relative", knps / 480.0},
          {"kind", "bench"},
          {"build",
           {{"compiler", "GNU"},
            {"compiler_version", "12.2.0"},
            {"target", "native"},
            {"isa_level", "x86-64-v3"},
            {"lto", true},
            {"pgo", "off"},
            {"sanitizers", ""}}},
          {"load", {{"busy", false}}},
          {"signature", {{"checked", true}, {"expected", 708738}, {"valid", true}}},
          {"valid", true}};
}

// Results are appended in file order. A scaling file adds one entry per row, so the size can
// exceed the number of files. A refused file is a non-fatal failure here, so check the size before
// indexing.
std::vector<ComparedResult> Read(const std::vector<Json>& files) {
  std::vector<ComparedResult> results;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string error;
    EXPECT_TRUE(ReadComparedResults(files[i], "r" + std::to_string(i + 1) + ".json", results, error))
        << error;
  }
  return results;
}

bool HasNote(const std::vector<std::string>& notes, const std::string& part) {
  for (const std::string& note : notes)
    if (note.find(part) != std::string::npos) return true;
  return false;
}

TEST(Compare, EachDifferenceGetsItsNote) {
  struct Case {
    const char* what;
    void (*change)(Json&);
    const char* note;  // nullptr: the two compare
  };
  // Each edit after the first must give exactly one note, so it leaves related fields alone: the
  // thread case sets 8 threads but keeps "standard" true, and the extended case stays at one
  // thread.
  const Case cases[] = {
      {"same", [](Json&) {}, nullptr},
      {"threads", [](Json& b) { b["threads"] = 8; }, "different thread counts (8 against 1)"},
      {"version", [](Json& b) { b["version"] = "1.1.0"; }, "different versions (1.1.0 against 1.0.0)"},
      {"tree", [](Json& b) { b["signature"]["expected"] = 700001; }, "different search trees"},
      {"extended", [](Json& b) { b["standard"] = false; }, "extended against standard"},
      {"length", [](Json& b) { b["seconds"] = 5; }, "different run lengths (5 s against 60 s)"},
      {"build", [](Json& b) { b["build"]["pgo"] = "use"; }, "different builds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json b = Result(1, 3000);
    c.change(b);
    // The edited file goes second because notes read second against first: 8 threads here against
    // 1 give "8 against 1".
    const std::vector<ComparedResult> results = Read({Result(1, 3000), b});
    ASSERT_EQ(results.size(), 2u);
    const std::vector<std::string> notes = IncomparableNotes(results[0], results[1]);
    if (c.note == nullptr) {
      EXPECT_TRUE(notes.empty()) << notes.front();
    } else {
      EXPECT_EQ(notes.size(), 1u);
      EXPECT_TRUE(HasNote(notes, c.note)) << (notes.empty() ? "" : notes.front());
    }
  }
}

TEST(Compare, ResultsThatAreNoSpeedFigureOnTheirOwn) {
  struct Case {
    const char* what;
    void (*change)(Json&);
    const char* note;
  };
  // Here the note only has to be present; others may stand beside it. The last check of the test
  // shows that the unedited result gives none, so the notes come from the edits.
  const Case cases[] = {
      {"invalid", [](Json& r) { r["valid"] = false; }, "INVALID"},
      {"sanitizers", [](Json& r) { r["build"]["sanitizers"] = "address,undefined"; },
       "sanitizers (address,undefined)"},
      {"busy", [](Json& r) { r["load"]["busy"] = true; }, "busy"},
      {"unchecked", [](Json& r) { r["signature"]["checked"] = false; }, "not checked"},
      {"old file", [](Json& r) { r.erase("format"); }, "no provenance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json r = Result(8, 24000);
    c.change(r);
    const std::vector<ComparedResult> results = Read({r});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(HasNote(ResultNotes(results[0]), c.note));
  }
  EXPECT_TRUE(ResultNotes(Read({Result(8, 24000)})[0]).empty());
}

// A one-thread and an eight-thread result: the ratio is the second's speed
// over the first's, and the table says why it is no comparison of machines.
TEST(Compare, TableShowsRatiosToTheFirstAndTheNotes) {
  Json runs = Result(8, 24000);
  // This array makes the result count as "runs", although the "kind" field still says "bench". The
  // inner double braces make each element an object with one key.
  runs["runs"] = Json::array({{{"knps", 23000}}, {{"knps", 24000}}, {{"knps", 25000}}});
  const std::vector<ComparedResult> results = Read({Result(1, 3000), runs});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].kind, "runs");
  EXPECT_EQ(results[1].runs, 3);
  EXPECT_EQ(results[1].minKnps, 23000);
  EXPECT_EQ(results[1].maxKnps, 25000);
  const std::string table = FormatComparison(results);
  // The ratio is 24000 / 3000 = 8.00.
  EXPECT_NE(table.find("8.00"), std::string::npos) << table;
  // The 4.2 % is 1000 in 24000, which is 4.17 rounded to one decimal.
  EXPECT_NE(table.find("3 runs, 23000-25000 (4.2 %)"), std::string::npos) << table;
  EXPECT_NE(table.find("2 against 1: different thread counts (8 against 1)"), std::string::npos) << table;
}

// Every row of a scaling file is a figure of its own.
TEST(Compare, ScalingFilesGiveOneFigurePerThreadCount) {
  BenchSetup setup;
  setup.seconds = 60;
  RunSnapshot one, eight;
  one.outcome = eight.outcome = RunOutcome::Completed;
  one.elapsedMs = eight.elapsedMs = 60'000;
  // 180,000,000 nodes in 60 s are 3,000,000 a second, the 3000 kN/s expected below; 1,260,000,000
  // give 21000.
  one.nodes = 180'000'000;
  eight.nodes = 1'260'000'000;
  // Going through text hands compare what it would get from a file, as plain Json.
  const Json scaling = Json::parse(ScalingJson(setup, {ScalingStepOf(1, {FiguresOf(one)}),
                                                       ScalingStepOf(8, {FiguresOf(eight), FiguresOf(one)})})
                                       .dump());
  const std::vector<ComparedResult> results = Read({scaling});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].label, "r1.json @1");
  EXPECT_EQ(results[1].threads, 8);
  EXPECT_EQ(results[1].runs, 2);
  EXPECT_EQ(results[0].knps, 3000);
}

TEST(Compare, FilesThatAreNoResultAreRefused) {
  // The objects each carry one flaw: a foreign program, a speed that is absent, not a number or
  // negative, or a scaling list that is empty or has a row without a speed.
  const Json cases[] = {
      Json::array({1, 2}),
      Json{{"program", "other"}, {"knps", 1}, {"threads", 1}},
      Json{{"program", "dravon"}, {"threads", 1}},
      Json{{"program", "dravon"}, {"knps", "fast"}, {"threads", 1}},
      Json{{"program", "dravon"}, {"knps", -5}, {"threads", 1}},
      Json{{"program", "dravon"}, {"scaling", Json::array()}},
      Json{{"program", "dravon"}, {"scaling", Json::array({{{"threads", 1}}})}},
  };
  for (const Json& file : cases) {
    // The list starts empty for each file because reading appends to it; a refusal must leave it
    // that way and give a message.
    std::vector<ComparedResult> results;
    std::string error;
    EXPECT_FALSE(ReadComparedResults(file, "x.json", results, error)) << file.dump();
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(results.empty());
  }
}

// Names from the system go into the chart as text, never as markup.
TEST(Charts, EscapeTheSystemsTextsAndShowTheFigures) {
  // An ampersand brought in by another replacement must not be escaped again, or "&lt;" would
  // become "&amp;lt;". The control character \x01 is dropped because XML 1.0 cannot carry it, not
  // even as a reference.
  EXPECT_EQ(XmlEscaped("A&B <x> \"q\" 'a'\x01"), "A&amp;B &lt;x&gt; &quot;q&quot; &apos;a&apos;");
  BenchSetup setup;
  setup.cpu = "Fast & <Loud> CPU";
  RunSnapshot s;
  s.outcome = RunOutcome::Completed;
  s.elapsedMs = 60'000;
  std::vector<BenchRunFigures> runs;
  // Over 60 s these are 1000, 1100 and 1050 kN/s, with a mean of 3150 / 3 = 1050.0. Only the node
  // count differs between the runs.
  for (std::uint64_t nodes : {60'000'000u, 66'000'000u, 63'000'000u}) {
    s.nodes = nodes;
    runs.push_back(FiguresOf(s));
  }
  const std::string svg = RunsChartSvg(setup, runs);
  EXPECT_NE(svg.find("Fast &amp; &lt;Loud&gt; CPU"), std::string::npos);
  EXPECT_EQ(svg.find("<Loud>"), std::string::npos);
  for (const char* figure : {">1000<", ">1100<", ">1050<", "mean 1050.0 kN/s"})
    EXPECT_NE(svg.find(figure), std::string::npos) << figure;
  // The closing tag with its newline is 7 characters long, so a last occurrence at size - 7 means
  // that nothing follows it.
  EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);

  // The one-thread step is the base of the ratios: 1100 / 1000 is 1.10x and 1050 / 1000 is 1.05x.
  const std::string scaling = ScalingChartSvg(
      setup, {ScalingStepOf(1, {runs[0]}), ScalingStepOf(2, {runs[1]}), ScalingStepOf(4, {runs[2]})});
  for (const char* figure : {"1000 (1.00x)", "1100 (1.10x)", "1050 (1.05x)", "ideal"})
    EXPECT_NE(scaling.find(figure), std::string::npos) << figure;
}

}  // namespace
}  // namespace dravon
