#!/usr/bin/env bash
# For every example position file: where move_handler finds a move by
# comparing bitmaps, move_handler --rules must write the same move record,
# byte for byte. Files where the first finds none (a pawn move) are skipped.
# Usage: rules_agree.sh MOVE_HANDLER EXAMPLES_DIR
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
compared=0
failed=0
for example in "$2"/*.txt; do
    "$program" "$example" "$work/designed.out" > /dev/null 2>&1 || continue
    if ! "$program" --rules "$example" "$work/rules.out" > /dev/null; then
        echo "${example##*/}: --rules found no move"
        failed=1
    elif ! cmp -s "$work/designed.out" "$work/rules.out"; then
        echo "${example##*/}: the records differ (designed, then --rules):"
        diff "$work/designed.out" "$work/rules.out"
        failed=1
    fi
    compared=$((compared + 1))
done
# An empty comparison would pass by accident.
[ "$compared" -gt 0 ] || { echo "no example gives a move"; exit 1; }
exit $failed
