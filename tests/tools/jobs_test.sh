#!/usr/bin/env bash
# How many compilers tools/jobs picks for a machine's cores, available memory and build mode.
#   jobs_test.sh PATH/TO/tools/jobs
set -uo pipefail
jobs=${1:?usage: jobs_test.sh PATH/TO/tools/jobs}
gib=$((1024 * 1024))  # in KiB, as /proc/meminfo counts
failed=0

# expect COUNT [JOBS=N] -- ARGS...: tools/jobs ARGS prints COUNT, with JOBS unset or set to N.
expect() {
  local want=$1 override="" got
  shift
  if [ "$1" != -- ]; then override=$1; shift; fi
  shift
  got=$(env -u JOBS ${override:+"$override"} "$jobs" "$@")
  if [ "$got" != "$want" ]; then
    echo "FAILED: ${override:+$override }tools/jobs $*: $got, expected $want"
    failed=1
  fi
}

# A laptop with more cores than its memory holds compiles.
expect 8 -- normal 16 $((16 * gib))
# This machine under the address sanitizer, whose compiles are larger.
expect 10 -- asan 15 $((23 * gib))
expect 12 -- tsan 15 $((23 * gib))
expect 11 -- bench 16 $((16 * gib))
# Where the memory holds more compiles than there are cores, one per core.
expect 4 -- normal 4 $((64 * gib))
expect 1 -- asan 1 $((64 * gib))
# Too little memory even for one compile still builds, one compile at a time.
expect 1 -- normal 16 $((1 * gib))
expect 1 -- tsan 8 0
# JOBS wins over what the machine's figures give.
expect 5 JOBS=5 -- normal 16 $((16 * gib))
expect 40 JOBS=40 -- asan 1 $((1 * gib))

# Without figures it takes this machine's: a count from 1 to the number of cores.
own=$(env -u JOBS "$jobs" normal)
if ! [ "$own" -ge 1 ] 2>/dev/null || [ "$own" -gt "$(nproc)" ]; then
  echo "FAILED: tools/jobs normal on this machine: $own"
  failed=1
fi
# A mode it does not know is refused rather than guessed.
if env -u JOBS "$jobs" debug 4 $((16 * gib)) >/dev/null 2>&1; then
  echo "FAILED: tools/jobs debug was accepted"
  failed=1
fi

[ "$failed" -eq 0 ] && echo "tools/jobs: every machine passed"
exit "$failed"
