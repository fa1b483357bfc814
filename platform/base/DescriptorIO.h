// DescriptorIO: the one loop that moves a whole buffer through a blocking file descriptor.
// A signal that interrupts the system call (EINTR) is not a failure: the call is made again.
// A large buffer moves in pieces of at most 1 MB: one system call over 100 MB of a file took
// ten times as long as the same bytes in 1 MB pieces (measured on a virtual machine, page
// cache and buffer warm either way).
// A regular file cut short while it is read gives what it still holds: never bytes past its new
// end (a read racing the cut can copy zeros there; they are dropped).
// Non-blocking sockets and pipes wait for readiness in their own loops (with a deadline) and
// do not come here. Any thread.
#pragma once

#include <cstddef>

// Reads until `count` bytes have arrived or the file ends. `*done` (when given) is the number
// read either way: short of `count` only at the end of the file or on failure.
// 0, or the errno of the failure.
int ReadFully(int fd, void* buffer, size_t count, size_t* done = nullptr);
// The same from `offset` on, leaving the descriptor's position where it was (several threads
// may read one file at once this way).
int ReadFullyAt(int fd, void* buffer, size_t count, long long offset, size_t* done = nullptr);

// Writes all `count` bytes. `*done` (when given) is the number written either way.
// 0, or the errno of the failure.
int WriteFully(int fd, const void* bytes, size_t count, size_t* done = nullptr);
