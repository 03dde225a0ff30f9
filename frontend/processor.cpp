/*
 * Tells hyper-threads from packages and gathers the facts that describe a processor. Package
 * detection first asks CPUID whether the multi-threading flag applies, then moves the calling
 * thread across the usable processors and looks at their APIC ids. The description takes another
 * path: CPUID registers or cpuinfo text are decoded into one ProcessorFacts, which the system's
 * layout code completes. The decisions take a ProcessorProbe, so a scripted machine can drive
 * them.
 */
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "engine/platform/processors.h"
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
  // Bits 16-23 of EBX; a 0 here is turned away by DetectPackages before it can serve as a divisor.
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

// The outputs depend on the status: physicalOut is a package count only with HtEnabled. It stays
// the processor count for HtSingleLogical and HtDisabled, and is 255 for HtNotDetectable.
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
  // A count of 2 gives mask 0xFE; 3 is rounded up to the next power of two and gives 0xFC; 1
  // leaves 0xFF.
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
    // CPUID answers for the processor the thread is on, so the move must come before the APIC id
    // is read. With mask 0xFE, id 3 leaves bit 0 set: a second logical processor is in use.
    if (!probe.BindThread(CpuMask().set(cpu))) continue;
    if ((InitialApicId(probe) & ~packageMask & 0xFF) != 0) found = true;
  }
  // Without this the caller would stay pinned to the last processor visited.
  probe.BindThread(usable);

  if (logicalOut == 1) return HtSingleLogical;
  if (found) {
    // 8 usable processors with 2 logical each make 4 packages.
    physicalOut /= logicalOut;
    return HtEnabled;
  }
  return HtDisabled;
}

namespace {

// CPUID hands text out as little-endian register words: the bytes are read
// by value, so that a test's register values spell the same text on every
// machine that runs it.
void RegisterText(std::uint32_t word, char* out) {
  // Writes four bytes and no terminator; callers pass zeroed arrays with one byte to spare.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((word >> (8 * i)) & 0xFF);
}

}  // namespace

bool CpuidIdentity(ProcessorProbe& probe, ProcessorFacts& facts) {
  if (!probe.CpuidSupported()) return false;
  const CpuidRegisters vendor = probe.Cpuid(0);
  char name[13] = {};
  RegisterText(vendor.ebx, name);
  RegisterText(vendor.edx, name + 4);
  RegisterText(vendor.ecx, name + 8);
  facts.vendor = name;
  // Without leaf 1 only the vendor is known; the numbers keep what the caller had in them.
  if (vendor.eax < 1) return true;
  const std::uint32_t signature = probe.Cpuid(1).eax;
  const int baseFamily = static_cast<int>((signature >> 8) & 0xF);
  const int baseModel = static_cast<int>((signature >> 4) & 0xF);
  // Signature 0xA20F12 has base family 15 and extended family 10, so family 25; its model is 1 +
  // (2 << 4) = 33 and its stepping 2.
  facts.family = baseFamily == 0xF ? baseFamily + static_cast<int>((signature >> 20) & 0xFF) : baseFamily;
  facts.model = baseFamily == 0x6 || baseFamily == 0xF
                    ? baseModel + (static_cast<int>((signature >> 16) & 0xF) << 4)
                    : baseModel;
  facts.stepping = static_cast<int>(signature & 0xF);
  return true;
}

bool ArmIdentityFromCpuinfo(const std::string& cpuinfo, ProcessorFacts& facts) {
  struct Implementer {
    long code;
    const char* name;
  };
  static constexpr Implementer Implementers[] = {
      {0x41, "ARM"},    {0x42, "Broadcom"}, {0x43, "Cavium"}, {0x46, "Fujitsu"},   {0x48, "HiSilicon"},
      {0x4e, "NVIDIA"}, {0x51, "Qualcomm"}, {0x61, "Apple"},  {0x6d, "Microsoft"}, {0xc0, "Ampere"},
  };
  long implementer = -1, part = -1, revision = -1;
  std::istringstream lines(cpuinfo);
  std::string line;
  // The first processor's lines; a line without a number leaves its field unknown.
  while (std::getline(lines, line) && (implementer < 0 || part < 0 || revision < 0)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Drops the blanks between key and colon, so "CPU part\t: 0xd0c" compares equal to "CPU part".
    const std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
    const std::string value = line.substr(colon + 1);
    char* end = nullptr;
    // Base 0 accepts both the hexadecimal and the decimal numbers.
    const long number = std::strtol(value.c_str(), &end, 0);
    if (end == value.c_str()) continue;
    if (key == "CPU implementer" && implementer < 0) implementer = number;
    if (key == "CPU part" && part < 0) part = number;
    if (key == "CPU revision" && revision < 0) revision = number;
  }
  if (implementer < 0) return false;
  facts.vendor = "implementer 0x" + [&] {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02lx", implementer);
    return std::string(hex);
  }();
  for (const Implementer& known : Implementers)
    if (known.code == implementer) facts.vendor = known.name;
  // A part or revision not found stays -1, the mark for unknown.
  facts.model = static_cast<int>(part);
  facts.stepping = static_cast<int>(revision);
  return true;
}

ProcessorFacts DescribeProcessor() {
  ProcessorFacts facts;
  facts.name = ProcessorModel();
  // Must precede SystemProcessorLayout, which on Linux tries the ARM identity only while the
  // vendor is empty.
  CpuidIdentity(SystemProcessorProbe(), facts);
  facts.usable = ProcessorCount();
  facts.numaNodes = SystemTopology().nodes;
  SystemProcessorLayout(facts);
  // The Linux layout counts at most CpuMaskBits processors, but the usable count has no such
  // limit: 1536 usable would otherwise stand beside 1024 logical.
  if (facts.logical < facts.usable) facts.logical = facts.usable;
  return facts;
}

std::string CpuidBrandString(ProcessorProbe& probe) {
  // Leaf 0x80000000 reports the highest extended leaf; all three text leaves must exist, each
  // giving 16 of the 48 characters.
  if (!probe.CpuidSupported() || probe.Cpuid(0x80000000).eax < 0x80000004) return {};
  char brand[49] = {};
  for (std::uint32_t i = 0; i < 3; ++i) {
    const CpuidRegisters r = probe.Cpuid(0x80000002 + i);
    RegisterText(r.eax, brand + 16 * i);
    RegisterText(r.ebx, brand + 16 * i + 4);
    RegisterText(r.ecx, brand + 16 * i + 8);
    RegisterText(r.edx, brand + 16 * i + 12);
  }
  std::string name(brand);
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

}  // namespace dravon
