// What this program was built as, for the provenance of a benchmark result:
// the facts that change the speed of one and the same source (compiler,
// build type, target, link-time optimisation, profile guidance, sanitizers)
// and the source revision. All of it comes from the build itself: CMake
// writes the options it configured into a generated header, and the
// instruction-set level is read from the macros the compiler defines for the
// target it compiled for, never guessed at run time.
#pragma once

#include <string>

namespace dravon {

struct BuildInfo {
  std::string compiler;         // "GNU", "Clang", ...: CMake's compiler id
  std::string compilerVersion;  // "12.2.0"
  std::string buildType;        // "Release", "Debug", ...
  bool native = false;          // tuned for the build machine's processor (-march=native)
  std::string tunedFor;         // the processor -march=native chose ("znver3"); empty when unknown
  std::string isaLevel;         // the instruction-set level the code assumes ("x86-64-v3", "armv8-a")
  std::string architecture;     // "x86_64", "aarch64", ...
  bool lto = false;
  std::string pgo;            // "off", "generate" (an instrumented build) or "use"
  std::string sanitizers;     // empty, or the sanitizers built in ("address,undefined")
  bool asserts = false;       // the invariant checks are compiled in
  std::string revision;       // the commit, or "unknown" when the build had no git
  int revisionModified = -1;  // 1: tracked files differed from the commit; 0: they did not; -1: unknown

  // "generic" or "native (znver3)", with the instruction-set level.
  std::string TargetText() const;
};

const BuildInfo& ThisBuild();

}  // namespace dravon
