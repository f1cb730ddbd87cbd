"""Cross-check of the Rust parser against an independent reader of Rust: the reference syntax library of the
language (`syn`, built offline from the crates the system packages install, see rust_syn_lister/).

The parser does not record every item that a full syntax tree holds: its item walk visits the items of a file
and of its inline modules only, passes over extern blocks and unions, and records an impl block only when the
block's type has a simple name. This module lists, from both readers, the functions, methods, structs, enums,
traits and impl blocks of every file of a corpus, and sorts every item that the other reader sees under the
rule that explains what the parser does with it.

Run it directly for a report: python3 tests/python/rust_syn_model.py [build dir] [crate root ...]
"""

import collections
import os
import pathlib
import re
import shutil
import subprocess
import sys

REGISTRY = pathlib.Path("/usr/share/cargo/registry")
LISTER_SOURCE = pathlib.Path(__file__).resolve().parent / "rust_syn_lister"
LISTING = "rust_parse_listing"

# Outcomes of one item the reference reader sees.
RECORDED = "recorded as the same kind, name and place"
IN_BODY = "inside a function body or another expression: the item walk does not enter bodies"
FOREIGN = "declared in an extern block: the walk passes foreign blocks over"
UNION = "a union: the walk passes union items over"
NAMELESS_IMPL = "in an impl block whose type has no simple name (dyn, slice, pointer, ...): the block is passed over"
ON_TRAIT = ("trait impl for a primitive type: a primitive has no simple type name, so the relation is an inherent one on "
            "the trait's name")
SKIPPED = "file whose leading comments mark it generated: only its file record is kept"
NOT_RUST = "file the reference reader refuses (deliberately invalid source): its records are not compared"
ALIASED = ("trait named through a use alias (`use a::Error as StdError`): the parser records the trait by its own name, "
           "the reference reader by the alias")

UNREAD_MACRO_BODY = ("inside a braced macro call whose body the grammar reads with errors (`impl<> Waiter`): the "
                     "body gives nothing")
RULES = (IN_BODY, FOREIGN, UNION, NAMELESS_IMPL, ON_TRAIT, SKIPPED, NOT_RUST, ALIASED, UNREAD_MACRO_BODY)
# The grammar reads these as primitive types, never as type names.
PRIMITIVES = {"bool", "char", "str", "f32", "f64", "u8", "u16", "u32", "u64", "u128", "usize",
              "i8", "i16", "i32", "i64", "i128", "isize"}
COMPARED_KINDS = ("function", "method", "struct", "enum", "trait", "impl")
# Reference kinds that the parser would record as another kind, if at all.
REFERENCE_KIND = {"foreign_fn": "function", "union": "struct"}


def find_cargo():
    """The system's cargo (the one scripts/setup installs), else whichever is on PATH."""
    system = pathlib.Path("/usr/bin/cargo")
    return str(system) if system.exists() else shutil.which("cargo")


def build_lister(build_dir):
    """Builds the reference lister offline against the packaged crates; None when cargo or the crates are missing."""
    cargo = find_cargo()
    if cargo is None or not any(REGISTRY.glob("syn-1.*")):
        return None
    work = pathlib.Path(build_dir).resolve() / "rust_syn_lister"
    project = work / "project"
    if project.exists():
        shutil.rmtree(project)
    shutil.copytree(LISTER_SOURCE, project)
    home = work / "cargo-home"
    home.mkdir(parents=True, exist_ok=True)
    (home / "config.toml").write_text(
        "[source.crates-io]\nreplace-with = \"system\"\n"
        f"[source.system]\ndirectory = \"{REGISTRY}\"\n"
        "[net]\noffline = true\n"
    )
    env = dict(os.environ, CARGO_HOME=str(home))
    if cargo == "/usr/bin/cargo" and pathlib.Path("/usr/bin/rustc").exists():
        env["RUSTC"] = "/usr/bin/rustc"  # the compiler of the same toolchain, whatever else PATH holds
    subprocess.run(
        [cargo, "build", "--release", "--offline", "--quiet", "--jobs", "3", "--target-dir", str(work / "target")],
        cwd=project, env=env, check=True,
    )
    return work / "target" / "release" / "rust_syn_lister"


def crate_roots(registry=REGISTRY):
    """Every crate directory of the packaged registry, in name order."""
    return sorted(p for p in registry.iterdir() if p.is_dir() and (p / "Cargo.toml").is_file())


def read_listing(text):
    """The parser's listing: per root, the build's counts and, per file, its status and records."""
    roots = {}
    files = None
    current = None
    for line in text.splitlines():
        fields = line.split("\t")
        if fields[0] == "root":
            files = {}
            roots[fields[1]] = {"build_files": int(fields[2]), "build_functions": int(fields[3]), "files": files}
        elif fields[0] == "file":
            current = files[fields[1]] = {"status": fields[2], "records": []}
        else:
            current["records"].append(fields)
    return roots


def read_reference(text):
    files = {}
    current = None
    for line in text.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = files[fields[1]] = {"status": fields[2], "records": []}
        else:
            current["records"].append(fields)
    return files


def expected_relation(self_name, trait_name):
    """The relation the impl rules give a block: (kind, type name, target), or None when it is passed over."""
    if self_name in PRIMITIVES:
        self_name = "-"
    if trait_name != "-":
        return ("implements", self_name, trait_name) if self_name != "-" else ("inherent", trait_name, "-")
    return ("inherent", self_name, "-") if self_name != "-" else None


def aliased_relation(relation, relations, where):
    """The parser's relation for an impl whose trait the file names through a use alias, or None."""
    kind, self_name, written = relation
    if kind != "implements" or not re.search(rf"\bas\s+{re.escape(written)}\b", pathlib.Path(where).read_text()):
        return None
    return next((key for key, count in relations.items()
                 if count > 0 and key[0] == kind and key[1] == self_name and key[2] != written), None)


def compare_file(ours, theirs, outcomes, unexplained, examples, where):
    """Sorts the reference items of one parsed file; what the parser records beyond them is unexplained."""
    items = collections.defaultdict(list)
    relations = collections.Counter()
    for record in ours:
        if record[0] == "function":
            kind = "method" if record[3] == "1" else "function"
            items[(kind, record[5])].append([int(record[1]), int(record[2]), False])
        elif record[0] in ("struct", "enum", "trait"):
            items[(record[0], record[4])].append([int(record[1]), int(record[2]), False])
        elif record[0] == "impl":
            # A trait from outside the crate keeps its path (std::fmt::Debug) and the reference lister gives the
            # last segment: the targets are compared by it.
            relations[(record[1], record[2], record[3].rsplit("::", 1)[-1])] += 1

    impls = {}
    for record in theirs:
        if record[0] == "impl":
            impls[record[1]] = expected_relation(record[2], record[3])

    def note(kind, outcome, line, name):
        outcomes[kind][outcome] += 1
        if outcome not in RULES and outcome != RECORDED:
            unexplained[kind] += 1
            examples.append(f"{where}:{line}: {kind} {name}: {outcome}")

    # Impl relations are matched by count, not by line: the items read from macro bodies come last, so an
    # unread body's impl never takes the relation of a block written outside it.
    for record in sorted(theirs, key=lambda r: r[4 if r[0] == "impl" else 3] == "macro"):
        kind, line, name, place = record[0], int(record[1]), record[2], record[3]
        if kind == "impl":
            relation = expected_relation(record[2], record[3])
            if record[4] == "body":
                note(kind, IN_BODY, line, name)
            elif relation is None:
                note(kind, NAMELESS_IMPL, line, name)
            elif relations[relation] > 0:
                relations[relation] -= 1
                primitive = record[2] in PRIMITIVES and record[3] != "-"
                note(kind, ON_TRAIT if primitive else RECORDED, line, name)
            elif (aliased := aliased_relation(relation, relations, where)) is not None:
                relations[aliased] -= 1
                note(kind, ALIASED, line, name)
            else:
                note(kind, UNREAD_MACRO_BODY if record[4] == "macro" else "not recorded", line, f"{relation}")
            continue
        if kind in ("foreign_fn", "union"):
            note(REFERENCE_KIND[kind], IN_BODY if place == "body" else FOREIGN if kind == "foreign_fn" else UNION,
                 line, name)
            continue
        if place == "body":
            note(kind, IN_BODY, line, name)
            continue
        if kind == "method" and record[4].startswith("impl:") and impls.get(record[4][5:]) is None:
            note(kind, NAMELESS_IMPL, line, name)
            continue
        match = next((c for c in items.get((kind, name), []) if not c[2] and c[0] <= line <= c[1]), None)
        if match is None:
            note(kind, UNREAD_MACRO_BODY if place == "macro" else "not recorded", line, name)
        else:
            match[2] = True
            note(kind, RECORDED, line, name)
    for (kind, name), candidates in items.items():
        for candidate in candidates:
            if not candidate[2]:
                note(kind, "recorded by the parser only", candidate[0], name)
    for relation, count in relations.items():
        for _ in range(count):
            note("impl", "recorded by the parser only", 0, f"{relation}")


def compare(build_dir, roots):
    """Runs both readers over the crate roots and sorts every difference."""
    build_dir = pathlib.Path(build_dir).resolve()
    lister = build_lister(build_dir)
    listing = subprocess.run(
        [str(build_dir / "ingest" / LISTING), *map(str, roots)], capture_output=True, text=True, check=True
    ).stdout
    parsed = read_listing(listing)
    paths = [os.path.join(root, path) for root, data in parsed.items() for path in data["files"]]
    reference = read_reference(
        subprocess.run([str(lister)], input="\n".join(paths), capture_output=True, text=True, check=True).stdout
    )

    report = {
        "roots": len(parsed),
        "files": 0,
        "statuses": collections.Counter(),
        "build_mismatches": [],
        "outcomes": {kind: collections.Counter() for kind in COMPARED_KINDS},
        "unexplained": collections.Counter({kind: 0 for kind in COMPARED_KINDS}),
        "examples": [],
    }
    for root, data in parsed.items():
        files = data["files"]
        functions = sum(1 for f in files.values() for r in f["records"] if r[0] == "function")
        if (data["build_files"], data["build_functions"]) != (len(files), functions):
            report["build_mismatches"].append(
                f"{root}: build {data['build_files']} files {data['build_functions']} functions, "
                f"per file {len(files)} files {functions} functions"
            )
        for path, ours in files.items():
            report["files"] += 1
            report["statuses"][ours["status"]] += 1
            theirs = reference[os.path.join(root, path)]
            where = os.path.join(root, path)
            if ours["status"] != "parsed" or theirs["status"] != "ok":
                outcome = SKIPPED if ours["status"].startswith("skipped:") else NOT_RUST
                if ours["status"] == "empty" or theirs["status"] == "unreadable":
                    outcome = f"status {ours['status']} against {theirs['status']}"
                for record in theirs["records"]:
                    kind = REFERENCE_KIND.get(record[0], record[0])
                    report["outcomes"][kind][outcome] += 1
                    if outcome not in RULES:
                        report["unexplained"][kind] += 1
                if theirs["status"] != "ok":
                    report.setdefault("refused", []).append(where)
                continue
            compare_file(ours["records"], theirs["records"], report["outcomes"], report["unexplained"],
                         report["examples"], where)
    return report


def format_report(report):
    lines = [
        f"crates {report['roots']}, files {report['files']}: {dict(report['statuses'])}",
        f"refused by the reference reader: {report.get('refused', [])}",
    ]
    lines += report["build_mismatches"]
    for kind in COMPARED_KINDS:
        lines.append(f"{kind}: unexplained {report['unexplained'][kind]}")
        for outcome, count in report["outcomes"][kind].most_common():
            lines.append(f"  {count:7d}  {outcome}")
    lines += report["examples"][:40]
    return "\n".join(lines)


if __name__ == "__main__":
    build = sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2] / "build"
    roots = [pathlib.Path(p) for p in sys.argv[2:]] or crate_roots()
    print(format_report(compare(build, roots)))
