// Processor detection for the benchmark's processor line: how many processors
// this process may use, and, on Intel processors with the multi-threading
// flag, whether they are hyper-threads of fewer physical packages. The engine
// does not use these results; it counts processors itself.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

namespace dravon {

constexpr int CpuMaskBits = 1024;
using CpuMask = std::bitset<CpuMaskBits>;

struct CpuidRegisters {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// The machine as DetectPackages sees it. The real probe asks the processor
// and the kernel; tests substitute a scripted machine.
class ProcessorProbe {
 public:
  virtual ~ProcessorProbe() = default;
  virtual bool CpuidSupported() = 0;
  // Executes CPUID on the processor the calling thread runs on now.
  virtual CpuidRegisters Cpuid(std::uint32_t leaf) = 0;
  virtual int ProcessorCount() = 0;
  virtual CpuMask UsableMask() = 0;  // processors this process may run on
  virtual CpuMask SystemMask() = 0;  // every online processor of the system
  // Restricts the calling thread to `mask` and lets it move there.
  virtual bool BindThread(const CpuMask& mask) = 0;
};

ProcessorProbe& SystemProcessorProbe();

enum PackageStatus : std::uint8_t {
  HtNotCapable = 0,
  HtEnabled = 1,
  HtSingleLogical = 2,
  HtDisabled = 3,
  HtNotDetectable = 4,
};

// Processors the calling process may run on (at least 1).
int ProcessorCount();

// Tells logical processors per package and packages apart; see PackageStatus.
// Briefly binds the calling thread to each usable processor in turn and
// restores its affinity before returning.
PackageStatus DetectPackages(std::uint32_t& logicalOut, std::uint32_t& physicalOut);
PackageStatus DetectPackages(ProcessorProbe& probe, std::uint32_t& logicalOut, std::uint32_t& physicalOut);

// The processor's marketing name, for the benchmark's result lines: what the
// system calls it (Linux's /proc/cpuinfo, Windows's registry), the processor's
// own brand string, or the board the device tree names.
std::string ProcessorModel();

// The processor as a benchmark result records it. Numbers the system does not
// give stay at -1 (identity) or 0 (counts, frequency).
struct ProcessorFacts {
  std::string name;    // ProcessorModel()
  std::string vendor;  // "AuthenticAMD", "GenuineIntel"; on 64-bit ARM the implementer ("ARM")
  // x86: the display family and model (extended fields folded in) and the
  // stepping; 64-bit ARM: the part number as model and the revision as stepping.
  int family = -1, model = -1, stepping = -1;
  int logical = 0;            // online logical processors of the system
  int usable = 0;             // of those, the ones this process may use
  int cores = 0;              // physical cores
  int packages = 0;           // processor packages (sockets)
  int numaNodes = 0;          // memory nodes holding usable processors
  int mhz = 0;                // the processor's frequency
  bool mhzIsMaximum = false;  // the highest frequency the system allows, not the one it ran at
};

ProcessorFacts DescribeProcessor();

// Vendor, family, model and stepping from CPUID leaves 0 and 1; false where
// there is no CPUID.
bool CpuidIdentity(ProcessorProbe& probe, ProcessorFacts& facts);

// This system's part of DescribeProcessor: the logical processors, cores,
// packages and frequency, and the identity where CPUID gives none.
void SystemProcessorLayout(ProcessorFacts& facts);

// The 64-bit ARM identity from /proc/cpuinfo's "CPU implementer", "CPU part"
// and "CPU revision" lines; false when the text has none.
bool ArmIdentityFromCpuinfo(const std::string& cpuinfo, ProcessorFacts& facts);

// The brand string CPUID leaves 0x80000002-4 hold, without surrounding blanks;
// empty when the processor has none.
std::string CpuidBrandString(ProcessorProbe& probe);

}  // namespace dravon
