/*
 * Writes the failed check to stderr and flushes it before abort, so the message outlives the
 * process.
 */
#include "engine/platform/assert.h"

#include <cstdio>
#include <cstdlib>

namespace dravon {

void AssertFailed(const char* file, int line, const char* expression, const char* note) noexcept {
  std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, expression);
  if (note != nullptr) std::fprintf(stderr, "  %s\n", note);
  std::fflush(stderr);
  std::abort();
}

}  // namespace dravon
