// The processor's name from the texts the kernel offers, kept apart from the
// files so that tests can feed it any machine's texts.
//
// /proc/cpuinfo names x86 (and 32-bit ARM) processors on a "model name" line.
// A 64-bit ARM kernel writes no such line; each processor's block carries the
// "CPU implementer" and "CPU part" numbers of its main ID register instead,
// which the tables here turn into the core's name. A big.LITTLE machine has
// two or three kinds of core, so the name lists each kind with its count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravon {

// The name /proc/cpuinfo gives: the first "model name" line's value (a blank
// one reads "unknown processor"), else the 64-bit ARM cores its implementer
// and part numbers name. Nothing when the text names no processor (no model
// name and no implementer this table knows), so the caller may ask elsewhere.
std::optional<std::string> ProcessorNameFromCpuinfo(std::string_view cpuinfo);

// The board's name from the device tree's model property, a NUL-terminated
// string; empty when there is none.
std::string DeviceTreeModel(std::string_view property);

// The implementer's name ("Arm", "Apple", ...) and the core's name
// ("Cortex-A76") for the numbers of the main ID register; empty when unknown.
std::string_view ArmImplementerName(std::uint32_t implementer);
std::string_view ArmCoreName(std::uint32_t implementer, std::uint32_t part);

}  // namespace dravon
