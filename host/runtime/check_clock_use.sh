#!/bin/sh
# Fails when code outside the clock sleeps, reads the time, arms a timer or
# waits on a condition of its own: everything goes through host/runtime/clock.h
# (ClockCondition for waits) so that a test's manual clock drives it. Tests, benchmarks and test peers may read the real
# clock to bound their waits, but nothing sleeps.
#   check_clock_use.sh <source root>
root=${1:?source root}
cd "$root" || exit 2

sleeps='sleep_for|sleep_until|usleep|nanosleep|[^_[:alnum:]]sleep\(|QThread::(m|u)?sleep'
reads='steady_clock|system_clock|high_resolution_clock|gettimeofday|clock_gettime|[^_[:alnum:]:.>]time\(|QDateTime::current|QElapsedTimer|QDeadlineTimer|QTimer|condition_variable|QWaitCondition|QSemaphore'
sources=$(find . -path ./build -prune -o -path ./.ccache -prune -o \
               \( -name '*.cpp' -o -name '*.h' \) -print | grep -v '^./host/runtime/clock\.cpp$')

status=0
found=$(echo "$sources" | xargs grep -nE "$sleeps" /dev/null)
if [ -n "$found" ]; then
  echo "### sleeps outside the clock:"; echo "$found"; status=1
fi
program=$(echo "$sources" | grep -vE '_test\.cpp$|_fuzz\.cpp$|^./host/runtime/bounded_test_wait\.h$|^./bench/|^./testing/')
found=$(echo "$program" | xargs grep -nE "$reads" /dev/null | grep -vE '^./host/runtime/clock\.h:')
if [ -n "$found" ]; then
  echo "### time read, timer armed or condition waited on outside the clock:"; echo "$found"; status=1
fi
exit $status
