#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "engine/platform/processors.h"
#include "frontend/cpuid.h"
#include "frontend/processor.h"
#include "frontend/processor_name.h"

namespace dravon {

namespace {

CpuMask FromCpuSet(const cpu_set_t& set) {
  CpuMask mask;
  for (int cpu = 0; cpu < CpuMaskBits && cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) mask.set(cpu);
  return mask;
}

class LinuxProcessorProbe final : public ProcessorProbe {
 public:
  bool CpuidSupported() override { return CpuidAvailable(); }
  CpuidRegisters Cpuid(std::uint32_t leaf) override { return RunCpuid(leaf); }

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

}  // namespace

ProcessorProbe& SystemProcessorProbe() {
  static LinuxProcessorProbe probe;
  return probe;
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
  if (std::string brand = CpuidBrandString(SystemProcessorProbe()); !brand.empty()) return brand;
  for (const char* path : {"/proc/device-tree/model", "/sys/firmware/devicetree/base/model"}) {
    std::string model = DeviceTreeModel(FileText(path));
    if (!model.empty()) return model;
  }
  return "unknown processor";
}

}  // namespace dravon
