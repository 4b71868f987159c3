#!/usr/bin/env bash
# Runs a program on one case folder, as a user would, and compares what it
# produces with what the folder expects:
#   in.txt        the input (any other files are copied along too)
#   args          the arguments (default: in.txt out.txt)
#   argv          the arguments one a line, for arguments holding blanks
#   prepare.sh    run first in the scratch folder, to make files not kept in git
#   stdin_from    the path (in the scratch folder) fed to standard input
#                 (default: /dev/null)
#   status        the exit status (default 0)
#   stdout stderr the exact standard output and error (missing: empty)
#   expect/PATH   PATH must exist afterwards with exactly this content
#   absent        paths, one a line, that must not exist afterwards
#                 (default: out.txt, unless expect/out.txt is given)
# Usage: run_case.sh PROGRAM CASE_DIR
set -u
program=$1
case_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$case_dir"/. "$work"/
cd "$work" || exit 1
if [ -f prepare.sh ]; then bash prepare.sh || { echo "prepare.sh failed"; exit 1; }; fi
args="in.txt out.txt"
[ -f args ] && args=$(cat args)
stdin=/dev/null
[ -f stdin_from ] && stdin=$(cat stdin_from)

# shellcheck disable=SC2206  # the arguments are split on purpose
argv=($args)
[ -f argv ] && mapfile -t argv < argv

# The program runs under its own name (argv[0]), with a time limit.
timeout 10 bash -c 'exec -a "${0##*/}" "$0" "$@"' "$program" "${argv[@]}" \
    > "$work/.stdout" 2> "$work/.stderr" < "$stdin"
status=$?

failed=0
want_status=0
[ -f status ] && want_status=$(cat status)
if [ "$status" != "$want_status" ]; then
    echo "exit status $status, expected $want_status"
    failed=1
fi
for stream in stdout stderr; do
    want=/dev/null
    [ -f "$case_dir/$stream" ] && want="$case_dir/$stream"
    if ! cmp -s "$want" "$work/.$stream"; then
        echo "$stream differs (expected, then actual):"
        diff <(od -c "$want") <(od -c "$work/.$stream") | head -n 20
        failed=1
    fi
done
if [ -d "$case_dir/expect" ]; then
    while IFS= read -r -d '' want; do
        path=${want#"$case_dir/expect/"}
        if ! cmp -s "$want" "$work/$path"; then
            echo "$path differs from expect/$path or is missing"
            failed=1
        fi
    done < <(find "$case_dir/expect" -type f -print0)
fi
absent=$(cat "$case_dir/absent" 2>/dev/null)
[ -f "$case_dir/absent" ] || [ -f "$case_dir/expect/out.txt" ] || absent=out.txt
for path in $absent; do
    if [ -e "$work/$path" ] || [ -L "$work/$path" ]; then
        echo "$path exists but should not"
        failed=1
    fi
done
exit $failed
