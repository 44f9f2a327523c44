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

// Raises the soft limit on open files to the hard limit. The default soft limit (1024 on
// most systems) is meant for programs that use select(); we do not, and every product
// publication keeps its file open, so a data folder of several hundred publications
// would otherwise run out of descriptors for the files read after them. Programs the
// process starts inherit the raised limit, so only a process that starts none should
// call it. Raises nothing; returns the soft limit in force afterwards (-1 when it cannot
// be read).
long RaiseOpenFileLimit();

}  // namespace quillon
