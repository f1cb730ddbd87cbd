#!/usr/bin/python3
"""Mechanical checks of CALLS edges in the languages without an independent call resolver here: Rust, C#, PHP,
Swift, Dart, Julia and R, each on a real project (the shared corpora, or sources a Debian package installs).

Each project is built with `vantrel-cli build` and every (edge, call line) is read against the source line:
- the callee's name is written on the call line (a constructor: its type's name);
- one call of that name on the line passes an argument count the callee's parameters take (a method may be
  called with its receiver as first argument: Rust's `Type::m(x, ..)`, Julia's methods); in Dart a `name: value`
  argument is named and counts against no positional parameter, and the callee's head tells its optional
  positional (`[..]`) and named (`{..}`) parameters apart;
- a call written on a value (`x->m()` in PHP, `x.m()` in Rust, Swift and Dart) reaches a method, never a free
  function;
- the callee lies in code the caller can reach: nothing in a test file from a file that is no test, and for
  Rust nothing in a crate the caller's crate does not list among its dependencies (or is).
Violations are counted per language and rule, then a fixed random sample of edges (seed 84 unless --seed names another) is printed with the
call line and the callee's head for a reading by hand. The packages' manifests (Cargo.toml, pubspec.yaml) are copied
with the sources, since they name the packages the calls go into.

Usage: calls_mechanical_check.py [--build-dir BUILD] [--sample N] [--seed S] [LANGUAGE...]
"""

import argparse
import collections
import json
import os
import pathlib
import random
import re
import shutil
import subprocess
import sys
import tempfile

REPO = pathlib.Path(__file__).resolve().parents[2]
CORPORA = pathlib.Path(os.environ.get("VANTREL_CORPORA", REPO.parent / "shared" / "corpora"))
REGISTRY = pathlib.Path("/usr/share/cargo/registry")

# language -> (source roots, copied side by side into one tree; crates are globbed by name)
PROJECTS = {
    "rust": [REGISTRY / name for name in ("regex-1.*", "regex-syntax-0.6.*", "aho-corasick-0.7.*", "memchr-2.*")],
    "csharp": [CORPORA / "csharp-CsvHelper"],
    "php": [pathlib.Path("/usr/share/php/PhpParser")],
    "swift": [CORPORA / "swift-swift-argument-parser"],
    "dart": [CORPORA / "dart-shelf"],
    "julia": [CORPORA / "julia-StatsBase.jl"],
    "r": [pathlib.Path("/usr/lib/R/library"), pathlib.Path("/usr/share/R/share/R")],
}
SUFFIXES = {"rust": (".rs",), "csharp": (".cs",), "php": (".php",), "swift": (".swift",), "dart": (".dart",),
            "julia": (".jl",), "r": (".R", ".r")}
# The languages whose value calls are written with a mark that a module or type path never uses.
VALUE_CALL = {"php": re.compile(r"->\s*$"), "rust": re.compile(r"[a-z0-9_)\]]\.\s*$"),
              "swift": re.compile(r"[a-z0-9_)\]]\.\s*$"), "dart": re.compile(r"[a-z0-9_)\]]\.\s*$")}
# The languages where a method may be called with its receiver written as the first argument.
RECEIVER_AS_ARGUMENT = {"rust", "julia"}
TEST_PATH = re.compile(r"(^|/)(tests?|Tests?|spec|testthat)(/|$)|_test\.|Tests?\.cs$|_spec\.")

EDGES = ("MATCH (a:Function)-[r:CALLS]->(b:Function) RETURN a.file_path, a.qualified_name, b.file_path, "
         "b.line_number, b.name, b.qualified_name, b.is_method, b.is_constructor, b.parameters, r.call_lines, "
         "r.resolution, r.candidates, b.signature")


def expand(roots):
    found = []
    for root in roots:
        matches = sorted(root.parent.glob(root.name)) if "*" in root.name else [root]
        found.extend(path for path in matches if path.is_dir())
    return found


def query(cli, graph, text):
    run = subprocess.run([str(cli), "query", "--graph", str(graph), "--format", "json", text], capture_output=True,
                         text=True, check=True)
    return json.loads(run.stdout)["rows"]


NAMED_ARGUMENT = re.compile(r"\s*[A-Za-z_$][A-Za-z0-9_$]*\s*:(?!:)")


def arguments_after(text, at, skip_named=False):
    """The number of arguments of the parenthesized list opening at `text[at]` ('('), or None when it does not
    close within the text. With `skip_named`, a `name: value` argument is not counted."""
    items = top_level_items(text, at)
    if items is None:
        return None
    if skip_named:
        return sum(1 for item in items if item.strip() and not NAMED_ARGUMENT.match(item))
    return len(items) if any(item.strip() for item in items) else 0


def top_level_items(text, at, angles=False):
    """The texts of the comma-separated items of the bracketed list opening at `text[at]`, or None when it does
    not close within the text; with `angles`, `<..>` (a head's type arguments) nests like a bracket."""
    depth, items, start = 0, [], at + 1
    i = at
    while i < len(text):
        c = text[i]
        if c in "\"'":
            end = text.find(c, i + 1)
            while end > 0 and text[end - 1] == "\\":
                end = text.find(c, end + 1)
            if end < 0:
                return None
            i = end + 1
            continue
        if c in "([{" or (angles and c == "<"):
            depth += 1
        elif c in ")]}" or (angles and c == ">" and text[i - 1] != "="):
            depth -= 1
            if depth == 0:
                items.append(text[start:i])
                return items
        elif c == "," and depth == 1:
            items.append(text[start:i])
            start = i + 1
        i += 1
    return None


def split_top_level(item, mark):
    """`item` cut at its first `mark` outside brackets and strings: (before, after or None)."""
    depth = 0
    for i, c in enumerate(item):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == mark and depth == 0:
            return item[:i], item[i + 1:]
    return item, None


JULIA_KEYWORD = re.compile(r"\s*[A-Za-z_][A-Za-z0-9_!]*\s*=(?![=>])")


def julia_positional(items):
    """The positional items of a Julia argument or parameter list: those before a top-level `;` (keywords
    follow it)."""
    positional = []
    for item in items:
        before, after = split_top_level(item, ";")
        positional.append(before)
        if after is not None:
            break
    return [item for item in positional if item.strip()]


def julia_call_arguments(text, at):
    """Positional arguments of the Julia call whose list opens at `text[at]`, or None when it does not close:
    keywords (`k = v`, or after `;`) are not counted, a trailing `do` block is one more (its function is the
    first argument), and a splat (`xs...`) may fill any number (returned as -1)."""
    items = top_level_items(text, at)
    if items is None:
        return None
    positional = [item for item in julia_positional(items) if not JULIA_KEYWORD.match(item)]
    if any(item.rstrip().endswith("...") for item in positional):
        return -1
    close = at + 1 + sum(len(item) + 1 for item in items)
    return len(positional) + (1 if re.match(r"\s*do\b", text[close:]) else 0)


def julia_arity(signature, name):
    """(required, most or None for any) positional parameters of a Julia head read from its text, or None when
    the name's parameter list is not in it: keyword parameters follow the `;`, a default (`x = 1`) makes a
    parameter optional and a splat takes any number."""
    head = re.search(r"(?<![A-Za-z0-9_!])" + re.escape(name) + r"\s*(\{[^()]*\})?\s*\(", signature or "")
    if not head:
        return None
    items = top_level_items(signature, head.end() - 1)
    if items is None:
        return None
    required = most = 0
    for item in julia_positional(items):
        if item.rstrip().endswith("..."):
            return required, None
        most += 1
        if split_top_level(item, "=")[1] is None:
            required += 1
    return required, most


def dart_arity(signature, name):
    """(required, most) positional parameters of a Dart head read from its text, or None when it has no
    parameter list (a getter): a `[..]` group holds optional positional parameters, a `{..}` group named ones,
    which no positional argument fills."""
    head = re.search(r"(?<![A-Za-z0-9_$])" + re.escape(name) + r"\s*(<[^()]*>)?\s*\(", signature or "")
    if not head:
        return None
    required = optional = 0
    for item in top_level_items(signature, head.end() - 1, angles=True) or []:
        item = item.strip()
        if not item:
            continue
        if item.startswith("{"):
            break  # named parameters come last
        if item.startswith("["):
            optional += sum(1 for part in top_level_items(item, 0, angles=True) or [] if part.strip())
            break
        required += 1
    return required, required + optional


def arity(parameters):
    """(required, most or None for any) of a parameter list as the graph stores it, without receivers."""
    required = most = 0
    unbounded = False
    for parameter in parameters:
        kind = parameter.get("kind", "positional")
        if kind == "receiver" or parameter.get("name") in ("self", "&self", "&mut self", "mut self", "$this"):
            continue
        if kind != "positional":
            unbounded = True
            continue
        most += 1
        if parameter.get("default") is None:
            required += 1
    return required, None if unbounded else most


def cargo_crates(tree):
    """crate directory -> (package name, names it depends on), for every Cargo.toml of the tree."""
    crates = {}
    for manifest in tree.rglob("Cargo.toml"):
        text = manifest.read_text(errors="replace")
        name = re.search(r'^\[package\][^\[]*?^name\s*=\s*"([^"]+)"', text, re.M | re.S)
        deps = set(re.findall(r'^\[(?:[a-z-]+\.)?(?:dev-|build-)?dependencies\.([A-Za-z0-9_-]+)\]', text, re.M))
        for block in re.findall(r'^\[(?:[a-z-]+\.)?(?:dev-|build-)?dependencies\]\n(.*?)(?=^\[|\Z)', text, re.M | re.S):
            deps |= set(re.findall(r'^([A-Za-z0-9_-]+)\s*=', block, re.M))
        if name:
            crates[str(manifest.parent.relative_to(tree))] = (name.group(1), deps)
    return crates


def crate_of(crates, path):
    best = None
    for directory in crates:
        if (path + "/").startswith(directory + "/") and (best is None or len(directory) > len(best)):
            best = directory
    return best


def check(language, tree, cli, sample_size, seed):
    graph = tree.parent / f"{language}.tsl"
    run = subprocess.run([str(cli), "build", str(tree), "--output", str(graph)], capture_output=True, text=True)
    if run.returncode != 0:
        return {"error": run.stderr.strip()[-400:]}, []
    rows = query(cli, graph, EDGES)
    lines_of = {}
    crates = cargo_crates(tree) if language == "rust" else {}
    violations = collections.Counter()
    examples = collections.defaultdict(list)
    sites = []
    # (resolution, one candidate or several) -> [sites, violations]: which ways of resolving a call go wrong
    by_resolution = collections.defaultdict(lambda: [0, 0])
    for a_file, caller, b_file, b_line, name, callee, is_method, is_constructor, parameters, call_lines, how, \
            candidates, signature in rows:
        if not a_file or not str(a_file).endswith(SUFFIXES[language]):
            continue
        if a_file not in lines_of:
            lines_of[a_file] = (tree / a_file).read_text(errors="replace").split("\n")
        source = lines_of[a_file]
        simple = re.split(r"::|\.|/|\\\\|->", str(name))[-1] if name else ""
        written = simple
        if is_constructor or simple in ("new", "init", "__construct", "constructor") and is_constructor is not False:
            written = re.split(r"::|\.|/|\\\\", str(callee).split("#")[0])[-2] if "::" in str(callee) or "." in str(callee) else simple
        try:
            params = json.loads(parameters) if parameters else None
        except ValueError:
            params = None
        for line in [int(p) for p in str(call_lines or "").replace(" ", "").split(",") if p]:
            sites.append((language, a_file, line, caller, callee, b_file, b_line, how))
            tally = by_resolution[f"{how}, {'one candidate' if (candidates or 1) <= 1 else 'several'}"]
            tally[0] += 1
            text = source[line - 1] if 0 < line <= len(source) else ""
            following = "\n".join(source[line - 1:line + 20])
            names = {simple, written}
            hits = [m for n in names if n for m in re.finditer(r"(?<![A-Za-z0-9_$])" + re.escape(n) + r"(?![A-Za-z0-9_])", text)]
            rule = None
            if not hits:
                rule = "the callee's name is not written on the call line"
            else:
                counts = []
                value_only = language in VALUE_CALL
                for hit in hits:
                    rest = following[hit.end():]
                    opening = re.match(r"\s*(<[^()]*>)?\s*(!)?\s*\(", rest)
                    if opening and language == "julia":
                        counts.append(julia_call_arguments(following, hit.end() + opening.end() - 1))
                    elif opening:
                        counts.append(arguments_after(following, hit.end() + opening.end() - 1,
                                                      skip_named=language == "dart"))
                    if not (language in VALUE_CALL and VALUE_CALL[language].search(text[:hit.start()])):
                        value_only = False
                if value_only and not is_method and not is_constructor:
                    rule = "a call on a value reaches a free function"
                elif params is not None and counts and all(c is not None for c in counts):
                    required, most = arity(params)
                    if language == "dart":
                        head = re.split(r"\.", str(name))[-1] if not is_constructor else str(name).split(".")[0]
                        required, most = dart_arity(signature, head) or dart_arity(signature, simple) or (0, None)
                    if language == "julia":
                        required, most = julia_arity(signature, simple) or (required, most)
                    extra = 1 if language in RECEIVER_AS_ARGUMENT and is_method else 0
                    fits = any(c < 0 or required <= c and (most is None or c <= most + extra) for c in counts)
                    if not fits:
                        rule = "no call on the line passes an argument count the callee takes"
            if rule is None and b_file and TEST_PATH.search(str(b_file)) and not TEST_PATH.search(str(a_file)):
                rule = "a call from a file that is no test reaches a test file"
            if rule is None and crates and b_file:
                own, other = crate_of(crates, str(a_file)), crate_of(crates, str(b_file))
                if own and other and own != other:
                    name_of, deps = crates[own]
                    target = crates[other][0]
                    if target not in deps and target.replace("-", "_") not in {d.replace("-", "_") for d in deps}:
                        rule = "a call reaches a crate its crate does not depend on"
            if rule:
                tally[1] += 1
                violations[rule] += 1
                if len(examples[rule]) < 3:
                    examples[rule].append(f"{a_file}:{line} {caller} -> {callee} ({b_file}:{b_line}, {how})")
    random.Random(seed).shuffle(sites)
    return {"edges": len(rows), "sites": len(sites), "violations": dict(violations.most_common()),
            "sites and violations by resolution": {key: by_resolution[key] for key in sorted(by_resolution)},
            "examples": dict(examples)}, sites[:sample_size]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=str(REPO / "build"))
    parser.add_argument("--sample", type=int, default=20)
    parser.add_argument("--seed", type=int, default=84, help="the seed of the sample's random order")
    parser.add_argument("languages", nargs="*", default=sorted(PROJECTS))
    options = parser.parse_args()
    cli = pathlib.Path(options.build_dir) / "bin" / "vantrel-cli"
    if not cli.exists():
        sys.exit(f"{cli} is missing: build first")
    with tempfile.TemporaryDirectory() as work:
        for language in options.languages:
            roots = expand(PROJECTS[language])
            if not roots:
                print(f"{language}: no project on this machine, skipped")
                continue
            tree = pathlib.Path(work) / language / "tree"
            tree.mkdir(parents=True)
            for root in roots:
                for path in root.rglob("*"):
                    manifest = path.suffix == ".toml" or path.name == "pubspec.yaml"
                    if path.is_file() and not path.is_symlink() and (path.suffix in SUFFIXES[language] or manifest):
                        target = tree / root.name / path.relative_to(root)
                        target.parent.mkdir(parents=True, exist_ok=True)
                        shutil.copyfile(path, target)
            report, sample = check(language, tree, cli, options.sample, options.seed)
            print(f"== {language} ({', '.join(root.name for root in roots)})")
            print(json.dumps(report, indent=1))
            for _, a_file, line, caller, callee, b_file, b_line, how in sample:
                source = (tree / a_file).read_text(errors="replace").split("\n")
                text = source[line - 1].strip() if 0 < line <= len(source) else ""
                print(f"  {a_file}:{line}: {text[:140]}\n      {caller} -> {callee} ({b_file}:{b_line}, {how})")


if __name__ == "__main__":
    main()
