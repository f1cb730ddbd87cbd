#!/usr/bin/python3
"""The C and C++ parsers against libclang over real projects, with every difference counted under the named rule
of tests/python/cpp_libclang_model.py. Too slow for the suite: run after a change to the C or C++ parser. Prints
each project's rule table; exits 1 when a difference falls under no rule.

The projects: the shared corpora's C and C++ projects (Lua, zlib, {fmt}, spdlog; libclang finds the C++ projects'
own headers through their include directory, as their builds give it, not another version installed under
/usr/include), and two large trees Debian ships
as source packages: five directories of the GNU C library (`glibc-source`, over a thousand C files) and the headers of the GNU
C++ library (`gcc-12-source`, 309 C++ headers, each read by libclang after the library's configuration header as
the library itself includes it). A project whose source is not on the machine is passed over with a message
(`apt-get install glibc-source gcc-12-source` installs the two packages); their tarballs are unpacked into a
temporary directory.

usage: bench/scripts/cpp_vs_libclang.py [build dir] [corpora dir]
"""

import pathlib
import sys
import tarfile
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "tests" / "python"))

from cpp_libclang_model import compare, format_report  # noqa: E402

# (language, project, suffixes, the project's include directory or None).
CORPORA = (("c", "c-lua", (".c", ".h"), None), ("c", "c-zlib", (".c", ".h"), None),
           ("cpp", "cpp-fmt", (".cc", ".cpp", ".h", ".hpp", ".cxx"), "include"),
           ("cpp", "cpp-spdlog", (".cc", ".cpp", ".h", ".hpp", ".cxx"), "include"))
# Files libclang reads at a time (it parses outside Python's interpreter lock).
THREADS = 2
GLIBC_TARBALLS = "/usr/src/glibc"
GLIBC_DIRECTORIES = ("stdlib", "string", "posix", "libio", "malloc")
GCC_TARBALLS = "/usr/src/gcc-12"
LIBSTDCXX_HEADERS = "libstdc++-v3/include"


def unpack(tarball, members_under, into):
    """Unpacks the members of `tarball` below the given top-level-relative directories; returns the top directory."""
    with tarfile.open(tarball) as archive:
        top = None
        chosen = []
        for member in archive:
            head, _, rest = member.name.partition("/")
            top = top or head
            # Regular files and directories only, below the top directory: no link, device or path leaving it.
            safe = (member.isfile() or member.isdir()) and head == top and ".." not in member.name.split("/")
            if safe and any(rest == d or rest.startswith(d + "/") for d in members_under):
                chosen.append(member)
        archive.extractall(into, members=chosen)
    return pathlib.Path(into) / top


def source_projects(scratch):
    """(label, language, root, paths, libclang arguments) of the source-package projects on this machine."""
    projects = []
    glibc = sorted(pathlib.Path(GLIBC_TARBALLS).glob("glibc-*.tar.xz"))
    if glibc:
        root = unpack(glibc[0], GLIBC_DIRECTORIES, scratch)
        paths = sorted(p for d in GLIBC_DIRECTORIES for p in (root / d).rglob("*")
                       if p.suffix in (".c", ".h") and p.is_file())
        projects.append((f"{root.name} ({', '.join(GLIBC_DIRECTORIES)})", "c", root, paths, ()))
    else:
        print(f"no glibc source under {GLIBC_TARBALLS} (apt-get install glibc-source): passed over", file=sys.stderr)
    gcc = sorted(pathlib.Path(GCC_TARBALLS).glob("gcc-*.tar.xz"))
    if gcc:
        root = unpack(gcc[0], (LIBSTDCXX_HEADERS,), scratch)
        paths = sorted(p for p in (root / LIBSTDCXX_HEADERS).rglob("*.h") if p.is_file())
        projects.append((f"{root.name} {LIBSTDCXX_HEADERS}", "cpp", root, paths, ("-include", "bits/c++config.h")))
    else:
        print(f"no GCC source under {GCC_TARBALLS} (apt-get install gcc-12-source): passed over", file=sys.stderr)
    return projects


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    corpora = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else HERE.parents[2] / "shared" / "corpora"
    listing = build / "ingest" / "language_parse_listing"
    unexplained = 0
    with tempfile.TemporaryDirectory(prefix="cpp_vs_libclang.") as scratch:
        projects = []
        for language, project, suffixes, include in CORPORA:
            root = corpora / project
            if not root.is_dir():
                print(f"{root} is not on this machine: passed over", file=sys.stderr)
                continue
            paths = sorted(p for p in root.rglob("*") if p.suffix in suffixes and p.is_file())
            projects.append((project, language, root, paths, ("-I", str(root / include)) if include else ()))
        projects += source_projects(scratch)
        for label, language, root, paths, libclang_args in projects:
            started = time.monotonic()
            report = compare(listing, language, root, paths, libclang_args, threads=THREADS)
            print(f"{label} ({language}), {time.monotonic() - started:.1f} s:")
            print(format_report(report, limit=50).replace(f"{root}/", ""))
            unexplained += len(report["mismatches"])
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
