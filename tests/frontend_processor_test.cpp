/*
 * Checks how DetectPackages classifies a machine, how many processors are counted and how much
 * hash memory is chosen. A scripted probe replaces the hardware: a successful bind to one
 * processor moves its current index, and the next CPUID answer carries that processor's APIC id.
 * Table rows alter a default probe of four processors and state the expected status and both
 * outputs. The affinity test calls the overloads without a probe, so it runs on the real machine
 * and compares the thread's affinity before and after.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <vector>

#include "frontend/hash_size.h"
#include "frontend/processor.h"

namespace dravon {
namespace {

// A scripted machine: CPUID answers depend on the processor the thread is
// bound to, as they do on real hardware.
class FakeProbe final : public ProcessorProbe {
 public:
  bool cpuid = true;
  bool intel = true;
  std::uint32_t family = 0xF00;  // leaf 1 EAX family bits
  bool multiThreading = true;
  std::uint32_t logicalPerPackage = 2;
  std::vector<std::uint32_t> apicIds = {0, 1, 2, 3};  // one per processor
  int usable = -1;                                    // -1: every processor
  std::vector<int> unbindable;

  int current = 0;
  CpuMask lastBind;
  int binds = 0;

  bool CpuidSupported() override { return cpuid; }
  // The answer for leaf 1 depends on the last successful single-processor binding, so a caller has
  // to bind first and ask afterwards.
  CpuidRegisters Cpuid(std::uint32_t leaf) override {
    CpuidRegisters r;
    if (leaf == 0) {
      // The vendor text is spread over EBX, EDX and ECX in that order, four characters each with
      // the first in the lowest byte.
      r.ebx = intel ? 0x756E6547 : 0x68747541;  // "Genu" / "Auth"
      r.edx = intel ? 0x49656E69 : 0x69746E65;
      r.ecx = intel ? 0x6C65746E : 0x444D4163;
    } else if (leaf == 1) {
      r.eax = family;
      r.edx = multiThreading ? 1u << 28 : 0;
      // Bits 16 to 23 hold the logical count and bits 24 to 31 the APIC id. With a count of 2 on
      // the processor with id 3 this gives 0x03020000.
      r.ebx = (logicalPerPackage << 16) | (apicIds[current] << 24);
    }
    return r;
  }
  int ProcessorCount() override { return static_cast<int>(apicIds.size()); }
  CpuMask UsableMask() override {
    CpuMask m = SystemMask();
    // The processor named here is removed from the set, so 3 leaves processors 0, 1 and 2 and the
    // mask differs from SystemMask.
    if (usable >= 0) m.reset(usable);
    return m;
  }
  CpuMask SystemMask() override {
    CpuMask m;
    for (std::size_t i = 0; i < apicIds.size(); ++i) m.set(i);
    return m;
  }
  bool BindThread(const CpuMask& mask) override {
    // Refused bindings are counted and remembered too, because both lines run before the refusal
    // is decided.
    ++binds;
    lastBind = mask;
    // A mask of several processors is taken as the final restore: it succeeds and leaves current
    // where it was.
    if (mask.count() != 1) return true;
    for (int cpu = 0; cpu < CpuMaskBits; ++cpu) {
      if (!mask.test(cpu)) continue;
      for (int refused : unbindable)
        if (refused == cpu) return false;
      current = cpu;
    }
    return true;
  }
};

struct DetectionCase {
  const char* name;
  void (*script)(FakeProbe&);
  PackageStatus status;
  std::uint32_t logical;
  std::uint32_t physical;
};

// In the HtEnabled rows physical is the processor count divided by logical: 4 / 2 = 2 and 4 / 4 =
// 1. The HtDisabled rows expect the undivided count of 4.
const DetectionCase DetectionCases[] = {
    {"NoCpuid", [](FakeProbe& p) { p.cpuid = false; }, HtNotCapable, 1, 0},
    {"OtherVendor", [](FakeProbe& p) { p.intel = false; }, HtNotCapable, 1, 0},
    {"FamilySixWithoutExtendedFamily", [](FakeProbe& p) { p.family = 0x600; }, HtNotCapable, 1, 0},
    {"MultiThreadingFlagClear", [](FakeProbe& p) { p.multiThreading = false; }, HtNotCapable, 1, 0},
    {"ZeroLogicalPerPackage", [](FakeProbe& p) { p.logicalPerPackage = 0; }, HtNotCapable, 0, 4},
    {"TwoPackagesOfTwo", [](FakeProbe&) {}, HtEnabled, 2, 2},
    {"ExtendedFamilyCounts", [](FakeProbe& p) { p.family = 0x100600; }, HtEnabled, 2, 2},
    {"FourLogicalInOnePackage", [](FakeProbe& p) { p.logicalPerPackage = 4; }, HtEnabled, 4, 1},
    {"OneLogicalPerPackage",
     [](FakeProbe& p) {
       p.logicalPerPackage = 1;
       p.apicIds = {0, 1};
     },
     HtSingleLogical, 1, 2},
    {"HyperThreadingDisabled",
     [](FakeProbe& p) {
       // With two logical numbers per package the lowest id bit tells them apart. These ids are
       // even, so no second logical processor shows up.
       p.apicIds = {0, 2, 4, 6};
     },
     HtDisabled, 2, 4},
    // The only processor with a nonzero logical number refuses the binding.
    {"RefusedBindingIsSkipped",
     [](FakeProbe& p) {
       // Only id 5 is odd, and it sits at index 2, the processor that refuses. The physical figure
       // stays 4 although one processor could not be visited.
       p.apicIds = {0, 2, 5, 6};
       p.unbindable = {2};
     },
     HtDisabled, 2, 4},
    {"RestrictedProcess", [](FakeProbe& p) { p.usable = 3; }, HtNotDetectable, 2, 255},
};

class DetectPackagesTest : public testing::TestWithParam<DetectionCase> {};

TEST_P(DetectPackagesTest, StatusAndOutputs) {
  FakeProbe probe;
  GetParam().script(probe);
  // 77 is expected in no row, so an output that DetectPackages fails to write shows up.
  std::uint32_t logical = 77, physical = 77;
  EXPECT_EQ(DetectPackages(probe, logical, physical), GetParam().status);
  EXPECT_EQ(logical, GetParam().logical);
  EXPECT_EQ(physical, GetParam().physical);
  // Whatever was visited, the thread ends up where it may run.
  if (probe.binds > 0) {
    EXPECT_EQ(probe.lastBind, probe.UsableMask());
  }
}

INSTANTIATE_TEST_SUITE_P(Statuses, DetectPackagesTest, testing::ValuesIn(DetectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DetectPackagesTest, VisitsEveryUsableProcessor) {
  FakeProbe probe;
  std::uint32_t logical, physical;
  DetectPackages(probe, logical, physical);
  EXPECT_EQ(probe.binds, 5);  // four single-processor bindings and the restore
}

TEST(SystemProcessors, CountIsTheUsableSetAndDetectionRestoresAffinity) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
  EXPECT_EQ(ProcessorCount(), CPU_COUNT(&before));

  std::uint32_t logical, physical;
  const PackageStatus status = DetectPackages(logical, physical);
  // The status depends on the machine running the test, so only its upper bound is checked.
  EXPECT_LE(status, HtNotDetectable);
  cpu_set_t after;
  ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
  EXPECT_FALSE(ProcessorModel().empty());
}

TEST(HashMegabytes, HalfTheMemoryOnlyBelow510MiB) {
  constexpr std::uint64_t MiB = 1 << 20;
  // Half sizes go up: 3 MiB gives 1.5 and so 2, 509 MiB gives 254.5 and so 255. From 510 MiB on
  // the answer is a flat 256, and a memory size of 0 gets 256 as well.
  const std::map<std::uint64_t, int> cases = {
      {384 * MiB, 192}, {509 * MiB, 255}, {510 * MiB - 1, 255}, {510 * MiB, 256}, {8192 * MiB, 256},
      {3 * MiB, 2},     {0, 256},
  };
  for (const auto& [bytes, megabytes] : cases) EXPECT_EQ(HashMegabytes(bytes), megabytes) << bytes;
  EXPECT_GT(MachineHashMegabytes(), 0);
}

}  // namespace
}  // namespace dravon
