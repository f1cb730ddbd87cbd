#!/usr/bin/python3
"""The C and C++ parsers against libclang over the shared corpora's C and C++ projects (Lua, {fmt}), with every
difference counted under the named rule of tests/python/cpp_libclang_model.py. Too slow for the suite ({fmt}'s
tests include the whole of GoogleTest in one file): run by hand after a change to the C or C++ parser. Prints
each project's rule table; exits 1 when a difference falls under no rule.

usage: bench/scripts/cpp_vs_libclang.py [build dir] [corpora dir]
"""

import pathlib
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "tests" / "python"))

from cpp_libclang_model import compare, format_report  # noqa: E402

PROJECTS = (("c", "c-lua", (".c", ".h")), ("cpp", "cpp-fmt", (".cc", ".cpp", ".h", ".hpp", ".cxx")))


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    corpora = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else HERE.parents[2] / "shared" / "corpora"
    unexplained = 0
    for language, project, suffixes in PROJECTS:
        root = corpora / project
        if not root.is_dir():
            print(f"{root} is not on this machine: passed over", file=sys.stderr)
            continue
        paths = sorted(p for p in root.rglob("*") if p.suffix in suffixes and p.is_file())
        started = time.monotonic()
        report = compare(build / "ingest" / "language_parse_listing", language, root, paths)
        print(f"{project} ({language}), {time.monotonic() - started:.1f} s:")
        print(format_report(report, limit=50).replace(f"{root}/", ""))
        unexplained += len(report["mismatches"])
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
