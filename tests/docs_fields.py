#!/usr/bin/env python3
"""Checks that a table of fields in the docs names exactly the fields of the
struct it describes, so that a field added, renamed or removed changes the
doc or fails: docs/follower.md's options against FollowerOptions
(game/follower.h).

Usage: docs_fields.py SOURCE_DIR
"""

import pathlib
import re
import sys

# (document, the heading of its section, header file, struct)
TABLES = [("docs/follower.md", "## Options", "game/follower.h", "FollowerOptions")]


def struct_fields(header, name):
    body = re.search(r"^struct " + name + r" \{\n(.*?)^\};", header, re.M | re.S).group(1)
    # A member: its type, its name, and a default or a semicolon.
    return [match.group(1) for match in
            re.finditer(r"^    [\w:<>, ]+?[\s*&](\w+)(?: = [^;]*)?;", body, re.M)]


def table_fields(document, heading):
    section = document.split("\n" + heading + "\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"^\| `(\w+)` \|", section, re.M)


def main():
    source = pathlib.Path(sys.argv[1])
    failures = 0
    for doc, heading, header, struct in TABLES:
        documented = table_fields((source / doc).read_text(), heading)
        declared = struct_fields((source / header).read_text(), struct)
        if documented != declared:
            failures += 1
            print(f"FAIL {doc} ({heading}) lists {documented}, "
                  f"but {struct} in {header} has {declared}")
    print(f"tables checked: {len(TABLES)}, failed: {failures}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
