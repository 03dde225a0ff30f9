#include "frontend/processor.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/platform/processors.h"
#include "frontend/processor_name.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define DRAVON_HAS_CPUID 1
#endif

namespace dravon {

namespace {

constexpr std::uint32_t VendorEbx = 0x756E6547;  // "Genu"
constexpr std::uint32_t VendorEdx = 0x49656E69;  // "ineI"
constexpr std::uint32_t VendorEcx = 0x6C65746E;  // "ntel"
constexpr std::uint32_t MultiThreadingFlag = 1u << 28;

CpuMask FromCpuSet(const cpu_set_t& set) {
  CpuMask mask;
  for (int cpu = 0; cpu < CpuMaskBits && cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) mask.set(cpu);
  return mask;
}

class LinuxProcessorProbe final : public ProcessorProbe {
 public:
  bool CpuidSupported() override {
#ifdef DRAVON_HAS_CPUID
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return false;
#endif
  }

  CpuidRegisters Cpuid(std::uint32_t leaf) override {
    CpuidRegisters r;
#ifdef DRAVON_HAS_CPUID
    __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)leaf;
#endif
    return r;
  }

  // The engine's count: its processor sets are sized for the machine, where
  // the fixed mask below would see nothing on a very wide one.
  int ProcessorCount() override { return UsableProcessorCount(); }

  CpuMask UsableMask() override {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return CpuMask().set(0);
    return FromCpuSet(set);
  }

  CpuMask SystemMask() override {
    // "0-3,6,8-11": the kernel's list of online processors.
    CpuMask mask;
    std::ifstream online("/sys/devices/system/cpu/online");
    std::string list;
    if (online >> list) {
      const char* at = list.data();
      const char* end = at + list.size();
      while (at < end) {
        int first = 0;
        auto [next, error] = std::from_chars(at, end, first);
        if (error != std::errc()) break;
        int last = first;
        if (next < end && *next == '-') {
          auto [after, rangeError] = std::from_chars(next + 1, end, last);
          if (rangeError != std::errc()) break;
          next = after;
        }
        for (int cpu = std::max(first, 0); cpu <= last && cpu < CpuMaskBits; ++cpu) mask.set(cpu);
        at = (next < end && *next == ',') ? next + 1 : end;
      }
    }
    if (mask.none()) {
      const long count = sysconf(_SC_NPROCESSORS_ONLN);
      for (long cpu = 0; cpu < count && cpu < CpuMaskBits; ++cpu) mask.set(cpu);
    }
    return mask;
  }

  bool BindThread(const CpuMask& mask) override {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < CpuMaskBits && cpu < CPU_SETSIZE; ++cpu)
      if (mask.test(cpu)) CPU_SET(cpu, &set);
    if (pthread_setaffinity_np(pthread_self(), sizeof(set), &set) != 0) return false;
    sched_yield();  // let the scheduler move us before CPUID runs
    return true;
  }
};

bool IsGenuineIntel(ProcessorProbe& probe) {
  if (!probe.CpuidSupported()) return false;
  const CpuidRegisters r = probe.Cpuid(0);
  return r.ebx == VendorEbx && r.edx == VendorEdx && r.ecx == VendorEcx;
}

bool HtCapable(ProcessorProbe& probe) {
  if (!IsGenuineIntel(probe)) return false;
  probe.Cpuid(0);
  const CpuidRegisters r = probe.Cpuid(1);
  // Only the family 15 generation (or an extended family) defines the flag this way.
  if ((r.eax & 0xF00) == 0xF00 || (r.eax & 0xF00000) != 0) return (r.edx & MultiThreadingFlag) != 0;
  return false;
}

std::uint32_t LogicalPerPackage(ProcessorProbe& probe) {
  if (!HtCapable(probe)) return 1;
  return (probe.Cpuid(1).ebx >> 16) & 0xFF;
}

std::uint32_t InitialApicId(ProcessorProbe& probe) {
  if (!HtCapable(probe)) return 0xFF;
  return probe.Cpuid(1).ebx >> 24;
}

}  // namespace

ProcessorProbe& SystemProcessorProbe() {
  static LinuxProcessorProbe probe;
  return probe;
}

int ProcessorCount() { return SystemProcessorProbe().ProcessorCount(); }

PackageStatus DetectPackages(std::uint32_t& logicalOut, std::uint32_t& physicalOut) {
  return DetectPackages(SystemProcessorProbe(), logicalOut, physicalOut);
}

PackageStatus DetectPackages(ProcessorProbe& probe, std::uint32_t& logicalOut, std::uint32_t& physicalOut) {
  logicalOut = 0;
  physicalOut = 0;
  if (!HtCapable(probe)) {
    logicalOut = 1;
    return HtNotCapable;
  }
  physicalOut = static_cast<std::uint32_t>(probe.ProcessorCount());
  logicalOut = LogicalPerPackage(probe);
  if (logicalOut == 0) return HtNotCapable;

  // The low log2(p) bits of an APIC id number the logical processor inside
  // its package; the package mask covers the rest.
  std::uint32_t packageMask = 0xFF;
  for (std::uint32_t p = 1; p < logicalOut; p *= 2) packageMask = (packageMask << 1) & 0xFF;

  // Visiting every processor only proves something when we may run on all of them.
  const CpuMask usable = probe.UsableMask();
  if (usable != probe.SystemMask()) {
    physicalOut = 255;
    return HtNotDetectable;
  }

  bool found = false;
  for (int cpu = 0; cpu < CpuMaskBits; ++cpu) {
    if (!usable.test(cpu)) continue;
    if (!probe.BindThread(CpuMask().set(cpu))) continue;
    if ((InitialApicId(probe) & ~packageMask & 0xFF) != 0) found = true;
  }
  probe.BindThread(usable);

  if (logicalOut == 1) return HtSingleLogical;
  if (found) {
    physicalOut /= logicalOut;
    return HtEnabled;
  }
  return HtDisabled;
}

namespace {

std::string FileText(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

// The kernel's texts first, then the processor's own brand string, then the
// board the device tree names (the last resort of 64-bit ARM kernels whose
// cores the tables do not know).
std::string ProcessorModel() {
  if (auto name = ProcessorNameFromCpuinfo(FileText("/proc/cpuinfo"))) return *name;
#ifdef DRAVON_HAS_CPUID
  ProcessorProbe& probe = SystemProcessorProbe();
  if (probe.Cpuid(0x80000000).eax >= 0x80000004) {
    char brand[49] = {};
    for (std::uint32_t i = 0; i < 3; ++i) {
      const CpuidRegisters r = probe.Cpuid(0x80000002 + i);
      std::memcpy(brand + 16 * i, &r, 16);
    }
    std::string name(brand);
    const std::size_t first = name.find_first_not_of(' ');
    if (first != std::string::npos) return name.substr(first);
  }
#endif
  for (const char* path : {"/proc/device-tree/model", "/sys/firmware/devicetree/base/model"}) {
    std::string model = DeviceTreeModel(FileText(path));
    if (!model.empty()) return model;
  }
  return "unknown processor";
}

}  // namespace dravon
