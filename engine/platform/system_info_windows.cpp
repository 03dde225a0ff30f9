/*
 * Answers the system queries with Win32 calls made afresh each time, so no state is kept. A failed
 * version query still leaves a usable name, and failed processor times come back with valid unset.
 */
#include <windows.h>

#include <string>

#include "engine/platform/system_info.h"

namespace dravon {

namespace {

std::uint64_t Ticks(const FILETIME& time) {
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 5 give 4294967301.
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// GetVersionEx answers what the program's manifest claims; the kernel's own
// RtlGetVersion tells the truth.
bool KernelVersion(RTL_OSVERSIONINFOW& version) {
  using RtlGetVersionCall = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
  // The handle adds no reference to the module, so there is nothing to release.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return false;
  const auto call =
      reinterpret_cast<RtlGetVersionCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  version = {};
  // The call expects the structure's size to be filled in beforehand; a status of 0 means success.
  version.dwOSVersionInfoSize = sizeof(version);
  return call != nullptr && call(&version) == 0;
}

const char* ArchitectureName(WORD architecture) {
  switch (architecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
      return "x86_64";
    case PROCESSOR_ARCHITECTURE_ARM64:
      return "aarch64";
    case PROCESSOR_ARCHITECTURE_INTEL:
      return "x86";
    default:
      return "unknown";
  }
}

}  // namespace

OperatingSystemInfo OperatingSystem() {
  OperatingSystemInfo info;
  RTL_OSVERSIONINFOW version;
  if (KernelVersion(version)) {
    const std::string number = std::to_string(version.dwMajorVersion) + "." +
                               std::to_string(version.dwMinorVersion) + "." +
                               std::to_string(version.dwBuildNumber);
    info.name = "Windows " + std::to_string(version.dwMajorVersion) + "." +
                std::to_string(version.dwMinorVersion) + " (build " + std::to_string(version.dwBuildNumber) +
                ")";
    info.kernel = number;
  } else {
    info.name = "Windows";
  }
  SYSTEM_INFO system{};
  // The native query makes a 32-bit program on 64-bit x86 Windows report x86_64, not x86.
  GetNativeSystemInfo(&system);
  info.machine = ArchitectureName(system.wProcessorArchitecture);
  return info;
}

ProcessorTimes SystemProcessorTimes() {
  // The kernel time includes the idle time.
  ProcessorTimes times;
  FILETIME idle{}, kernel{}, user{};
  if (GetSystemTimes(&idle, &kernel, &user) == 0) return times;
  times.total = Ticks(kernel) + Ticks(user);
  // With kernel 90, of which 80 idle, and user 10, total is 100 and busy 20.
  times.busy = times.total - Ticks(idle);
  times.valid = times.total > 0;
  return times;
}

bool SystemLoadAverages(double (&)[3]) { return false; }

}  // namespace dravon
