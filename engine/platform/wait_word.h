// Parking a thread on a 32-bit word until another thread changes it. The
// system compares the word with the expected value and puts the caller to
// sleep as one step (a futex on Linux, WaitOnAddress on Windows), so a change
// made and announced between the caller's last look and its sleep still
// wakes it: no wake-up is lost. std::atomic::wait gives no such promise
// where a C library falls back to a mutex it does not hold while comparing.
#pragma once

#include <atomic>
#include <cstdint>

namespace dravon {

using WaitWord = std::atomic<std::uint32_t>;

// Returns once `word` no longer holds `value` (acquire: what the changing
// thread wrote before the change is visible). Spurious wake-ups are absorbed.
void WaitWhileEquals(WaitWord& word, std::uint32_t value);

// Wakes one thread waiting on `word`; call it after changing the word.
void WakeOne(WaitWord& word);

// Wakes up to `count` threads waiting on `word` (all of them when `count` is
// at least their number); call it after changing the word.
void WakeMany(WaitWord& word, int count);

}  // namespace dravon
