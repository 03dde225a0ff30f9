/*
 * Gathers the facts behind a benchmark result and renders them in two forms, text lines and JSON
 * fields. CollectProvenance fills in build, system, processor, memory and time; the caller adds
 * the load from SampleLoad and the signature check to the same Provenance before handing it to
 * FormatProvenanceText or AddProvenanceJson. Both writers only read the struct, so the two forms
 * show the same values. SampleLoad blocks its thread between two readings of the processor times
 * and leaves the verdict to MachineBusy.
 */
#include "frontend/provenance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "engine/platform/memory.h"
#include "frontend/signature.h"

namespace dravon {

namespace {

// Rounds to the given number of decimals, so 12.34 with one decimal gives "12.3". snprintf cuts
// anything longer than the buffer instead of writing past it.
std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// Pads the label to 16 characters so that the colons line up. resize also shortens, so a label
// longer than 16 would lose its end.
std::string Line(const char* label, const std::string& value) {
  std::string line(label);
  line.resize(16, ' ');
  return line + ": " + value + "\n";
}

// Null where the system did not say.
nlohmann::ordered_json Known(int value, int unknown) {
  // The caller names the marker for "unknown" because it differs by field: family, model and
  // stepping use -1, since 0 is a real value there, while cores, packages and frequency use 0.
  return value == unknown ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(value);
}

std::string BuildText(const BuildInfo& build) {
  std::string text = build.compiler + " " + build.compilerVersion + ", " + build.buildType + ", " +
                     build.TargetText() + ", LTO " + (build.lto ? "on" : "off") + ", PGO " + build.pgo;
  if (!build.sanitizers.empty()) text += ", sanitizers " + build.sanitizers;
  if (build.asserts) text += ", checks on";
  return text;
}

// revisionModified has three states: 1 is modified, 0 is not, and a negative value means unknown.
// Unknown prints like unmodified here; only the JSON form tells them apart, with null.
std::string RevisionText(const BuildInfo& build) {
  std::string text = build.revision;
  if (build.revisionModified == 1) text += " (modified)";
  return text;
}

}  // namespace

// With 16 processors, 1 run thread leaves 15 free, so half the machine decides and the limit is 8;
// 12 threads leave 4 free and the limit is 4; 16 threads leave none and the floor of 0.5 applies.
// The inner min keeps the free count from going negative when there are more threads than
// processors. Load exactly at the limit does not count as busy.
bool MachineBusy(double busyProcessors, int processors, int runThreads) {
  const double free = static_cast<double>(processors - std::min(runThreads, processors));
  const double limit = std::max(0.5, std::min(free, processors / 2.0));
  return busyProcessors > limit;
}

LoadSample SampleLoad(std::uint32_t sampleMs, int runThreads) {
  LoadSample load;
  // At least one processor is assumed, so an unknown count of 0 does not turn every share into
  // zero busy processors.
  load.processors = std::max(1, DescribeProcessor().logical);
  load.hasAverages = SystemLoadAverages(load.averages);
  const ProcessorTimes before = SystemProcessorTimes();
  std::this_thread::sleep_for(std::chrono::milliseconds(sampleMs));
  const ProcessorTimes after = SystemProcessorTimes();
  // A total that did not advance would divide by zero below, and a counter that ran backwards
  // gives no meaningful share. The early return still carries the processor count and the load
  // averages, with measured and busy left false.
  if (!before.valid || !after.valid || after.total <= before.total || after.busy < before.busy) return load;
  load.measured = true;
  load.sampleMs = sampleMs;
  // If busy grew by 300 while total grew by 1200, the share is 25 %.
  load.busyPercent =
      100.0 * static_cast<double>(after.busy - before.busy) / static_cast<double>(after.total - before.total);
  // Must come after processors and busyPercent are set, since BusyProcessors multiplies them: 25 %
  // of 16 processors is 4.
  load.busy = MachineBusy(load.BusyProcessors(), load.processors, runThreads);
  return load;
}

std::string IsoUtcNow() {
  using namespace std::chrono;
  // system_clock counts from the Unix epoch in UTC, so no time zone conversion is needed. Whole
  // days become the calendar date, and the remainder since midnight becomes the time.
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

Provenance CollectProvenance() {
  Provenance provenance;
  provenance.build = ThisBuild();
  provenance.system = OperatingSystem();
  provenance.processor = DescribeProcessor();
  provenance.memoryBytes = InstalledMemoryBytes();
  provenance.timeUtc = IsoUtcNow();
  return provenance;
}

std::string FormatProvenanceText(const Provenance& p) {
  std::string text = "\n";
  const SignatureCheck& check = p.signature;
  const std::string counted =
      std::to_string(check.nodes) + " nodes at depth " + std::to_string(SignatureDepth);
  // The order of the tests matters: the second branch can say INVALID only because valid checks
  // were taken by the first. A check that ran without a result gives its failure text, and a run
  // to which the check does not apply, and which made none, prints no signature line.
  if (check.Valid()) {
    text += Line("Signature", counted + ": valid (" + std::to_string(check.elapsedMs) + " ms)");
  } else if (check.Made()) {
    text +=
        Line("Signature", "INVALID: " + counted + ", expected " + std::to_string(check.expected) +
                              "; this build searches another tree, its figures are not a benchmark result");
  } else if (check.ran) {
    text += Line("Signature", "not checked: " + check.failure);
  } else if (p.signatureApplies) {
    text += Line("Signature", "not checked (--no-check)");
  }
  if (p.load.busy)
    text += Line("Warning", "the machine was busy before the run (" + Fixed(p.load.BusyProcessors(), 1) +
                                " of " + std::to_string(p.load.processors) +
                                " processors in use by others): the figure is likely too low");
  text += Line("Program", std::string("dravon ") + DRAVON_VERSION + ", revision " + RevisionText(p.build));
  text += Line("Build", BuildText(p.build));
  text += Line("System", p.system.name + ", kernel " + p.system.kernel + " (" + p.system.machine + ")");
  const ProcessorFacts& cpu = p.processor;
  std::string processor = cpu.name;
  if (!cpu.vendor.empty()) processor += ", " + cpu.vendor;
  // A value of 0 is real and is printed; only negative values are left out.
  if (cpu.family >= 0) processor += " family " + std::to_string(cpu.family);
  if (cpu.model >= 0) processor += " model " + std::to_string(cpu.model);
  if (cpu.stepping >= 0) processor += " stepping " + std::to_string(cpu.stepping);
  text += Line("Processor id", processor);
  std::string layout = std::to_string(cpu.logical) + " logical";
  if (cpu.cores > 0) layout += ", " + std::to_string(cpu.cores) + " cores";
  if (cpu.packages > 0)
    layout += ", " + std::to_string(cpu.packages) + (cpu.packages == 1 ? " package" : " packages");
  layout += ", " + std::to_string(cpu.numaNodes) + (cpu.numaNodes == 1 ? " NUMA node" : " NUMA nodes");
  if (cpu.mhz > 0) layout += ", " + std::to_string(cpu.mhz) + " MHz" + (cpu.mhzIsMaximum ? " maximum" : "");
  text += Line("Topology", layout);
  // Shifting by 20 divides by 1048576 and rounds down: 17179869184 bytes print as 16384 MiB.
  text += Line("Memory", std::to_string(p.memoryBytes >> 20) + " MiB");
  std::string load =
      p.load.measured ? Fixed(p.load.busyPercent, 1) + " % busy before the run" : "not measured";
  if (p.load.hasAverages)
    load += ", load average " + Fixed(p.load.averages[0], 2) + " " + Fixed(p.load.averages[1], 2) + " " +
            Fixed(p.load.averages[2], 2);
  text += Line("Load", load);
  text += Line("Date", p.timeUtc);
  return text;
}

// Assigning by key replaces a field of the same name already in the result, and ordered_json keeps
// the fields in the order they are first added here.
void AddProvenanceJson(nlohmann::ordered_json& result, const Provenance& p) {
  const BuildInfo& b = p.build;
  result["build"] = {
      {"compiler", b.compiler},
      {"compiler_version", b.compilerVersion},
      {"build_type", b.buildType},
      {"target", b.native ? "native" : "generic"},
      {"tuned_for",
       b.tunedFor.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(b.tunedFor)},
      {"isa_level", b.isaLevel},
      {"architecture", b.architecture},
      {"lto", b.lto},
      {"pgo", b.pgo},
      {"sanitizers", b.sanitizers},
      {"asserts", b.asserts},
      {"revision", b.revision},
      {"revision_modified", b.revisionModified < 0 ? nlohmann::ordered_json(nullptr)
                                                   : nlohmann::ordered_json(b.revisionModified == 1)},
  };
  const ProcessorFacts& cpu = p.processor;
  result["system"] = {
      {"os", p.system.name},
      {"kernel", p.system.kernel},
      {"machine", p.system.machine},
      {"memory_bytes", p.memoryBytes},
      {"processor",
       {
           {"name", cpu.name},
           {"vendor", cpu.vendor},
           {"family", Known(cpu.family, -1)},
           {"model", Known(cpu.model, -1)},
           {"stepping", Known(cpu.stepping, -1)},
           {"logical_processors", cpu.logical},
           {"usable_processors", cpu.usable},
           {"cores", Known(cpu.cores, 0)},
           {"packages", Known(cpu.packages, 0)},
           {"numa_nodes", cpu.numaNodes},
           {"frequency_mhz", Known(cpu.mhz, 0)},
           {"frequency_kind", cpu.mhz == 0       ? "unknown"
                              : cpu.mhzIsMaximum ? "maximum"
                                                 : "current"},
       }},
  };
  // Percent and processors are rounded to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
  // Without a measurement they are plain zeros, so a reader must look at "measured" before
  // trusting a 0.
  nlohmann::ordered_json load = {
      {"measured", p.load.measured},
      {"sample_ms", p.load.sampleMs},
      {"busy_percent", std::round(p.load.busyPercent * 10) / 10},
      {"busy_processors", std::round(p.load.BusyProcessors() * 10) / 10},
      {"load_average", nullptr},
      {"busy", p.load.busy},
  };
  // The null entered above holds the key's place in the order; here it gives way to an array of
  // three numbers.
  if (p.load.hasAverages) load["load_average"] = {p.load.averages[0], p.load.averages[1], p.load.averages[2]};
  result["load"] = load;
  const SignatureCheck& check = p.signature;
  result["signature"] = {
      {"checked", check.Made()},
      {"depth", SignatureDepth},
      {"threads", 1},
      {"hash_mb", SignatureHashMegabytes},
      {"expected", SignatureNodes},
      {"nodes", check.Made() ? nlohmann::ordered_json(check.nodes) : nlohmann::ordered_json(nullptr)},
      {"elapsed_ms",
       check.Made() ? nlohmann::ordered_json(check.elapsedMs) : nlohmann::ordered_json(nullptr)},
      {"valid", check.Made() ? nlohmann::ordered_json(check.Valid()) : nlohmann::ordered_json(nullptr)},
  };
  // Unlike the fields above, which turn null when no check was made, this key is absent when there
  // is no failure text.
  if (!check.failure.empty()) result["signature"]["failure"] = check.failure;
  // True also for an unchecked result, where the "valid" inside "signature" is null.
  result["valid"] = !p.Invalid();
  result["time"] = p.timeUtc;
}

}  // namespace dravon
