#!/bin/sh
# Counts, with cachegrind, the instructions of one Password call or of a
# whole two-argument run, and holds the count to its budget in BUDGETS.
# Counts do not drift with the machine's load, as times do.
# usage: instruction_budget.sh password_call|two_argument_run BUDGETS QUENVALE PASSWORD_CALLS
set -eu
what=$1 budgets=$2 quenvale=$3 calls=$4
valgrind=$(command -v valgrind || true)
if [ -z "$valgrind" ]; then
  echo "not counted: valgrind is not installed (scripts/install-deps valgrind)"
  exit 77
fi

# The instructions that a program runs in user space, started from its own
# folder by a name of the same length and in an empty environment (the C
# library's start-up reads both), so that the count is the same wherever
# the test runs.
count() {
  program=$1
  shift
  (cd "$(dirname "$program")" &&
    env -i "$valgrind" --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
      "./$(basename "$program")" "$@" 2>&1 >/dev/null) |
    sed -n 's/^==[0-9]*== I *refs: *//p' | tr -d ,
}

case $what in
  password_call)
    # A call once the link keys are prepared (the first call prepares
    # them): 101 calls less 1, over 100.
    one=$(count "$calls" 1)
    many=$(count "$calls" 101)
    measured=$(( (many - one) / 100 )) ;;
  two_argument_run)
    measured=$(count "$quenvale" 'my master password' github.com) ;;
  *)
    echo "unknown count: $what" >&2
    exit 2 ;;
esac
budget=$(awk -v what="$what" '$1 == what { print $2 }' "$budgets")
echo "$what: $measured instructions, budget $budget (cachegrind)"
if [ "$measured" -gt "$budget" ]; then
  echo "over the budget in $budgets by $(( measured - budget )) instructions"
  exit 1
fi
