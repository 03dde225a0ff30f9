/*
 * Checks the detection of logical and physical processors against a scripted machine, the naming
 * of processors from kernel texts, and the hash size chosen for an amount of memory. Each
 * detection case edits a FakeProbe before DetectPackages drives it. Binding the thread to a single
 * processor selects whose APIC id the next CPUID answer carries, so the probe's state links the
 * two calls. Another test runs detection on the real machine and compares the thread's affinity
 * before and after. The naming cases pass in text, so ARM names are checked on any host.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frontend/hash_size.h"
#include "frontend/processor.h"
#include "frontend/processor_name.h"

namespace dravon {
namespace {

// A scripted machine: CPUID answers depend on the processor the thread is
// bound to, as they do on real hardware.
class FakeProbe final : public ProcessorProbe {
 public:
  // The defaults describe four processors in two packages of two, which is why the script of
  // TwoPackagesOfTwo is empty.
  bool cpuid = true;
  bool intel = true;
  std::uint32_t family = 0xF00;  // leaf 1 EAX family bits
  bool multiThreading = true;
  std::uint32_t logicalPerPackage = 2;
  std::vector<std::uint32_t> apicIds = {0, 1, 2, 3};  // one per processor
  // Any other value is the one processor taken out of the usable mask, not the one left in: 3
  // leaves processors 0 to 2, while SystemMask still has all four.
  int usable = -1;                                    // -1: every processor
  std::vector<int> unbindable;

  // Index into apicIds, moved only by a successful binding to a single processor.
  int current = 0;
  CpuMask lastBind;
  int binds = 0;

  bool CpuidSupported() override { return cpuid; }
  CpuidRegisters Cpuid(std::uint32_t leaf) override {
    CpuidRegisters r;
    if (leaf == 0) {
      r.ebx = intel ? 0x756E6547 : 0x68747541;  // "Genu" / "Auth"
      r.edx = intel ? 0x49656E69 : 0x69746E65;
      r.ecx = intel ? 0x6C65746E : 0x444D4163;
    } else if (leaf == 1) {
      r.eax = family;
      r.edx = multiThreading ? 1u << 28 : 0;
      // Leaf 1 puts the logical count in bits 16 to 23 and the APIC id in bits 24 to 31. With 2
      // per package and id 3 the register is 0x03020000.
      r.ebx = (logicalPerPackage << 16) | (apicIds[current] << 24);
    }
    return r;
  }
  int ProcessorCount() override { return static_cast<int>(apicIds.size()); }
  CpuMask UsableMask() override {
    CpuMask m = SystemMask();
    if (usable >= 0) m.reset(usable);
    return m;
  }
  CpuMask SystemMask() override {
    CpuMask m;
    for (std::size_t i = 0; i < apicIds.size(); ++i) m.set(i);
    return m;
  }
  bool BindThread(const CpuMask& mask) override {
    ++binds;
    lastBind = mask;
    // A mask of several processors, such as the final restore, does not say where the thread runs,
    // so it succeeds and leaves current as it was.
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

// With 2 logical processors per package the lowest APIC id bit is the logical number and the rest
// is the package: ids 0 to 3 give packages 0, 0, 1, 1. The expected physical count is 4 / 2 = 2
// there and 4 / 4 = 1 for the single package. With hyper-threading disabled it is the processor
// count itself.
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
       // Even ids leave the logical number at 0 on each processor, so no second logical processor
       // shows up although CPUID reports 2 per package.
       p.apicIds = {0, 2, 4, 6};
     },
     HtDisabled, 2, 4},
    // The only processor with a nonzero logical number refuses the binding.
    {"RefusedBindingIsSkipped",
     [](FakeProbe& p) {
       p.apicIds = {0, 2, 5, 6};
       // This is a processor index, not an APIC id: processor 2 is the one with id 5. The physical
       // count stays 4 although it cannot be visited.
       p.unbindable = {2};
     },
     HtDisabled, 2, 4},
    {"RestrictedProcess", [](FakeProbe& p) { p.usable = 3; }, HtNotDetectable, 2, 255},
};

class DetectPackagesTest : public testing::TestWithParam<DetectionCase> {};

TEST_P(DetectPackagesTest, StatusAndOutputs) {
  FakeProbe probe;
  GetParam().script(probe);
  // No case expects 77, so an output that was not written shows up.
  std::uint32_t logical = 77, physical = 77;
  EXPECT_EQ(DetectPackages(probe, logical, physical), GetParam().status);
  EXPECT_EQ(logical, GetParam().logical);
  EXPECT_EQ(physical, GetParam().physical);
  // Whatever was visited, the thread ends up where it may run.
  if (probe.binds > 0) {
    // Cases decided before any binding leave lastBind unassigned, hence the condition.
    EXPECT_EQ(probe.lastBind, probe.UsableMask());
  }
}

INSTANTIATE_TEST_SUITE_P(Statuses, DetectPackagesTest, testing::ValuesIn(DetectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameterised suite is registered with the prefix Statuses/, so this plain test can share
// its name.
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
  // The status depends on the host, so it is only checked against the upper bound.
  EXPECT_LE(status, HtNotDetectable);
  cpu_set_t after;
  ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
  EXPECT_FALSE(ProcessorModel().empty());
}

// One processor's block of a 64-bit ARM kernel's /proc/cpuinfo.
std::string ArmBlock(int processor, const char* implementer, const char* part) {
  return "processor\t: " + std::to_string(processor) +
         "\nBogoMIPS\t: 50.00\nFeatures\t: fp asimd evtstrm aes pmull sha1 sha2 crc32 atomics\n"
         "CPU implementer\t: " +
         implementer + "\nCPU architecture: 8\nCPU variant\t: 0x3\nCPU part\t: " + part +
         "\nCPU revision\t: 1\n\n";
}

std::string ArmCpuinfo(const std::vector<std::pair<const char*, const char*>>& cores) {
  std::string text;
  for (std::size_t i = 0; i < cores.size(); ++i)
    text += ArmBlock(static_cast<int>(i), cores[i].first, cores[i].second);
  return text;
}

struct CpuinfoCase {
  const char* what;
  std::string cpuinfo;
  std::optional<std::string> name;
};

TEST(ProcessorName, FromTheTextOfCpuinfo) {
  const std::string x86 =
      "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
      "model name\t: Intel(R) Xeon(R) Gold 6230 CPU @ 2.10GHz \nstepping\t: 7\n\n"
      "processor\t: 1\nmodel name\t: a second name, never read\n\n";
  // One kind of core gives its name without a count. Several kinds get counts, and a shared
  // implementer is named once: four 0xd05 and two 0xd0b become "Arm Cortex-A55 x4 + Cortex-A76
  // x2". A blank model name gives a fixed text, whereas std::nullopt means that no name could be
  // formed.
  const CpuinfoCase cases[] = {
      // The x86 path reads the first model name as it always has: leading
      // blanks dropped, the rest (a trailing blank too) kept.
      {"x86 model name", x86, "Intel(R) Xeon(R) Gold 6230 CPU @ 2.10GHz "},
      {"blank model name", "processor\t: 0\nmodel name\t:  \t\n", "unknown processor"},
      {"model name without a colon", "model name\n", std::nullopt},
      {"32-bit ARM names itself",
       "model name\t: ARMv7 Processor rev 3 (v7l)\nCPU implementer\t: 0x41\nCPU part\t: 0xc07\n",
       "ARMv7 Processor rev 3 (v7l)"},
      {"one kind of known core", ArmCpuinfo({{"0x41", "0xd0c"}, {"0x41", "0xd0c"}, {"0x41", "0xd0c"}}),
       "Arm Neoverse N1"},
      {"upper-case digits", ArmCpuinfo({{"0x41", "0xD4F"}}), "Arm Neoverse V2"},
      {"another implementer", ArmCpuinfo({{"0xc0", "0xac3"}, {"0xc0", "0xac3"}}), "Ampere AmpereOne"},
      {"same part number, other implementer", ArmCpuinfo({{"0x6d", "0xd49"}}), "Microsoft Azure Cobalt 100"},
      {"unknown part of a known implementer", ArmCpuinfo({{"0x41", "0xd99"}}), "Arm part 0xd99"},
      {"big.LITTLE in the order the kinds appear",
       ArmCpuinfo({{"0x41", "0xd05"},
                   {"0x41", "0xd05"},
                   {"0x41", "0xd05"},
                   {"0x41", "0xd05"},
                   {"0x41", "0xd0b"},
                   {"0x41", "0xd0b"}}),
       "Arm Cortex-A55 x4 + Cortex-A76 x2"},
      {"three kinds, one of them unknown",
       ArmCpuinfo({{"0x41", "0xd46"}, {"0x41", "0xd4d"}, {"0x41", "0xd46"}, {"0x41", "0xdff"}}),
       "Arm Cortex-A510 x2 + Cortex-A715 x1 + part 0xdff x1"},
      {"kinds of two implementers", ArmCpuinfo({{"0x61", "0x022"}, {"0x51", "0x805"}}),
       "Apple M1 Icestorm x1 + Qualcomm Kryo 4xx Silver x1"},
      {"unknown implementer", ArmCpuinfo({{"0x99", "0x123"}}), std::nullopt},
      {"a part before any implementer", "CPU part\t: 0xd0c\nCPU implementer\t: 0x41\n", std::nullopt},
      {"garbled numbers", ArmCpuinfo({{"0x41", "zz"}}), std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const CpuinfoCase& c : cases) EXPECT_EQ(ProcessorNameFromCpuinfo(c.cpuinfo), c.name) << c.what;
}

TEST(ProcessorName, DeviceTreeModelEndsAtItsTerminator) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded zero byte in the string. A plain literal would be cut at it on
  // conversion, and the terminator would go untested.
  EXPECT_EQ(DeviceTreeModel("Raspberry Pi 4 Model B Rev 1.4\0"s), "Raspberry Pi 4 Model B Rev 1.4");
  EXPECT_EQ(DeviceTreeModel("Board\0stray bytes"s), "Board");
  EXPECT_EQ(DeviceTreeModel(" Board \n"), "Board");
  EXPECT_EQ(DeviceTreeModel("\0"s), "");
  EXPECT_EQ(DeviceTreeModel(""), "");
}

TEST(HashMegabytes, HalfTheMemoryOnlyBelow510MiB) {
  constexpr std::uint64_t MiB = 1 << 20;
  // Halves are rounded up: 509 MiB gives 255 and 3 MiB gives 2. One byte below 510 MiB still gives
  // 255, and from 510 MiB on the size is fixed at 256. Zero bytes also give 256, not half of
  // nothing.
  const std::map<std::uint64_t, int> cases = {
      {384 * MiB, 192}, {509 * MiB, 255}, {510 * MiB - 1, 255}, {510 * MiB, 256}, {8192 * MiB, 256},
      {3 * MiB, 2},     {0, 256},
  };
  for (const auto& [bytes, megabytes] : cases) EXPECT_EQ(HashMegabytes(bytes), megabytes) << bytes;
  EXPECT_GT(MachineHashMegabytes(), 0);
}

}  // namespace
}  // namespace dravon
