#include <cstring>
#include <string>

#include "frontend/processor.h"

namespace dravon {

namespace {

constexpr std::uint32_t VendorEbx = 0x756E6547;  // "Genu"
constexpr std::uint32_t VendorEdx = 0x49656E69;  // "ineI"
constexpr std::uint32_t VendorEcx = 0x6C65746E;  // "ntel"
constexpr std::uint32_t MultiThreadingFlag = 1u << 28;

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

std::string CpuidBrandString(ProcessorProbe& probe) {
  if (!probe.CpuidSupported() || probe.Cpuid(0x80000000).eax < 0x80000004) return {};
  char brand[49] = {};
  for (std::uint32_t i = 0; i < 3; ++i) {
    const CpuidRegisters r = probe.Cpuid(0x80000002 + i);
    std::memcpy(brand + 16 * i, &r, 16);
  }
  std::string name(brand);
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

}  // namespace dravon
