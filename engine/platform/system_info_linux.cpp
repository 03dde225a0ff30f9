#include <sys/utsname.h>

#include <fstream>
#include <sstream>

#include "engine/platform/system_info.h"

namespace dravon {

namespace {

std::string FileText(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

OperatingSystemInfo OperatingSystem() {
  OperatingSystemInfo info;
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
