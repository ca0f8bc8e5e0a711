#pragma once
// Copying memory that may vanish while it is read: a page found readable
// can be released by another thread before the copy reaches it. A fault
// inside the copy ends the copy instead of the process.
#include <cstddef>

// Copies `size` bytes; false when a read faulted (the destination then holds
// a part of the bytes). Handles access violations, in-page errors and guard
// pages through a vectored handler of its own, installed first in the chain
// at the first call.
bool GuardedCopy(void* to, const void* from, std::size_t size);

// True while the calling thread is inside a GuardedCopy: a fault it takes
// then is the copy's, and other vectored handlers should leave it alone.
bool InsideFaultGuard();

// Shut-down: removes the vectored handler (a library that unloads must not
// leave it behind); the next GuardedCopy installs it again.
void RemoveFaultGuard();
