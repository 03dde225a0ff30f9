// The processors this process may run on, and binding a thread to one of them.
// "Processor i" means the i-th processor of the process's usable set, as the
// set was when it was first asked for; binding later threads cannot shrink it.
#pragma once

namespace dravon {

// Number of processors in the usable set; at least 1.
int UsableProcessorCount();

// Restricts the calling thread to processor i of the usable set. A refusal
// or an i outside the set leaves the thread as it was: binding is a hint.
void BindCurrentThreadToProcessor(int i);

// Lets the calling thread run on the whole usable set again.
void UnbindCurrentThread();

// The calling thread's processor set, kept so that a binding can be undone
// exactly (a caller may have narrowed its own set before).
struct ThreadAffinity {
  alignas(8) unsigned char mask[128];
  bool valid = false;
};
ThreadAffinity CurrentThreadAffinity();
// Puts the set back; an invalid record leaves the thread as it is.
void RestoreThreadAffinity(const ThreadAffinity& affinity);

}  // namespace dravon
