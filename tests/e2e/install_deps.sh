#!/usr/bin/env bash
# tools/install-deps.sh against a stand-in apt-get on a PATH that lacks the
# web's tools: what it installs when Node.js comes with npm, when Debian's
# nodejs comes without (npm then asked for on its own, never together with
# nodejs, which a bundled npm conflicts with), and that a second run
# installs none of it again; and that the README's table of targets names
# the packages each target has.
# Usage: install_deps.sh SCRIPT
set -u
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash=$(command -v bash)
failed=0

# A PATH of stand-ins: the few tools the script uses, and an apt-get that
# logs each call and "installs" a package by making its command.
setup() {
    rm -rf "$work/bin" "$work/log"
    mkdir -p "$work/bin"
    for tool in sed id dpkg-query; do
        real=$(command -v "$tool") && ln -s "$real" "$work/bin/$tool"
    done
    cat > "$work/bin/sudo" << 'STUB'
#!/bin/sh
exec "$@"
STUB
    cat > "$work/bin/apt-get" << STUB
#!$bash
PATH=$PATH
echo "\$*" >> "$work/log"
[ "\$1" = install ] || exit 0
for package in "\$@"; do
    case \$package in
        -*|install) continue ;;
        nodejs) command=node ;;
        emscripten) command=em++ ;;
        *) command=\$package ;;
    esac
    printf '#!/bin/sh\n' > "$work/bin/\$command"
    chmod +x "$work/bin/\$command"
    [ "\$package" = nodejs ] && [ -n "\${NODE_BRINGS_NPM-}" ] && cp "$work/bin/node" "$work/bin/npm"
done
exit 0
STUB
    chmod +x "$work/bin/apt-get" "$work/bin/sudo"
}

run() { PATH=$work/bin "$bash" "$script" "$@" > "$work/out" 2>&1; }

check() {
    local what=$1
    shift
    if ! "$@"; then
        echo "FAIL: $what"
        echo "--- apt-get calls:"
        cat "$work/log" 2> /dev/null
        echo "--- output:"
        cat "$work/out"
        failed=1
    fi
}
installs() { grep -q "^install .*\b$1\b" "$work/log" 2> /dev/null; }
calls() { grep -c "^install" "$work/log" 2> /dev/null || true; }

# Node.js brings npm: one install, nodejs in it, npm not asked for.
setup
NODE_BRINGS_NPM=1 run web
check "web installs nodejs" installs nodejs
check "web installs emscripten and chromium" installs 'emscripten.*chromium'
check "a bundled npm is not installed again" eval '! installs npm'
check "one install call" test "$(calls)" = 1
check "says what it installs" grep -q '^install-deps: installing .*nodejs' "$work/out"

# Debian's nodejs, without npm: npm follows in a call of its own.
setup
run web
check "npm installed after nodejs" grep -qx 'install -y -qq npm' "$work/log"
check "nodejs and npm never together" eval '! grep -q "nodejs.*npm\|npm.*nodejs" "$work/log"'

# Run again: none of it is installed twice.
rm "$work/log"
run web
for package in nodejs npm emscripten chromium; do
    check "second run leaves $package alone" eval "! installs $package"
done

# Node there without npm (installed some other way): only npm.
setup
printf '#!/bin/sh\n' > "$work/bin/node" && chmod +x "$work/bin/node"
run web
check "node alone: npm installed" installs npm
check "node alone: nodejs left alone" eval '! installs nodejs'

# A dry run installs nothing and says what it would do; a wrong target is
# an error.
setup
run --dry-run web
check "dry run calls no apt-get" test ! -e "$work/log"
check "dry run says what it would run" grep -q 'would run: apt-get install .*nodejs' "$work/out"
run frobnicate
check "unknown target: status 2" test $? = 2
check "unknown target named" grep -q 'unknown target or option frobnicate' "$work/out"
# The README's table of targets: each row's packages (in backquotes; "`run`'s"
# stands for run's, "all of these" for every other target's) are the ones
# --list names, in any order.
readme=$(dirname "$script")/../README.md
row() { grep -m1 "^| \`$1\` |" "$readme" | cut -d'|' -f4; }
listed() {
    local words word
    words=$(row "$1" | grep -o '`[^`]*`' | tr -d '`')
    [[ $(row "$1") == *"all of these"* ]] && words+=" run test python web bench"
    for word in $words; do
        case $word in
            run | test | python | web | bench) row "$word" | grep -o '`[^`]*`' | tr -d '`' ;;
            *) echo "$word" ;;
        esac
    done | tr ' ' '\n' | grep -v -x -e '' -e run -e test -e python -e web -e bench | sort -u
}
for target in run test python web bench all; do
    want=$("$bash" "$script" --list "$target" | tr ' ' '\n' | sort -u)
    got=$(listed "$target")
    if [ "$want" != "$got" ]; then
        echo "FAIL: the README's row for $target differs from the script's packages:"
        diff <(echo "$want") <(echo "$got")
        failed=1
    fi
done
exit $failed
