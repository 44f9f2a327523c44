#!/bin/sh
# Prints the name of a second, unprivileged user of this machine, for tests that need
# one: to play another user (who plants files where ours go), or to run what refuses to
# run as root (a headless sway session). The user is made when it does not exist: a
# system user with a group of its own, no home folder and no login shell. Running it
# again, or from several tests at once, makes nothing twice.
#
# Usage: tests/support/other-user.sh [NAME]   (NAME defaults to quillon-test-other)
# Exit status: 0 with the name on standard output; 77 (a test's "skip") when the user
# does not exist and this is not root, which alone can make it; 1 when making it failed.
set -eu
Name=${1:-quillon-test-other}

if id -u "$Name" >/dev/null 2>&1; then
  echo "$Name"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "other-user.sh: there is no user $Name, and only root can make one" >&2
  exit 77
fi
# Two tests that both find no user would both make it: the second waits for the first
# here and then finds its user. The lock is taken on a file only root may change, so
# nobody can hold it against us.
exec 9</etc/passwd
flock 9
if ! id -u "$Name" >/dev/null 2>&1; then
  if ! useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin "$Name" >&2; then
    echo "other-user.sh: useradd could not make the user $Name" >&2
    exit 1
  fi
fi
echo "$Name"
