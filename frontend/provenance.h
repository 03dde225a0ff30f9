// Where a benchmark figure came from, recorded with every result: the build,
// the system and its processor, the time, how busy the machine was before the
// run, and the build's signature check. The printed forms live here too, so
// the command line and the dialog write the same fields (docs: the README's
// "The result file").
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/platform/system_info.h"
#include "frontend/build_info.h"
#include "frontend/processor.h"
#include "frontend/signature_check.h"

namespace dravon {

// The version of the result file's layout; raised when a field changes its
// name or meaning (new fields alone keep it).
constexpr int ResultFormat = 1;

// How busy the machine was just before the run: the share of all processor
// time that others used over a short sample, and the load averages where the
// system keeps them.
struct LoadSample {
  bool measured = false;
  std::uint32_t sampleMs = 0;
  double busyPercent = 0;  // of the whole machine's processor time
  int processors = 0;      // online logical processors the share is of
  bool hasAverages = false;
  double averages[3] = {0, 0, 0};
  bool busy = false;  // MachineBusy: enough to lower the figure

  // The share as processors: 50 % of 16 processors is 8 processors busy.
  double BusyProcessors() const { return busyPercent / 100 * processors; }
};

// Others keep so many processors busy that the run's threads cannot all have
// a processor of their own, or half the machine (which lowers even a narrow
// run's figure through shared caches, memory and the processor's clock).
// Half a processor is never "busy": a terminal, a daemon waking up.
bool MachineBusy(double busyProcessors, int processors, int runThreads);

// Samples the processor times `sampleMs` apart; call it while this process
// is idle, so the share is all others'.
LoadSample SampleLoad(std::uint32_t sampleMs, int runThreads);

struct Provenance {
  BuildInfo build;
  OperatingSystemInfo system;
  ProcessorFacts processor;
  std::uint64_t memoryBytes = 0;
  std::string timeUtc;  // ISO 8601, "2027-01-02T05:20:51Z"
  LoadSample load;
  SignatureCheck signature;
  bool signatureApplies = true;  // false for a depth run, itself the signature search

  // Invalid only when the check was made and found another count; unchecked
  // results are not invalid.
  bool Invalid() const { return signature.Made() && !signature.Valid(); }
};

// The build, the system and the time of now; load and check are the caller's.
Provenance CollectProvenance();

std::string IsoUtcNow();

// The few lines the text output ends with.
std::string FormatProvenanceText(const Provenance& provenance);

// Adds "build", "system", "load", "signature" and "valid" to a result object.
void AddProvenanceJson(nlohmann::ordered_json& result, const Provenance& provenance);

}  // namespace dravon
