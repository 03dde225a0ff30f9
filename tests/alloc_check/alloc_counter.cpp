// The replacements forward to glibc's own allocator entry points, so every
// block, whoever allocates or frees it, belongs to one allocator.
#include "tests/alloc_check/alloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

// The C library's own allocator entry points, which the counting allocator
// forwards to; their reserved names are the library's.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// The flag starts false and both atomics are constant-initialised, so a malloc that runs before
// the dynamic initialisers can already call Note and goes uncounted.
std::atomic<bool> Counting{false};
std::atomic<std::uint64_t> Allocations{0};

// Runs inside every allocation path, so it must not allocate itself or it would recurse. Relaxed
// order is enough because the counter publishes no other data.
inline void Note() {
  if (Counting.load(std::memory_order_relaxed)) Allocations.fetch_add(1, std::memory_order_relaxed);
}

// Returns null on failure and leaves it to the caller to throw or not. A small alignment is raised
// to pointer size (4 becomes 8 on a 64-bit target), and a zero size becomes 1 because operator new
// must yield a non-null block even then.
void* AlignedBlock(std::size_t size, std::size_t alignment) {
  Note();
  return __libc_memalign(alignment < sizeof(void*) ? sizeof(void*) : alignment, size ? size : 1);
}

// The attempt is counted before its outcome is known, so a failed allocation counts too.
void* NewBlock(std::size_t size) {
  Note();
  void* block = __libc_malloc(size ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

namespace dravon::alloccheck {

void StartCounting() {
  // The reset comes before the flag goes up; the other way round, it could wipe out an allocation
  // another thread had just counted.
  Allocations.store(0, std::memory_order_relaxed);
  Counting.store(true, std::memory_order_seq_cst);
}

// A thread already past the flag test in Note can still add one afterwards, so the total is final
// only for threads that have finished or been joined.
std::uint64_t StopCounting() {
  Counting.store(false, std::memory_order_seq_cst);
  return Allocations.load(std::memory_order_relaxed);
}

}  // namespace dravon::alloccheck

extern "C" {

void* malloc(std::size_t size) {
  Note();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  Note();
  return __libc_calloc(count, size);
}
// Each call counts once, even if the block is resized in place.
void* realloc(void* block, std::size_t size) {
  Note();
  return __libc_realloc(block, size);
}
void free(void* block) { __libc_free(block); }
void* memalign(std::size_t alignment, std::size_t size) {
  Note();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  Note();
  return __libc_memalign(alignment, size);
}
// Errors come back as the return value. A bad alignment is refused before Note and so is not
// counted: 24 & 23 is 16, hence EINVAL, while 64 & 63 is 0 and passes. The out pointer is written
// only on success.
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  Note();
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

}  // extern "C"

void* operator new(std::size_t size) { return NewBlock(size); }
void* operator new[](std::size_t size) { return NewBlock(size); }
// Cannot share NewBlock, which throws; here a failure must reach the caller as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  Note();
  return __libc_malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  Note();
  return __libc_malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  void* block = AlignedBlock(size, static_cast<std::size_t>(alignment));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AlignedBlock(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AlignedBlock(size, static_cast<std::size_t>(alignment));
}

// Every delete form ends in the same call, since glibc frees aligned and plain blocks alike; size
// and alignment are not needed.
void operator delete(void* block) noexcept { __libc_free(block); }
void operator delete[](void* block) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(block); }
