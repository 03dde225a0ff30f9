// The build's own check before a timed benchmark: the signature search
// (SignatureDepth, one thread, SignatureHashMegabytes, from cleared tables)
// must visit SignatureNodes nodes. A build that searches another tree (a
// changed weight, a miscompiled move generator) measures another program, so
// its figures are marked invalid. The check takes a fraction of a second and
// runs before the timed run, never inside it.
#pragma once

#include <cstdint>
#include <string>

namespace dravon {

struct SignatureCheck {
  bool ran = false;            // false: skipped (--no-check) or not applicable (a depth run)
  std::uint64_t nodes = 0;     // what the search visited
  std::uint64_t expected = 0;  // SignatureNodes
  std::uint32_t elapsedMs = 0;
  std::string failure;  // why the check could not be made (memory, a refused set-up); empty if it was

  // The search ran to its end: its count says something about the tree. A
  // check that could not be made (too little memory for its table) is no
  // verdict on the build, only a result without the check.
  bool Made() const { return ran && failure.empty(); }
  bool Valid() const { return Made() && nodes == expected; }
};

// Runs the signature search on its own engine instance: the caller must have
// no BenchmarkRun alive (there is one engine per process) and sets its own up
// afterwards.
SignatureCheck RunSignatureCheck();

}  // namespace dravon
