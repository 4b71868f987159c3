#!/usr/bin/env python3
"""Checks the links between the README and docs/: every linked file exists,
and every #anchor names a heading of the file it points into (as headings
become anchors: lower case, punctuation dropped, blanks as "-"). A heading
renamed or a section removed then fails here instead of leaving a dead link.

Usage: docs_links.py SOURCE_DIR
"""

import pathlib
import re
import sys

LINK = re.compile(r"\]\(([^)\s#:]*)(?:#([^)\s]+))?\)")
FENCED = re.compile(r"^\s*```.*?^\s*```", re.M | re.S)


def anchor(heading):
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def main():
    source = pathlib.Path(sys.argv[1]).resolve()
    documents = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    texts = {doc: FENCED.sub("", doc.read_text()) for doc in documents}
    anchors = {doc: {anchor(m.group(1)) for m in re.finditer(r"^#+ (.*)$", text, re.M)}
               for doc, text in texts.items()}
    failures = 0
    links = 0
    for doc, text in texts.items():
        for match in LINK.finditer(text):
            path, fragment = match.group(1), match.group(2)
            if not path and not fragment:
                continue
            links += 1
            target = (doc.parent / path).resolve() if path else doc
            where = f"{doc.relative_to(source)}: {match.group(0)[1:]}"
            if not target.exists():
                failures += 1
                print(f"FAIL {where}: no such file")
            elif fragment and target.suffix == ".md" and fragment not in anchors.get(target, ()):
                failures += 1
                print(f"FAIL {where}: {target.name} has no heading #{fragment}")
    print(f"links checked: {links}, failed: {failures}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
