/*
 * Gathers the system facts from uname and Linux text files, leaving the texts to the Parse
 * functions.
 */
#include <sys/utsname.h>

#include "engine/platform/file_text_linux.h"
#include "engine/platform/system_info.h"

namespace dravon {

OperatingSystemInfo OperatingSystem() {
  OperatingSystemInfo info;
  // The first source to give a name wins: the two os-release files in order, uname's system name,
  // then plain "Linux".
  std::string name = ParseOsReleaseName(FileText("/etc/os-release"));
  if (name.empty()) name = ParseOsReleaseName(FileText("/usr/lib/os-release"));
  utsname system{};
  if (uname(&system) == 0) {
    info.kernel = system.release;
    info.machine = system.machine;
    if (name.empty()) name = system.sysname;
  }
  info.name = name.empty() ? "Linux" : name;
  return info;
}

ProcessorTimes SystemProcessorTimes() { return ParseProcessorTimes(FileText("/proc/stat")); }

bool SystemLoadAverages(double (&averages)[3]) {
  return ParseLoadAverages(FileText("/proc/loadavg"), averages);
}

}  // namespace dravon
