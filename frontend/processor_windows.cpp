#include <windows.h>

#include <string>
#include <vector>

#include "engine/platform/processors.h"
#include "frontend/cpuid.h"
#include "frontend/processor.h"

namespace dravon {

namespace {

// The mask's processor numbers are the platform's: 64 * group + bit.
constexpr int GroupBits = 64;

CpuMask GroupProcessors(bool usableOnly) {
  CpuMask mask;
  if (usableOnly) {
    for (int cpu : SystemTopology().cpus)
      if (cpu < CpuMaskBits) mask.set(cpu);
    return mask;
  }
  const WORD groups = GetActiveProcessorGroupCount();
  for (WORD g = 0; g < groups; ++g) {
    const DWORD count = GetActiveProcessorCount(g);
    for (DWORD bit = 0; bit < count && GroupBits * g + static_cast<int>(bit) < CpuMaskBits; ++bit)
      mask.set(GroupBits * g + static_cast<int>(bit));
  }
  return mask;
}

class WindowsProcessorProbe final : public ProcessorProbe {
 public:
  bool CpuidSupported() override { return CpuidAvailable(); }
  CpuidRegisters Cpuid(std::uint32_t leaf) override { return RunCpuid(leaf); }
  int ProcessorCount() override { return UsableProcessorCount(); }
  CpuMask UsableMask() override { return GroupProcessors(true); }
  CpuMask SystemMask() override { return GroupProcessors(false); }

  // A thread runs in one group: the first the mask names.
  bool BindThread(const CpuMask& mask) override {
    for (int g = 0; g * GroupBits < CpuMaskBits; ++g) {
      KAFFINITY bits = 0;
      for (int bit = 0; bit < GroupBits; ++bit)
        if (mask.test(g * GroupBits + bit)) bits |= KAFFINITY{1} << bit;
      if (bits == 0) continue;
      GROUP_AFFINITY affinity{};
      affinity.Group = static_cast<WORD>(g);
      affinity.Mask = bits;
      if (SetThreadGroupAffinity(GetCurrentThread(), &affinity, nullptr) == 0) return false;
      SwitchToThread();  // let the scheduler move us before CPUID runs
      return true;
    }
    return false;
  }
};

// The name Windows keeps for the first processor (set on every processor,
// ARM ones included, where there is no CPUID).
std::string RegistryProcessorName() {
  char name[256] = {};
  DWORD bytes = sizeof name - 1;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                   "ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &bytes) != ERROR_SUCCESS)
    return {};
  std::string text(name);
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace

ProcessorProbe& SystemProcessorProbe() {
  static WindowsProcessorProbe probe;
  return probe;
}

// The processor's own brand string first, as on Linux's x86 machines, then
// the system's name for it.
std::string ProcessorModel() {
  if (std::string brand = CpuidBrandString(SystemProcessorProbe()); !brand.empty()) return brand;
  if (std::string name = RegistryProcessorName(); !name.empty()) return name;
  return "unknown processor";
}

}  // namespace dravon

namespace dravon {

void SystemProcessorLayout(ProcessorFacts& facts) {
  if (facts.vendor.empty()) {
    char vendor[128] = {};
    DWORD bytes = sizeof vendor - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                     "VendorIdentifier", RRF_RT_REG_SZ, nullptr, vendor, &bytes) == ERROR_SUCCESS)
      facts.vendor = vendor;
  }
  facts.logical = static_cast<int>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));

  // One record per core and per package, across every processor group.
  DWORD bytes = 0;
  GetLogicalProcessorInformationEx(RelationAll, nullptr, &bytes);
  std::vector<unsigned char> buffer(bytes);
  if (bytes > 0 && GetLogicalProcessorInformationEx(
                       RelationAll, reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data()),
                       &bytes) != 0) {
    for (DWORD at = 0; at < bytes;) {
      const auto* record =
          reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + at);
      if (record->Relationship == RelationProcessorCore) ++facts.cores;
      if (record->Relationship == RelationProcessorPackage) ++facts.packages;
      if (record->Size == 0) break;
      at += record->Size;
    }
  }

  // The rated frequency Windows keeps for the first processor.
  DWORD mhz = 0;
  DWORD size = sizeof mhz;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz",
                   RRF_RT_REG_DWORD, nullptr, &mhz, &size) == ERROR_SUCCESS)
    facts.mhz = static_cast<int>(mhz);
}

}  // namespace dravon
