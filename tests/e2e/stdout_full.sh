#!/usr/bin/env bash
# Runs a program with standard output on a full device (/dev/full) and checks
# that it says so: status 2 and one line on standard error.
# Usage: stdout_full.sh PROGRAM ARGUMENT...
set -u
program=$1
shift
name=${program##*/}
got=$(bash -c 'exec -a "${0##*/}" "$0" "$@"' "$program" "$@" 2>&1 > /dev/full)
status=$?
want="$name: standard output: cannot write: No space left on device"
[ "$status" = 2 ] || { echo "exit status $status, expected 2"; exit 1; }
[ "$got" = "$want" ] || { printf 'standard error:\n%s\nexpected:\n%s\n' "$got" "$want"; exit 1; }
