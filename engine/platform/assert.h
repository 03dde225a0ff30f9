// Run-time checks of the invariants a reader relies on. DRAVON_ASSERT(cond)
// is active when the build defines DRAVON_ASSERTS (Debug and the sanitizer
// builds, see CMakeLists.txt): a false condition prints the file, the line and
// the expression to stderr and aborts. Otherwise the condition is only
// type-checked, never evaluated, and no code is emitted, so checks in the hot
// paths cost a Release build nothing. A condition must never have an effect
// the program relies on.
#pragma once

namespace dravon {

#if defined(DRAVON_ASSERTS)
inline constexpr bool AssertsActive = true;
#else
inline constexpr bool AssertsActive = false;
#endif

// Prints "file:line: assertion failed: expression" (and the note, when given) and aborts.
[[noreturn]] void AssertFailed(const char* file, int line, const char* expression, const char* note) noexcept;

}  // namespace dravon

#if defined(DRAVON_ASSERTS)
#define DRAVON_ASSERT(cond)                       \
  (static_cast<bool>(cond) ? static_cast<void>(0) \
                           : ::dravon::AssertFailed(__FILE__, __LINE__, #cond, nullptr))
// The same with a fixed note saying what broke (a string literal).
#define DRAVON_ASSERT_MSG(cond, note) \
  (static_cast<bool>(cond) ? static_cast<void>(0) : ::dravon::AssertFailed(__FILE__, __LINE__, #cond, note))
#else
// sizeof keeps the operand unevaluated; the variables it names still count as used.
#define DRAVON_ASSERT(cond) static_cast<void>(sizeof(static_cast<bool>(cond)))
#define DRAVON_ASSERT_MSG(cond, note) static_cast<void>(sizeof(static_cast<bool>(cond)) + sizeof(note))
#endif
