#!/usr/bin/env bash
# make run, the first command of a fresh clone, builds move_handler alone:
# every build step it would take names that target (make -n: nothing runs).
# Usage: make_run.sh SOURCE_DIR
set -u
steps=$(make -s -n -C "$1" run BUILD=build-unused JOBS=1) || exit 1
builds=$(grep -e 'cmake --build' <<< "$steps")
if [ -z "$builds" ] || grep -v -e '--target move_handler$' <<< "$builds"; then
    echo "make run should build only move_handler; its steps:"
    echo "$steps"
    exit 1
fi
