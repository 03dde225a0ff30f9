// Where a result came from: the readers of the system's texts, the busy
// rule, the processor's identity, the build's own facts against what the
// compiler says, and the signature check against a search that was changed.
#include <gtest/gtest.h>

#include <string>

#include "engine/platform/memory.h"
#include "engine/platform/system_info.h"
#include "engine/search/selective.h"
#include "frontend/bench_summary.h"
#include "frontend/build_info.h"
#include "frontend/processor.h"
#include "frontend/provenance.h"
#include "frontend/signature.h"
#include "frontend/signature_check.h"

namespace dravon {
namespace {

TEST(SystemTexts, ProcessorTimesFromProcStat) {
  struct Case {
    const char* text;
    bool valid;
    std::uint64_t busy, total;
  };
  const Case cases[] = {
      // user nice system idle iowait irq softirq steal guest guest_nice: idle and iowait are idle.
      {"cpu  100 5 20 800 10 1 2 3 7 0\ncpu0 1 2 3 4\n", true, 131, 941},
      {"cpu 10 0 10 80\n", true, 20, 100},  // an old kernel's four fields
      {"cpu0 10 0 10 80\n", false, 0, 0},   // no whole-machine line first
      {"cpu 10 0 x 80\n", false, 0, 0},
      {"cpu 10 0\n", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ProcessorTimes times = ParseProcessorTimes(c.text);
    EXPECT_EQ(times.valid, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(times.busy, c.busy);
    EXPECT_EQ(times.total, c.total);
  }
}

TEST(SystemTexts, LoadAveragesAndSystemName) {
  double averages[3] = {};
  ASSERT_TRUE(ParseLoadAverages("13.98 7.27 8.47 9/1043 48211\n", averages));
  EXPECT_DOUBLE_EQ(averages[0], 13.98);
  EXPECT_DOUBLE_EQ(averages[2], 8.47);
  EXPECT_FALSE(ParseLoadAverages("0.5 0.25\n", averages));
  EXPECT_FALSE(ParseLoadAverages("a b c\n", averages));

  EXPECT_EQ(ParseOsReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(ParseOsReleaseName("ID=alpine\nNAME='Alpine Linux'\n"), "Alpine Linux");
  EXPECT_EQ(ParseOsReleaseName("ID=x\n"), "");
}

// Busy: others leave the run's threads no processor of their own, or use
// half the machine; a stray half processor never counts.
TEST(BusyMachine, OthersAgainstTheRunsThreads) {
  struct Case {
    double others;
    int processors, threads;
    bool busy;
  };
  const Case cases[] = {
      {0.3, 8, 8, false},  {0.8, 8, 8, true},   // every processor is the run's
      {6.9, 15, 8, false}, {7.2, 15, 8, true},  // seven left over for others
      {7.4, 15, 1, false}, {7.6, 15, 1, true},  // a narrow run: half the machine
      {0.4, 1, 1, false},  {0.6, 1, 1, true},
      {20, 16, 64, true},  {0.2, 16, 64, false},  // more threads than processors
  };
  for (const Case& c : cases)
    EXPECT_EQ(MachineBusy(c.others, c.processors, c.threads), c.busy)
        << c.others << " of " << c.processors << " busy, " << c.threads << " threads";
}

class SignatureProbe final : public ProcessorProbe {
 public:
  std::uint32_t vendor[3];  // ebx, edx, ecx
  std::uint32_t signature = 0;
  bool CpuidSupported() override { return true; }
  CpuidRegisters Cpuid(std::uint32_t leaf) override {
    if (leaf == 0) return {1, vendor[0], vendor[2], vendor[1]};
    if (leaf == 1) return {signature, 0, 0, 0};
    return {};
  }
  int ProcessorCount() override { return 1; }
  CpuMask UsableMask() override { return CpuMask().set(0); }
  CpuMask SystemMask() override { return CpuMask().set(0); }
  bool BindThread(const CpuMask&) override { return true; }
};

// The display family and model fold the extended fields in as each vendor's
// manual says: the extended family only for base family 15, the extended
// model for families 6 and 15.
TEST(ProcessorIdentity, FamilyModelSteppingFromCpuid) {
  struct Case {
    bool intel;
    std::uint32_t signature;
    int family, model, stepping;
  };
  const Case cases[] = {
      {false, 0x00B00F21, 26, 2, 1},   // a family 1Ah AMD EPYC (what lscpu shows here)
      {false, 0x00A20F12, 25, 33, 2},  // Zen 3: family 19h, model 21h
      {true, 0x000906EA, 6, 158, 10},  // Coffee Lake: family 6, model 9Eh
      {true, 0x00000F29, 15, 2, 9},    // a Pentium 4: family 15 without an extended family
      {false, 0x00010543, 5, 4, 3},    // family 5: its extended model bits do not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    SignatureProbe probe;
    if (c.intel) {
      probe.vendor[0] = 0x756E6547, probe.vendor[1] = 0x49656E69, probe.vendor[2] = 0x6C65746E;
    } else {
      probe.vendor[0] = 0x68747541, probe.vendor[1] = 0x69746E65, probe.vendor[2] = 0x444D4163;
    }
    probe.signature = c.signature;
    ProcessorFacts facts;
    ASSERT_TRUE(CpuidIdentity(probe, facts));
    EXPECT_EQ(facts.vendor, c.intel ? "GenuineIntel" : "AuthenticAMD");
    EXPECT_EQ(facts.family, c.family);
    EXPECT_EQ(facts.model, c.model);
    EXPECT_EQ(facts.stepping, c.stepping);
  }
}

TEST(ProcessorIdentity, ArmImplementerPartAndRevision) {
  const std::string neoverseN1 =
      "processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x41\nCPU architecture: 8\n"
      "CPU variant\t: 0x3\nCPU part\t: 0xd0c\nCPU revision\t: 1\n\nprocessor\t: 1\nCPU implementer\t: 0x51\n";
  ProcessorFacts facts;
  ASSERT_TRUE(ArmIdentityFromCpuinfo(neoverseN1, facts));
  EXPECT_EQ(facts.vendor, "ARM");
  EXPECT_EQ(facts.model, 0xd0c);
  EXPECT_EQ(facts.stepping, 1);
  EXPECT_EQ(facts.family, -1);

  ProcessorFacts unknown;
  ASSERT_TRUE(ArmIdentityFromCpuinfo("CPU implementer : 0x99\nCPU part : 0x1\n", unknown));
  EXPECT_EQ(unknown.vendor, "implementer 0x99");
  EXPECT_EQ(unknown.stepping, -1);
  ProcessorFacts x86;
  EXPECT_FALSE(ArmIdentityFromCpuinfo("vendor_id\t: AuthenticAMD\ncpu family\t: 26\n", x86));
}

// CMake's facts about this build agree with what the compiler itself says
// while compiling this very test (built with the same options).
TEST(BuildFacts, AgreeWithTheCompiler) {
  const BuildInfo& build = ThisBuild();
#if defined(__clang__)
  EXPECT_EQ(build.compiler, "Clang");
  EXPECT_TRUE(build.compilerVersion.starts_with(std::to_string(__clang_major__) + "."));
#elif defined(__GNUC__)
  EXPECT_EQ(build.compiler, "GNU");
  EXPECT_EQ(build.compilerVersion, std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
                                       std::to_string(__GNUC_PATCHLEVEL__));
#endif
#ifdef DRAVON_ASSERTS
  EXPECT_TRUE(build.asserts);
#else
  EXPECT_FALSE(build.asserts);
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  EXPECT_FALSE(build.sanitizers.empty());
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  EXPECT_FALSE(build.sanitizers.empty());
#else
  EXPECT_TRUE(build.sanitizers.empty());
#endif
#else
  EXPECT_TRUE(build.sanitizers.empty());
#endif
#if defined(__x86_64__)
  EXPECT_EQ(build.architecture, "x86_64");
#if defined(__AVX2__) && defined(__BMI2__) && defined(__FMA__)
  EXPECT_TRUE(build.isaLevel == "x86-64-v3" || build.isaLevel == "x86-64-v4") << build.isaLevel;
#elif !defined(__SSE4_2__)
  EXPECT_EQ(build.isaLevel, "x86-64");
#endif
#endif
  // -march=native only where the build asked for it.
  EXPECT_TRUE(build.native || build.tunedFor.empty());
  EXPECT_TRUE(build.pgo == "off" || build.pgo == "generate" || build.pgo == "use") << build.pgo;
  EXPECT_FALSE(build.revision.empty());
  EXPECT_NE(build.TargetText().find(build.isaLevel), std::string::npos);
}

// The check against this source's figure, and against a search changed the
// way a modified build would be: one selective step switched off.
TEST(SignatureCheckRun, PassesForThisTreeAndFailsForAnother) {
  const SignatureCheck check = RunSignatureCheck();
  EXPECT_TRUE(check.ran);
  EXPECT_EQ(check.failure, "");
  // The figure the build checks against is the tree this source searches.
  EXPECT_EQ(check.expected, SignatureNodes);
  EXPECT_EQ(check.nodes, SignatureNodes);
  EXPECT_TRUE(check.Valid());

  SelectiveSettings.singularExtension = false;
  const SignatureCheck changed = RunSignatureCheck();
  SelectiveSettings.singularExtension = true;
  EXPECT_TRUE(changed.ran);
  EXPECT_NE(changed.nodes, SignatureNodes);
  EXPECT_FALSE(changed.Valid());

  // The changed build's result says so in both forms.
  Provenance provenance;
  provenance.signature = changed;
  EXPECT_TRUE(provenance.Invalid());
  BenchSetup setup;
  setup.provenance = provenance;
  RunSnapshot snapshot;
  snapshot.outcome = RunOutcome::Completed;
  snapshot.nodes = 30'000'000;
  snapshot.elapsedMs = 60'000;
  const std::vector<BenchRunFigures> runs = {FiguresOf(snapshot)};
  const auto json = BenchJson(setup, runs);
  EXPECT_EQ(json["valid"], false);
  EXPECT_EQ(json["signature"]["valid"], false);
  EXPECT_EQ(json["signature"]["nodes"], changed.nodes);
  EXPECT_EQ(json["signature"]["expected"], SignatureNodes);
  const std::string text = FormatBenchText(setup, runs);
  EXPECT_NE(text.find("Signature       : INVALID: " + std::to_string(changed.nodes) + " nodes"),
            std::string::npos)
      << text;
}

// Without the memory for the signature's table the check cannot be made: the
// result says so, and is not called invalid for it.
TEST(SignatureCheckRun, WithoutItsTableIsNotMadeAndNoVerdict) {
  const AllocationGate previous =
      SetAllocationGate([](std::size_t bytes) { return bytes < (std::size_t{64} << 20); });
  const SignatureCheck check = RunSignatureCheck();
  SetAllocationGate(previous);
  EXPECT_TRUE(check.ran);
  EXPECT_FALSE(check.failure.empty());
  EXPECT_FALSE(check.Made());
  Provenance provenance;
  provenance.signature = check;
  EXPECT_FALSE(provenance.Invalid());
  BenchSetup setup;
  setup.provenance = provenance;
  RunSnapshot snapshot;
  snapshot.outcome = RunOutcome::Completed;
  snapshot.nodes = 1000;
  snapshot.elapsedMs = 1000;
  const auto json = BenchJson(setup, {FiguresOf(snapshot)});
  EXPECT_EQ(json["signature"]["checked"], false);
  EXPECT_EQ(json["signature"]["failure"], check.failure);
  EXPECT_EQ(json["valid"], true);
  EXPECT_NE(
      FormatBenchText(setup, {FiguresOf(snapshot)}).find("Signature       : not checked: " + check.failure),
      std::string::npos);
}

TEST(ProvenanceForms, TextFollowsTheFiguresAndJsonNamesEveryBlock) {
  Provenance provenance = CollectProvenance();
  provenance.signature.ran = true;
  provenance.signature.nodes = provenance.signature.expected = SignatureNodes;
  provenance.load.measured = true;
  provenance.load.processors = 16;
  provenance.load.busyPercent = 75;
  provenance.load.busy = MachineBusy(provenance.load.BusyProcessors(), 16, 8);
  BenchSetup setup;
  setup.provenance = provenance;
  RunSnapshot snapshot;
  snapshot.outcome = RunOutcome::Completed;
  snapshot.nodes = 30'000'000;
  snapshot.elapsedMs = 60'000;
  const std::vector<BenchRunFigures> runs = {FiguresOf(snapshot)};

  const std::string text = FormatBenchText(setup, runs);
  const std::size_t figures = text.find("Nodes/second    : ");
  ASSERT_NE(figures, std::string::npos);
  const std::string labels[] = {
      "Signature       : " + std::to_string(SignatureNodes) + " nodes at depth 8: valid",
      "Warning         : the machine was busy",
      "Build           : ",
      "System          : ",
      "Processor id    : ",
      "Topology        : ",
      "Memory          : ",
      "Load            : 75.0 % busy",
      "Date            : "};
  // One "Processor" line, the one harnesses read the name from; the identity has a label of its own.
  EXPECT_EQ(text.find("\nProcessor  "), std::string::npos) << text;
  for (const std::string& label : labels) {
    const std::size_t at = text.find(label);
    EXPECT_NE(at, std::string::npos) << label << "\n" << text;
    EXPECT_GT(at, figures) << label;
  }

  const auto json = BenchJson(setup, runs);
  EXPECT_EQ(json["format"], ResultFormat);
  for (const char* block : {"build", "system", "load", "signature"})
    EXPECT_TRUE(json[block].is_object()) << block;
  EXPECT_EQ(json["load"]["busy"], true);
  EXPECT_EQ(json["load"]["busy_processors"], 12.0);
  EXPECT_EQ(json["valid"], true);
  EXPECT_EQ(json["system"]["processor"]["name"], provenance.processor.name);
  const std::string time = json["time"];
  ASSERT_EQ(time.size(), 20u) << time;
  EXPECT_EQ(time[4], '-');
  EXPECT_EQ(time[10], 'T');
  EXPECT_EQ(time.back(), 'Z');
}

}  // namespace
}  // namespace dravon
