"""Cross-check of the TypeScript/JavaScript parser against the TypeScript compiler's own syntax tree.

`typescript_compiler_model.cjs` (run by node with the `typescript` package of the corpus) rebuilds, from the
compiler's tree, exactly the records the parser's rules call for, and sorts every function, method, class,
interface and enum the compiler sees under the rule that records it or leaves it out. This module runs it and
the parser's listing tool over the same files and compares them record by record.

Run it directly for a report: python3 tests/python/typescript_compiler_check.py [build dir]
"""

import collections
import json
import pathlib
import re
import shutil
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[1]
CORPUS = REPO / "tests" / "corpus" / "typescript"
MODULES = CORPUS / "node_modules"
COMPILER = MODULES / "typescript"
MODEL = HERE / "typescript_compiler_model.cjs"
LISTING = "typescript_parse_listing"
EXTENSIONS = (".ts", ".tsx", ".js", ".jsx", ".mjs")
SKIPPED = "file skipped as generated or minified: only its file record is kept"


def corpus_packages():
    """The packages the corpus pins (its direct dependencies), the compiler itself excepted."""
    manifest = json.loads((CORPUS / "package.json").read_text())
    return sorted(name for name in manifest["dependencies"] if name != "typescript")


def corpus_files(root):
    files = []
    for package in corpus_packages():
        directory = root / package
        files.extend(str(p) for p in directory.rglob("*") if p.suffix in EXTENSIONS and p.is_file())
    return sorted(files)


def run_listing(build_dir, root, paths):
    tool = pathlib.Path(build_dir) / "ingest" / LISTING
    completed = subprocess.run(
        [str(tool), str(root)], input="".join(f"{p}\n" for p in paths), capture_output=True, text=True, check=True
    )
    files = {}
    current = None
    for line in completed.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = files[fields[1]] = {
                "status": fields[2], "syntax_error": int(fields[3]), "records": collections.Counter(), "imports": [],
            }
        elif fields[0] == "import":
            current["imports"].append(fields[1])
        elif fields[0] == "function":
            # A repeated nested name is disambiguated with "#line"; the model keeps the plain name.
            name = re.sub(r"#\d+$", "", fields[3])
            current["records"][("function", int(fields[1]), name, fields[2] == "1")] += 1
        else:
            current["records"][(fields[0], int(fields[1]), fields[2], False)] += 1
    return files


def run_model(root, paths):
    node = shutil.which("node")
    completed = subprocess.run(
        [node, str(MODEL), str(COMPILER), str(root)],
        input="".join(f"{p}\n" for p in paths), capture_output=True, text=True, check=True,
    )
    return {entry["path"]: entry for entry in map(json.loads, completed.stdout.splitlines())}


def compare(build_dir, root, paths):
    parsed = run_listing(build_dir, root, paths)
    modelled = run_model(root, paths)
    report = {
        "files": len(paths),
        "statuses": collections.Counter(entry["status"] for entry in parsed.values()),
        "outcomes": collections.Counter(),
        "records": collections.Counter(),
        "imports": 0,
        "mismatches": {},
        "import_mismatches": {},
        "grammar_error_files": collections.Counter(),
        "grammar_error_examples": [],
    }
    for path in paths:
        entry = parsed.get(path, {"status": "missing", "records": collections.Counter(), "imports": []})
        model = modelled[path]
        skipped = entry["status"].startswith("skipped:")
        for key, count in model["outcomes"].items():
            kind, outcome = key.split("\t")
            report["outcomes"][(kind, SKIPPED if skipped and outcome == "recorded" else outcome)] += count
        if skipped:
            continue
        expected = collections.Counter(tuple(record) for record in model["records"])
        report["records"].update(kind for kind, *_ in expected.elements())
        if entry["records"] != expected or entry["imports"] != model["imports"]:
            if entry.get("syntax_error"):
                # The grammar recovered from a syntax error (syntax newer than the pinned grammar, or text it
                # reads differently): its tree is not the compiler's, and neither are the records near the error.
                report["grammar_error_files"]["records differ" if entry["records"] != expected else "imports differ"] += 1
                report["grammar_error_examples"].append(f"{path}:{entry['syntax_error']}")
                continue
        if entry["records"] != expected:
            report["mismatches"][path] = {
                "only_parser": sorted((entry["records"] - expected).elements()),
                "only_model": sorted((expected - entry["records"]).elements()),
            }
        report["imports"] += len(model["imports"])
        if entry["imports"] != model["imports"]:
            report["import_mismatches"][path] = (entry["imports"], model["imports"])
    return report


def unexplained(report):
    return sum(count for (_, outcome), count in report["outcomes"].items() if outcome == "unexplained")


def format_report(report):
    lines = [f"files: {report['files']}  parser statuses: {dict(report['statuses'])}"]
    lines.append(f"records compared: {dict(report['records'])}")
    kinds = sorted({kind for kind, _ in report["outcomes"]})
    for kind in kinds:
        total = sum(c for (k, _), c in report["outcomes"].items() if k == kind)
        lines.append(f"{kind}: {total} seen by the compiler")
        for (k, outcome), count in sorted(report["outcomes"].items(), key=lambda item: -item[1]):
            if k == kind:
                lines.append(f"    {count:6d}  {outcome}")
    lines.append(f"files the grammar reads with a syntax error, left out of the comparison: "
                 f"{dict(report['grammar_error_files'])}")
    lines.extend(f"    first grammar error at {example}" for example in report["grammar_error_examples"][:60])
    lines.append(f"imports compared: {report['imports']}, files whose imports differ: {len(report['import_mismatches'])}")
    for path, (parsed, expected) in sorted(report["import_mismatches"].items())[:20]:
        lines.append(f"    {path}: parser {parsed[:6]} compiler {expected[:6]}")
    lines.append(f"files whose records differ from the rules: {len(report['mismatches'])}")
    for path, difference in sorted(report["mismatches"].items())[:40]:
        lines.append(f"    {path}: only parser {difference['only_parser'][:4]} only rules {difference['only_model'][:4]}")
    return "\n".join(lines)


if __name__ == "__main__":
    build = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else REPO / "build"
    files = corpus_files(MODULES)
    print(format_report(compare(build, MODULES, files)))
