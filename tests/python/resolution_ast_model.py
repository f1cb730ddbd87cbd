"""What Python's own `ast` says a file imports, resolved against the modules of the tree, beside what the
import-resolution stage wrote; every difference is sorted under the rule that explains it.

The reference semantics are Python 3's: `import a.b.c` and `from a.b import c` bind the longest dotted prefix
that is a module of the tree; a relative import is anchored at the file's package and never goes below it.
"""

import ast
import collections
import subprocess

# Rules under which the stage may differ from Python 3, each checked by the model before it counts a difference.
RULES = {
    "package_directory_base": "an absolute import is also looked up below each package directory of the "
    "importing file, longest import first (the implicit relative import of Python 2)",
    "ast_rejects_file": "Python 3 cannot parse the file (old syntax kept as test data); the stage still reads "
    "the imports its parser recovered",
    "relative_above_top": "a relative import climbs above the top-level package, which Python refuses",
    "future_statement": "`from __future__ import ...` is a compiler directive; the parser records no import for it",
    "dotted_directory_name": "a directory whose name holds a dot (config-3.11-...) splits into two module pieces, "
    "since module paths are split at the separator",
    "other_language_module": "a file of another language in the tree (a style sheet) has a module of its own, "
    "which is no Python module",
}


def run_listing(tool, root):
    out = subprocess.run([str(tool), str(root)], check=True, capture_output=True, text=True).stdout
    listing = {"files": {}, "modules": set(), "module_imports": collections.defaultdict(list), "file_imports": [],
               "calls": None}
    for line in out.splitlines():
        kind, *fields = line.split("\t")
        if kind == "file":
            path, module, language, status = fields
            listing["files"][path] = (module, language, status)
        elif kind == "module":
            listing["modules"].add(fields[0])
        elif kind == "module_import":
            listing["module_imports"][fields[0]].append(fields[1])
        elif kind == "file_import":
            listing["file_imports"].append((fields[0], fields[1], int(fields[2])))
        elif kind == "calls":
            names = ["sites", "builtin_skipped", "unresolved", "ambiguous", "resolved", "edges", "inherited"]
            listing["calls"] = dict(zip(names, map(int, fields)))
    return listing


def dotted(path):
    pieces = path.split("/")
    last = pieces[-1]
    dot = last.rfind(".")
    if dot > 0:
        pieces[-1] = last[:dot]
    if pieces[-1] == "__init__":
        pieces.pop()
    return pieces


def is_package(path):
    return path.rsplit("/", 1)[-1] in ("__init__.py", "__init__.pyi")


def tree_modules(paths):
    """Every module of the tree: each file's dotted path and its packages; a last piece of digits alone
    (never a Python identifier) names no module."""
    modules = set()
    for path in paths:
        pieces = dotted(path)
        for k in range(1, len(pieces) + 1):
            if not pieces[k - 1].isdigit():
                modules.add(".".join(pieces[:k]))
    return modules


def longest_known(pieces, modules, lowest=1):
    for k in range(len(pieces), max(lowest, 1) - 1, -1):
        name = ".".join(pieces[:k])
        if name in modules:
            return name
    return None


def ast_imports(tree):
    """(full dotted pieces, level, relative anchor pieces count) per imported name, in source order."""
    nodes = [n for n in ast.walk(tree) if isinstance(n, (ast.Import, ast.ImportFrom))]
    nodes.sort(key=lambda n: (n.lineno, n.col_offset))
    for node in nodes:
        if isinstance(node, ast.Import):
            for alias in node.names:
                yield alias.name.split("."), 0
        elif node.level == 0 and node.module == "__future__":
            yield None, 0
        else:
            base = node.module.split(".") if node.module else []
            for alias in node.names:
                yield (base if alias.name == "*" else base + [alias.name]), node.level


def python_target(path, pieces, level, modules):
    """The module an import binds under Python 3, None when it names no module of the tree, or the rule name
    when Python refuses it."""
    if level == 0:
        return longest_known(pieces, modules)
    package = dotted(path) if is_package(path) else dotted(path)[:-1]
    if level - 1 > len(package) or not package:
        return "relative_above_top"
    anchor = package[: len(package) - (level - 1)]
    if not anchor:
        return "relative_above_top"
    return longest_known(anchor + pieces, modules, lowest=len(anchor))


def package_directory_target(path, pieces, modules):
    """The absolute import read below the file's package directories too, longest import first."""
    directories = path.split("/")[:-1]
    bases = [directories[:j] for j in range(len(directories) + 1)]
    for k in range(len(pieces), 0, -1):
        for base in bases:
            name = ".".join(base + pieces[:k])
            if name in modules:
                return name
    return None


def compare(tool, root):
    listing = run_listing(tool, root)
    files = {p: v for p, v in listing["files"].items() if v[1] == "python"}
    modules = tree_modules(files)
    # The stage's module names carry the root's own name in front ("python3.11.asyncio"); the model's do not.
    prefixes = collections.Counter()
    for path, (module, _, _) in files.items():
        own = ".".join(dotted(path))
        if module.endswith("." + own):
            prefixes[module[: -len(own) - 1]] += 1
    prefix = prefixes.most_common(1)[0][0]
    strip = lambda name: name[len(prefix) + 1:] if name.startswith(prefix + ".") else None

    stage_modules = {strip(m) for m in listing["modules"] if strip(m)}
    dotted_directories = {".".join(path.split("/")[:k]) for path in files
                          for k in range(1, path.count("/") + 1) if "." in path.split("/")[k - 1]}
    split_pieces = {name for name in stage_modules - modules
                    if any(d.startswith(name + ".") for d in dotted_directories)}
    # The tree also holds files of other languages (a style sheet of pydoc_data): their modules are no Python module.
    other_language_modules = {strip(v[0]) for v in listing["files"].values() if v[1] != "python"} - modules
    report = {"files": len(files), "imports": 0, "agree": 0, "outside_tree": 0, "rules": collections.Counter(), "unexplained": [],
              "module_tree_differences": sorted((modules ^ stage_modules) - split_pieces - other_language_modules),
              "calls": listing["calls"], "file_imports": len(listing["file_imports"])}
    report["rules"]["dotted_directory_name"] = len(split_pieces)
    report["rules"]["other_language_module"] = len(other_language_modules & stage_modules)
    for path, (module, _, status) in sorted(files.items()):
        stage = collections.Counter(strip(m) for m in listing["module_imports"].get(path, []))
        try:
            tree = ast.parse((root / path).read_bytes(), filename=path)
        except (SyntaxError, ValueError):
            report["rules"]["ast_rejects_file"] += sum(stage.values())
            continue
        expected = collections.Counter()
        alternatives = []
        for pieces, level in ast_imports(tree):
            report["imports"] += 1
            if pieces is None:
                report["rules"]["future_statement"] += 1
                continue
            target = python_target(path, pieces, level, modules)
            if target == "relative_above_top":
                report["rules"][target] += 1
                continue
            if target is not None:
                expected[target] += 1
            else:
                report["outside_tree"] += 1
            if level == 0:
                alternatives.append((target, package_directory_target(path, pieces, modules)))
        missing = expected - stage
        extra = stage - expected
        report["agree"] += sum((expected & stage).values())
        # A difference is explained when one import's Python target and its package-directory reading account
        # for one missing and one extra record (or an extra record where Python finds nothing).
        for python, directory in alternatives:
            if directory is None or directory == python or extra[directory] == 0:
                continue
            if python is not None and missing[python] == 0:
                continue
            extra[directory] -= 1
            if python is not None:
                missing[python] -= 1
            report["rules"]["package_directory_base"] += 1
        for name, count in (+missing).items():
            report["unexplained"].append((path, "missing", name, count))
        for name, count in (+extra).items():
            report["unexplained"].append((path, "extra", name, count))
    return report


def format_report(report):
    lines = [f"python files {report['files']}, imports read by ast {report['imports']}, "
             f"IMPORTS to modules agreeing {report['agree']}, naming no module of the tree (no edge on either side) "
             f"{report['outside_tree']}, file-to-file pairs {report['file_imports']}"]
    for rule, count in sorted(report["rules"].items()):
        lines.append(f"  {rule}: {count} ({RULES[rule]})")
    lines.append(f"  calls: {report['calls']}")
    for entry in report["unexplained"][:40]:
        lines.append(f"  unexplained {entry}")
    if report["module_tree_differences"]:
        lines.append(f"  module tree differences: {report['module_tree_differences'][:20]}")
    return "\n".join(lines)
