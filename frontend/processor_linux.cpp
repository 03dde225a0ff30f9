#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/platform/file_text_linux.h"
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

namespace dravon {

namespace {

// A number the kernel keeps in a file of its own; -1 when it will not say.
long FileNumber(const std::string& path) {
  std::ifstream file(path);
  long value = -1;
  if (!(file >> value)) return -1;
  return value;
}

// The first "cpu MHz" of /proc/cpuinfo: the frequency a processor ran at
// when the file was read.
int CpuinfoMhz(const std::string& cpuinfo) {
  std::istringstream lines(cpuinfo);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("cpu MHz")) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const double mhz = std::strtod(line.c_str() + colon + 1, nullptr);
    if (mhz > 0) return static_cast<int>(std::lround(mhz));
  }
  return 0;
}

}  // namespace

void SystemProcessorLayout(ProcessorFacts& facts) {
  const std::string cpuinfo = FileText("/proc/cpuinfo");
  if (facts.vendor.empty()) ArmIdentityFromCpuinfo(cpuinfo, facts);

  // Cores and packages: the distinct (package, core) pairs and packages of
  // the online processors, as sysfs numbers them.
  const CpuMask online = SystemProcessorProbe().SystemMask();
  std::vector<std::pair<long, long>> cores;
  std::vector<long> packages;
  int logical = 0;
  for (int cpu = 0; cpu < CpuMaskBits; ++cpu) {
    if (!online.test(cpu)) continue;
    ++logical;
    const std::string topology = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    const long package = FileNumber(topology + "physical_package_id");
    const long core = FileNumber(topology + "core_id");
    if (package < 0 || core < 0) continue;
    if (std::find(packages.begin(), packages.end(), package) == packages.end()) packages.push_back(package);
    const std::pair<long, long> key{package, core};
    if (std::find(cores.begin(), cores.end(), key) == cores.end()) cores.push_back(key);
  }
  facts.logical = logical;
  facts.cores = static_cast<int>(cores.size());
  facts.packages = static_cast<int>(packages.size());

  // The highest frequency cpufreq allows, else what /proc/cpuinfo saw.
  const long maxKhz = FileNumber("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  if (maxKhz > 0) {
    facts.mhz = static_cast<int>((maxKhz + 500) / 1000);
    facts.mhzIsMaximum = true;
  } else {
    facts.mhz = CpuinfoMhz(cpuinfo);
  }
}

}  // namespace dravon
