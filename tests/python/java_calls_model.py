"""The calls of a Java tree as javac attributes them, and the comparison of a graph's CALLS edges with them.

`java_oracle/CallLister.java` (compiled with the JDK at test time) compiles the given files together as far as
attribution and prints, for every method invocation and constructor call (`new`, `this(...)`, `super(...)`) in a
method or constructor body, the method or constructor javac selects: its file and the line of its first token when
one of the given files declares it, its owner and name otherwise.

A site is (caller file, caller line, call line). Precision counts the call lines of the graph's edges whose caller
javac lists, and the share whose target is the declaration javac selects at that site (an edge at a line where
javac sees no call of a given file's declaration is wrong). Recall counts the (caller, callee) pairs javac finds
among the given files, and the share the graph links. Every difference is counted under the rule that explains it.
"""

import collections
import pathlib
import subprocess

LISTER = pathlib.Path(__file__).resolve().parent / "java_oracle" / "CallLister.java"

EDGE_QUERY = ("MATCH (a:Function)-[r:CALLS]->(b:Function) RETURN a.file_path, a.line_number, b.file_path, "
              "b.line_number, b.name, r.call_lines")
FUNCTION_QUERY = "MATCH (f:Function) RETURN f.file_path, f.line_number, f.name"


def compile_lister(work_dir):
    run = subprocess.run(["javac", "-d", str(work_dir), str(LISTER)], capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    return work_dir


def javac_calls(classpath, root, paths, options=()):
    """{(caller file, caller line, call line): {"callees": {(file, line): (name, kind, form)}, "external": {name},
    "unresolved": n}}, files relative to `root`."""
    relative = [str(path.relative_to(root)) for path in paths]
    run = subprocess.run(["java", "-cp", str(classpath), "CallLister", *options], input="\n".join(relative),
                         cwd=root, capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    sites = collections.defaultdict(lambda: {"callees": {}, "external": set(), "unresolved": 0})
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] != "call":
            continue
        _, caller_file, caller_line, call_line, callee_file, callee_line, name, kind, form = fields
        site = sites[(caller_file, int(caller_line), int(call_line))]
        if kind == "unresolved":
            site["unresolved"] += 1
        elif not callee_file:
            site["external"].add(name.rsplit(".", 1)[-1])
        else:
            site["callees"][(callee_file, int(callee_line))] = (name, kind, form)
    return sites


def call_lines(text):
    if text is None:
        return []
    return [int(piece) for piece in str(text).replace(" ", "").split(",") if piece]


def simple(name):
    return name.rsplit(".", 1)[-1]


def compare(sites, edges, nodes):
    callers = {(file, line) for file, line, _ in sites}
    graph_nodes = {(file, line) for file, line, _ in nodes}
    node_names = collections.Counter(simple(name) for _, _, name in nodes)
    rules = collections.Counter()
    checked = confirmed = unchecked = 0
    linked = collections.defaultdict(set)
    for a_file, a_line, b_file, b_line, b_name, lines in edges:
        caller, callee = (a_file, a_line), (b_file, b_line)
        linked[caller].add(callee)
        if caller not in callers:
            unchecked += len(call_lines(lines))
            continue
        for line in call_lines(lines):
            checked += 1
            site = sites.get((a_file, a_line, line))
            if site is None:
                rules["wrong: no call javac attributes on the line"] += 1
                continue
            if callee in site["callees"]:
                confirmed += 1
                continue
            name = simple(b_name)
            same_name = [(kind, form) for n, kind, form in site["callees"].values() if n == name]
            if same_name:
                kind, form = same_name[0]
                rules[f"wrong: a same-named {kind} javac does not select ({form} call: another class, an "
                      "overload)"] += 1
            elif name in site["external"]:
                rules["wrong: a library method's call linked to a project method of its name"] += 1
            elif site["unresolved"]:
                rules["wrong: a call javac cannot attribute"] += 1
            else:
                rules["wrong: several calls on the line, none to this target"] += 1
    pairs = {}
    for (file, line, _), site in sites.items():
        for callee, (name, kind, form) in site["callees"].items():
            pairs.setdefault(((file, line), callee), (name, kind, form))
    found = 0
    for (caller, callee), (name, kind, form) in pairs.items():
        if callee in linked.get(caller, ()):
            found += 1
        elif caller not in graph_nodes:
            rules["missed: the caller is not in the graph (a method of a local or anonymous class)"] += 1
        elif callee not in graph_nodes:
            rules["missed: the callee is not in the graph"] += 1
        elif caller == callee:
            rules["missed: a method's call of itself"] += 1
        elif node_names[name] > 1:
            rules[f"missed: {form} call of a {kind} whose name has several declarations"] += 1
        else:
            rules[f"missed: {form} call of a {kind} whose name is declared once"] += 1
    return {
        "checked": checked, "confirmed": confirmed, "unchecked": unchecked, "pairs": len(pairs), "found": found,
        "precision": confirmed / checked if checked else 0.0, "recall": found / len(pairs) if pairs else 0.0,
        "rules": dict(rules.most_common()),
    }


def format_report(report):
    lines = [f"precision {report['precision']:.3f} ({report['confirmed']}/{report['checked']} call lines of "
             f"edges from methods javac lists; {report['unchecked']} from others), recall {report['recall']:.3f} "
             f"({report['found']}/{report['pairs']} caller-callee pairs)"]
    lines += [f"  {count:6d}  {rule}" for rule, count in report["rules"].items()]
    return "\n".join(lines)
