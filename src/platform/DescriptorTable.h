#pragma once
// The process's table of file descriptors, grown ahead of need.
//
// Linux grows the table as descriptors are opened (64, 128, 256, ...). In a process that
// already runs several threads every growth waits for an RCU grace period, tens of
// milliseconds, so opening a few hundred publications after the first thread has started
// stalls several times. Growing the table once, while the process still has one thread,
// costs a few microseconds.

namespace quillon {

// Grows the table to hold descriptors 0 .. Count - 1, or up to the soft limit on open
// files when that is lower. Call before the process starts threads. Raises nothing: the
// table is only an optimisation, so a failure leaves it as it was.
inline constexpr int DefaultDescriptorReserve = 1024;

void ReserveDescriptorTable(int Count = DefaultDescriptorReserve);

}  // namespace quillon
