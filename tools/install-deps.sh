#!/usr/bin/env bash
# Installs on Debian what a target of this project needs and the machine
# lacks, and nothing else; says what it finds and what it installs. Safe to
# run again: where everything is there, it installs nothing.
#
#   tools/install-deps.sh [--dry-run | --list] [run|test|python|web|bench|all]...
#
#   run     build the programs (make run)
#   test    run the tests (make test, make embed-check, make debug-test)
#   python  the Python module and its tests (make python-test)
#   web     the page and its tests (make web-test)
#   bench   the benchmarks and profiles (make bench)
#   all     all of these, and what the continuous integration adds: ccache,
#           clang and its fuzzing runtime, clang-format, valgrind
#
# --dry-run only says what it would install; --list prints every package the
# targets need, there or not, on one line. Without a target: run.
set -euo pipefail

usage() {
    sed -n '/^#   tools/,/^# --dry-run/s/^# \{0,1\}//p' "$0"
}

dry_run=false
list=false
targets=()
for arg in "$@"; do
    case $arg in
        --dry-run) dry_run=true ;;
        --list) list=true ;;
        -h | --help)
            usage
            exit 0
            ;;
        run | test | python | web | bench | all) targets+=("$arg") ;;
        *)
            echo "install-deps: unknown target or option $arg" >&2
            usage >&2
            exit 2
            ;;
    esac
done
[ ${#targets[@]} -gt 0 ] || targets=(run)

# Each need: a Debian package and how to tell that what it brings is there
# whichever way it came (a command, a file, a Python module), so that a tool
# installed some other way is not installed again.
#   cmd:NAME[,NAME]  one of the commands is on the PATH (or at that path)
#   file:PATH        the file exists
#   glob:PATTERN     some file matches
#   py:MODULE[,...]  Debian's python3 imports every module
#   dpkg             the package is installed
needs_run=(
    "g++ cmd:g++"
    "cmake cmd:cmake"
    "make cmd:make"
    # Header-only libraries the programs are built with: the broadcast's
    # file (JSON), and serving its folder over HTTP.
    "nlohmann-json3-dev file:/usr/include/nlohmann/json.hpp"
    "libcpp-httplib-dev file:/usr/include/httplib.h"
)
needs_test=(
    "libgtest-dev file:/usr/include/gtest/gtest.h"
    "python3 cmd:python3"
    "pgn-extract cmd:pgn-extract,/usr/games/pgn-extract"
)
needs_python=(
    "python3-dev dpkg"
    "pybind11-dev file:/usr/include/pybind11/pybind11.h"
    "python3-pytest py:pytest"
    "python3-venv py:ensurepip,venv"
    "python3-setuptools py:setuptools"
    "python3-wheel py:wheel"
)
# Node.js and npm are handled apart (below).
needs_web=(
    "emscripten cmd:em++"
    "chromium cmd:chromium"
)
needs_bench=(
    "libbenchmark-dev file:/usr/include/benchmark/benchmark.h"
    "valgrind cmd:valgrind"
    "python3 cmd:python3"
    "time file:/usr/bin/time"
)
needs_ci=(
    "ccache cmd:ccache"
    "clang cmd:clang++"
    "libclang-rt-dev glob:/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a"
    "clang-format cmd:clang-format"
)

present() {
    local package=$1 check=$2
    case $check in
        cmd:*)
            local name
            IFS=, read -ra names <<< "${check#cmd:}"
            for name in "${names[@]}"; do
                command -v "$name" > /dev/null 2>&1 && return 0
            done
            return 1
            ;;
        file:*) [ -e "${check#file:}" ] ;;
        glob:*) compgen -G "${check#glob:}" > /dev/null ;;
        py:*)
            local modules=${check#py:}
            [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import ${modules}" 2> /dev/null
            ;;
        dpkg)
            [ "$(dpkg-query -W -f='${Status}' "$package" 2> /dev/null)" = "install ok installed" ]
            ;;
        *)
            echo "install-deps: bad check $check for $package" >&2
            exit 2
            ;;
    esac
}

# The needs of every target asked for, each package once.
wanted=()
web=false
add() {
    local need
    for need in "$@"; do
        case " ${wanted[*]-} " in *" $need "*) ;; *) wanted+=("$need") ;; esac
    done
}
for target in "${targets[@]}"; do
    add "${needs_run[@]}"
    case $target in
        test) add "${needs_test[@]}" ;;
        python) add "${needs_python[@]}" ;;
        web)
            add "${needs_web[@]}"
            web=true
            ;;
        bench) add "${needs_bench[@]}" ;;
        all)
            add "${needs_test[@]}" "${needs_python[@]}" "${needs_web[@]}" "${needs_bench[@]}" \
                "${needs_ci[@]}"
            web=true
            ;;
    esac
done

if $list; then
    packages=()
    for need in "${wanted[@]}"; do packages+=("${need%% *}"); done
    $web && packages+=(nodejs npm)
    echo "${packages[*]}"
    exit 0
fi

missing=()
for need in "${wanted[@]}"; do
    read -r package check <<< "$need"
    present "$package" "$check" || missing+=("$package")
done
# Node.js: Debian's nodejs brings no npm, while a nodejs from elsewhere may
# bring its own and then conflicts with Debian's npm; so npm is asked for
# only once node is there and has none.
if $web && ! command -v node > /dev/null 2>&1; then missing+=(nodejs); fi

say() { echo "install-deps: $*"; }

apt() {
    if $dry_run; then
        say "would run: apt-get $*"
        return 0
    fi
    local run=(apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo > /dev/null 2>&1; then
            say "needs root to run apt-get $* (run it as root, or install sudo)" >&2
            exit 1
        fi
        run=(sudo apt-get)
    fi
    DEBIAN_FRONTEND=noninteractive "${run[@]}" "$@"
}

updated=false
install() {
    say "installing $* (for ${targets[*]})"
    if ! $updated; then
        apt update -qq
        updated=true
    fi
    apt install -y -qq "$@"
}

if [ ${#missing[@]} -gt 0 ]; then
    install "${missing[@]}"
fi
if $web && ! command -v npm > /dev/null 2>&1; then
    if $dry_run && ! command -v node > /dev/null 2>&1; then
        say "npm too, unless the nodejs installed brings its own"
    else
        install npm
    fi
fi
if [ ${#missing[@]} -eq 0 ] && ! $updated && { ! $web || command -v npm > /dev/null 2>&1; }; then
    say "everything ${targets[*]} needs is there; nothing to install"
fi
