// The system a benchmark ran on, for the provenance of its result: the
// operating system and its kernel, and how busy the processors were. The
// engine does not use any of it; the front end records it beside the figures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dravon {

struct OperatingSystemInfo {
  std::string name;     // "Debian GNU/Linux 12 (bookworm)", "Windows 10.0 (build 22631)"
  std::string kernel;   // the kernel's release ("6.1.0-18-amd64"; on Windows its version)
  std::string machine;  // the processor architecture the system reports ("x86_64")
};

OperatingSystemInfo OperatingSystem();

// Processor time of the whole system since it started, in the system's own
// units, summed over every processor: `busy` is the time some program (or the
// system) ran, `total` that and the idle time. Two samples a moment apart
// give the share of the machine others used meanwhile.
struct ProcessorTimes {
  std::uint64_t busy = 0;
  std::uint64_t total = 0;
  bool valid = false;
};

ProcessorTimes SystemProcessorTimes();

// The 1, 5 and 15 minute load averages; false where the system keeps none.
bool SystemLoadAverages(double (&averages)[3]);

// Readers of the Linux texts, kept apart from the files so that tests can
// feed them any text: the first line of /proc/stat, /proc/loadavg and the
// PRETTY_NAME (else NAME) of /etc/os-release. A text they cannot read gives
// an invalid record, false or an empty name.
ProcessorTimes ParseProcessorTimes(std::string_view procStat);
bool ParseLoadAverages(std::string_view loadavg, double (&averages)[3]);
std::string ParseOsReleaseName(std::string_view osRelease);

}  // namespace dravon
