#!/usr/bin/env python3
"""Runs the commands the documentation shows and compares what they print.

In README.md and docs/*.md, every fenced `sh` block is run with bash in a
scratch folder that holds the repository's files and, as build/, the built
programs (move_handler, board_dump, perft, replay, game_positions). A plain
fenced block right after it (blank lines between) is the
output it prints, standard output and error together; a line "..." there
stands for any number of lines. With <!-- file: NAME --> just before that
block, the block is the file NAME the commands wrote instead. A `sh` block
without an output block must end with status 0.

A block that cannot run here (it needs a board, a browser, the network, or
builds and installs) carries <!-- not run: REASON --> on the line before it.

Output the docs show beside their text rather than after an `sh` block is
marked on the line before it too:
  <!-- output of: COMMAND -->  the block is what COMMAND prints ("..." as
                               above);
  <!-- lines of: COMMAND -->   each line of the block is a line COMMAND
                               prints, in that order (others between);
  <!-- input: NAME -->         the block is the file NAME, there for every
                               command of the same document.

Usage: docs_run.py SOURCE_DIR BUILD_DIR
"""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = ["move_handler", "board_dump", "perft", "replay", "game_positions"]

FENCE = re.compile(r"^(\s*)```(.*)$")
NOT_RUN = re.compile(r"^\s*<!-- not run: .+ -->\s*$")
FILE_MARK = re.compile(r"^\s*<!-- file: (\S+) -->\s*$")
OUTPUT_MARK = re.compile(r"^\s*<!-- (output|lines) of: (.+) -->\s*$")
INPUT_MARK = re.compile(r"^\s*<!-- input: (\S+) -->\s*$")


def blocks(lines):
    """Each fenced block: (first line number, info string, text lines, line before)."""
    found = []
    i = 0
    while i < len(lines):
        match = FENCE.match(lines[i])
        if not match:
            i += 1
            continue
        indent = len(match.group(1))
        info = match.group(2).strip()
        start = i
        body = []
        i += 1
        while i < len(lines) and lines[i].strip() != "```":
            line = lines[i]
            body.append(line[indent:] if line[:indent].strip() == "" else line.lstrip())
            i += 1
        found.append({"line": start + 1, "info": info, "body": body, "end": i,
                      "before": lines[start - 1] if start > 0 else ""})
        i += 1
    return found


def output_block(lines, sh, following):
    """The plain block that shows what the sh block prints, and the file it
    shows (None: the output), or (None, None)."""
    if following is None or following["info"] not in ("", "text"):
        return None, None
    between = lines[sh["end"] + 1:following["line"] - 1]
    file_name = None
    for line in between:
        mark = FILE_MARK.match(line)
        if mark:
            file_name = mark.group(1)
        elif line.strip():
            return None, None
    return following, file_name


def matches(expected, actual):
    """Whether the actual lines are the expected ones, "..." standing for any
    run of lines."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(matches(expected[1:], actual[i:]) for i in range(len(actual) + 1))
    return bool(actual) and expected[0] == actual[0] and matches(expected[1:], actual[1:])


def scratch_folder(source, build, inputs):
    folder = pathlib.Path(tempfile.mkdtemp(prefix="mh-docs-"))
    for entry in source.iterdir():
        if entry.name in (".git", "build") or entry.name.startswith("build-"):
            continue
        (folder / entry.name).symlink_to(entry)
    # The programs alone, so that no command can touch the build itself.
    (folder / "build").mkdir()
    for program in PROGRAMS:
        (folder / "build" / program).symlink_to(build / program)
    for name, text in inputs.items():
        (folder / name).write_text(text)
    return folder


def run_in(folder, script):
    """What a script prints, standard output and error together, and its status."""
    run = subprocess.run(["bash", "-c", script], cwd=folder, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         timeout=120)
    return run.stdout, run.returncode


def printed_lines(text):
    got = text.split("\n")
    if got and got[-1] == "":
        got.pop()
    return got


def main():
    source = pathlib.Path(sys.argv[1]).resolve()
    build = pathlib.Path(sys.argv[2]).resolve()
    documents = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    failures = 0
    ran = 0

    def differs(where, what, expected, actual):
        nonlocal failures
        failures += 1
        print(f"FAIL {where}: {what}")
        print("--- shown:\n" + "\n".join(expected))
        print("--- printed:\n" + actual)

    for document in documents:
        name = document.relative_to(source).as_posix()
        lines = document.read_text().split("\n")
        found = blocks(lines)
        inputs = {}
        for block in found:
            mark = INPUT_MARK.match(block["before"])
            if mark:
                inputs[mark.group(1)] = "\n".join(block["body"]) + "\n"
        for index, block in enumerate(found):
            where = f"{name}:{block['line']}"
            marked = OUTPUT_MARK.match(block["before"])
            if block["info"] in ("", "text") and marked:
                folder = scratch_folder(source, build, inputs)
                try:
                    actual, _ = run_in(folder, marked.group(2))
                finally:
                    shutil.rmtree(folder)
                ran += 1
                expected = block["body"]
                if marked.group(1) == "lines":
                    pattern = ["..."] + [x for line in expected for x in (line, "...")]
                    if not matches(pattern, printed_lines(actual)):
                        differs(where, f"a line is not printed by {marked.group(2)}", expected,
                                actual)
                elif not matches(expected, printed_lines(actual)):
                    differs(where, f"the output of {marked.group(2)} differs", expected, actual)
                continue
            if block["info"] != "sh" or NOT_RUN.match(block["before"]):
                continue
            following = found[index + 1] if index + 1 < len(found) else None
            shown, file_name = output_block(lines, block, following)
            folder = scratch_folder(source, build, inputs)
            try:
                actual, status = run_in(folder, "\n".join(block["body"]))
                ran += 1
                if shown is None:
                    if status != 0:
                        failures += 1
                        print(f"FAIL {where}: status {status}\n{actual}")
                    continue
                if file_name:
                    path = folder / file_name
                    actual = path.read_text() if path.exists() else f"({file_name} not written)"
                if not matches(shown["body"], printed_lines(actual)):
                    differs(where, f"{file_name or 'the output'} differs from the block at line "
                            f"{shown['line']}", shown["body"], actual)
            finally:
                shutil.rmtree(folder)
    print(f"{ran} blocks run, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
