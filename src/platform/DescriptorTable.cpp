#include "platform/DescriptorTable.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace quillon {

void ReserveDescriptorTable(int Count) {
  rlimit Limit{};
  if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0) return;
  if (Limit.rlim_cur != RLIM_INFINITY)
    Count = static_cast<int>(std::min<rlim_t>(static_cast<rlim_t>(Count), Limit.rlim_cur));
  // The table starts with room for 64.
  if (Count <= 64) return;
  const int Probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (Probe < 0) return;
  // A duplicate at the highest number wanted makes the kernel size the table for it; the
  // table keeps that size once the duplicate is closed.
  const int High = ::fcntl(Probe, F_DUPFD_CLOEXEC, Count - 1);
  if (High >= 0) ::close(High);
  ::close(Probe);
}

long RaiseOpenFileLimit() {
  rlimit Limit{};
  if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0) return -1;
  if (Limit.rlim_cur < Limit.rlim_max) {
    rlimit Raised = Limit;
    Raised.rlim_cur = Limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &Raised) == 0) Limit = Raised;
  }
  return Limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<long>::max()
                                         : static_cast<long>(Limit.rlim_cur);
}

}  // namespace quillon
