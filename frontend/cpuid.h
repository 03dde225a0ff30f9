// Executing CPUID, the one processor instruction the detection needs; each
// compiler spells it its own way. Elsewhere than on x86 nothing answers.
#pragma once

#include <cstdint>

#include "frontend/processor.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define DRAVON_HAS_CPUID 1
#elif defined(_M_X64) || defined(_M_IX86)
#include <intrin.h>
#define DRAVON_HAS_CPUID 1
#endif

namespace dravon {

inline bool CpuidAvailable() {
#if defined(__i386__) || defined(__x86_64__)
  return __get_cpuid_max(0, nullptr) != 0;
#elif defined(DRAVON_HAS_CPUID)
  return true;
#else
  return false;
#endif
}

inline CpuidRegisters RunCpuid(std::uint32_t leaf) {
  CpuidRegisters r;
#if defined(__i386__) || defined(__x86_64__)
  __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
#elif defined(DRAVON_HAS_CPUID)
  int words[4] = {};
  __cpuid(words, static_cast<int>(leaf));
  r = {static_cast<std::uint32_t>(words[0]), static_cast<std::uint32_t>(words[1]),
       static_cast<std::uint32_t>(words[2]), static_cast<std::uint32_t>(words[3])};
#else
  (void)leaf;
#endif
  return r;
}

}  // namespace dravon
