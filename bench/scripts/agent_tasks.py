#!/usr/bin/python3
"""The six tasks an agent gives a code-graph MCP server, on a large Rust, TypeScript and Go project that Debian or
npm ships, through the official MCP SDK client over stdio: callers of a central function, the impact of changing
it, dead code, the source of a function, the implementors of a trait or interface, and a 100,000-row answer.

Each answer is checked against grep and the source files themselves (never against another server), dead code
against the language's own checker where the machine has one (go/types; the TypeScript checker of the TypeScript
corpus), and reported
with its bytes (the text the agent reads, and the whole JSON-RPC result on the wire) and its warm latency (median
of --repeat calls after one warm-up call). Beside vantrel-mcp run the two code-graph MCP servers from npm named on
the command line, installed at benchmark time into a scratch folder outside the repository:

    npm install --prefix /tmp/agentbench @optave/codegraph @colbymchenry/codegraph

A server that is not installed, or does not start here, is reported as such and the rest go on. The projects are
copied into SCRATCH/projects first (the other servers write their index into the project folder):
tokio from /usr/share/cargo/registry (apt: librust-tokio-dev), zod's sources from the TypeScript corpus
(tests/corpus/typescript, `npm ci` there), and Go's go/... packages (apt: golang-src).

usage: agent_tasks.py [--build-dir build] [--scratch /tmp/agentbench] [--repeat 5] [--servers vantrel,optave,colby]
"""

import argparse
import glob
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

REPO = pathlib.Path(__file__).resolve().parents[2]
TYPESCRIPT = REPO / "tests" / "corpus" / "typescript" / "node_modules" / "typescript"
SDK = REPO / "tests" / "mcp" / "node_modules"
CLIENT = pathlib.Path(__file__).resolve().parent / "agent_tasks_client.mjs"
GO_USES = pathlib.Path(__file__).resolve().parent / "agent_tasks_go_uses.go"
TS_USES = pathlib.Path(__file__).resolve().parent / "agent_tasks_ts_uses.mjs"
QUIET = {"CODEGRAPH_TELEMETRY": "0", "DO_NOT_TRACK": "1"}

# Per project: where its sources are, the central function asked about, and the trait or interface with the
# pattern that finds its implementors in the source (a type named by the pattern's group 1).
PROJECTS = {
    "rust-tokio": {
        "sources": lambda: sorted(glob.glob("/usr/share/cargo/registry/tokio-1*"))[-1:],
        "suffixes": (".rs",),
        "function": "asyncify",
        "definition": r"\bfn\s+{name}\b",
        "enclosing": r"\bfn\s+(\w+)",
        "trait": "AsyncRead",
        "implementor": r"impl\b[^{;]*?\bAsyncRead\s+for\s+(?:[\w:]+::)?(\w+)",
    },
    "typescript-zod": {
        "sources": lambda: [str(p) for p in [REPO / "tests/corpus/typescript/node_modules/zod/src"] if p.is_dir()],
        "suffixes": (".ts",),
        "function": "addIssueToContext",
        "definition": r"\bfunction\s+{name}\b|\b(?:const|let)\s+{name}\s*=",
        "enclosing": r"\bfunction\s+(\w+)|^\s*(?:public\s+|private\s+|protected\s+|static\s+|async\s+)*(\w+)\s*"
                     r"(?:<[^>]*>)?\([^)]*\)\s*(?::[^{]*)?\{\s*$|\b(?:const|let)\s+(\w+)\s*=",
        "trait": "ZodType",
        # The name the tree's own tests import it by (import * as z from "zod/v4").
        "uses": ("typescript", "zod"),
        "implementor": r"\bclass\s+(\w+)(?:<[^{]*?>)?\s+extends\s+ZodType\b",
    },
    "go-go": {
        "sources": lambda: sorted(glob.glob("/usr/share/go-1*/src/go") + glob.glob("/usr/lib/go-1*/src/go"))[-1:],
        "suffixes": (".go",),
        "function": "isTypeParam",
        "definition": r"^func\s+(?:\([^)]*\)\s*)?{name}\b",
        "enclosing": r"^func\s+(?:\([^)]*\)\s*)?(\w+)",
        # go/types.Type is implemented by every type with its two methods; Underlying() is the telling one.
        "trait": "Type",
        "implementor": r"^func\s+\(\w+\s+\*?(\w+)\)\s+Underlying\(\)\s+Type\b",
        "implementor_dir": "types",
        # The import path of the indexed folder.
        "uses": ("go", "go"),
    },
}


class Project:
    def __init__(self, name, spec, root):
        self.name, self.spec, self.root = name, spec, root
        self.files, self.stripped = {}, {}
        for path in sorted(root.rglob("*")):
            if path.suffix in spec["suffixes"] and path.is_file() and ".codegraph" not in path.parts:
                self.files[str(path.relative_to(root))] = path.read_text(errors="replace").split("\n")

    def grep(self, pattern):
        """(file, line number) of each line grep -E finds."""
        run = subprocess.run(["grep", "-rnE", "--include=*" + self.spec["suffixes"][0], pattern, "."],
                             cwd=self.root, capture_output=True, text=True)
        hits = []
        for line in run.stdout.splitlines():
            file, number, _ = line.split(":", 2)
            file = file[2:]
            if file in self.files:
                hits.append((file, int(number)))
        return hits

    def call_sites(self, name):
        definition = re.compile(self.spec["definition"].format(name=re.escape(name)))
        sites = []
        for file, number in self.grep(r"\b%s\s*(\(|::<|<[^>]*>\()" % name):
            text = self.files[file][number - 1]
            if definition.search(text) or text.lstrip().startswith(("//", "*", "/*")):
                continue
            sites.append((file, number))
        return sites

    def enclosing(self, file, number):
        pattern = re.compile(self.spec["enclosing"])
        for at in range(number - 1, -1, -1):
            found = pattern.search(self.files[file][at])
            if found:
                return next(group for group in found.groups() if group)
        return None

    def impact(self, name, depth):
        """The files holding a call to `name` or, up to `depth` hops, to a function that calls it (by name)."""
        names, frontier, files = {name}, {name}, set()
        for _ in range(depth):
            following = set()
            for callee in frontier:
                for file, number in self.call_sites(callee):
                    files.add(file)
                    caller = self.enclosing(file, number)
                    if caller and caller not in names:
                        names.add(caller)
                        following.add(caller)
            frontier = following
        return files

    def definition_text(self, name):
        """The lines of the definition of `name`, from its head to the brace that closes it."""
        definition = re.compile(self.spec["definition"].format(name=re.escape(name)))
        for file, lines in self.files.items():
            for start, text in enumerate(lines):
                if not definition.search(text):
                    continue
                depth, opened = 0, False
                for end in range(start, len(lines)):
                    depth += lines[end].count("{") - lines[end].count("}")
                    opened = opened or "{" in lines[end]
                    if opened and depth <= 0:
                        return [line.strip() for line in lines[start:end + 1] if line.strip()]
        return []

    def implementors(self):
        pattern = re.compile(self.spec["implementor"], re.M | re.S)
        found = set()
        for file, lines in self.files.items():
            if "implementor_dir" in self.spec and not file.startswith(self.spec["implementor_dir"] + "/"):
                continue
            found.update((match.group(1), file) for match in pattern.finditer("\n".join(lines)))
        return found

    def code_lines(self, file):
        """The file's lines with comments and string literals blanked: a name there is no use of a function."""
        if file not in self.stripped:
            text = "\n".join(self.files[file])
            blank = lambda found: re.sub(r"[^\n]", " ", found.group(0))
            text = re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|`(?:\\.|[^`\\])*`', blank, text, flags=re.S)
            self.stripped[file] = text.split("\n")
        return self.stripped[file]

    def referenced(self, name):
        """Whether the code (comments and strings aside) uses the function `name` other than where it is defined:
        a call (`name(`, `.name(`, `name::<`), the end of a path (`use m::name`, `m::name` as a value), or the bare
        name as a value (`new(clone_waker, ...)`) in a file that binds no local of that name, outside the
        function's own body. A field (`.name` not
        called, `name: T`), a macro `name!` and a module path `name::x` are other things of the same name."""
        word = re.escape(name)
        uses = re.compile(r"\b%s\s*(?:\(|::<)|::\s*%s\b(?!\s*::)|[(,=\[]\s*%s\s*[,;)\]]" % (word, word, word))
        local = re.compile(r"\b(?:let|mut|ref|for|var|const)\s+(?:mut\s+)?%s\b|\|[^|]*\b%s\b[^|]*\||[(,]\s*%s\s*:"
                           % (word, word, word))
        definition = re.compile(r"\b(?:fn|func|function)\s+%s\b|%s" % (word, self.spec["definition"].format(name=word)))
        for file, number in self.grep(r"\b%s\b" % name):
            code = self.code_lines(file)[number - 1]
            # A call in the function's own body is recursion or a delegation to another type's method of the
            # same name (`fn set_nodelay(..) { self.io.set_nodelay(..) }`): neither makes the function used.
            if definition.search(code) or self.enclosing(file, number) == name:
                continue
            for found in uses.finditer(code):
                bare = found.group(0).startswith(("(", ",", "=", "["))
                if not (bare and any(local.search(line) for line in self.code_lines(file))):
                    return True
        return False

    def files_in(self, text):
        """The files the text names whole: importer/x.go is not named by internal/gccgoimporter/x.go."""
        return {file for file in self.files
                if file in text and re.search(r"(?<![\w./-])%s(?![\w/])" % re.escape(file), text)}


def prepare(name, spec, scratch):
    sources = spec["sources"]()
    if not sources:
        return None
    root = scratch / "projects" / name
    if not root.is_dir():
        shutil.copytree(sources[0], root, symlinks=False)
    return root


# --- the servers: how each is indexed, started and asked each task ---------------------------------------------

def cypher(query, params=None, response=None):
    arguments = {"query": query}
    if params:
        arguments["params"] = params
    if response:
        arguments["_response"] = response
    return {"name": "cypher_query", "arguments": arguments}


def vantrel_server(build_dir, scratch, project, root):
    graph = scratch / f"{project.name}.tsl"
    start = time.perf_counter()
    subprocess.run([str(build_dir / "bin" / "vantrel-cli"), "build", str(root), "-o", str(graph)], check=True,
                   capture_output=True)
    seconds = time.perf_counter() - start
    manifest = scratch / f"{project.name}_mcp.yaml"
    manifest.write_text(f"source_root: {root}\n")
    manifest.chmod(0o644)
    spec = project.spec
    name = {"name": spec["function"]}
    # What each function reaches through calls and types within three hops either way: far over 100,000 rows on
    # each project, so the agent pages it in four calls that each fit the client's line.
    pages = [cypher("MATCH (f:Function)-[:CALLS|USES_TYPE*1..3]-(x) RETURN f.qualified_name AS function, "
                    f"x.qualified_name AS reached SKIP {skip} LIMIT 25000", response={"mode": "full"})
             for skip in range(0, 100000, 25000)]
    if project.name == "typescript-zod":
        implementors = "MATCH (c)-[:EXTENDS|IMPLEMENTS]->(t {name: $name}) RETURN DISTINCT c.name, c.file_path FORMAT CSV"
    else:
        implementors = "MATCH (c)-[:IMPLEMENTS]->(t {name: $name}) RETURN DISTINCT c.name, c.file_path FORMAT CSV"
    # Callers one line per file, the file named once and its functions after it, as an agent asks for a list
    # it reads whole.
    by_file = ("WITH c.file_path AS file, collect(DISTINCT c.name) AS callers "
               "RETURN file, reduce(s = head(callers), n IN tail(callers) | s + ' ' + n) AS callers ORDER BY file "
               "FORMAT CSV")
    tasks = {
        "callers": [cypher("MATCH (c:Function)-[:CALLS]->(:Function {name: $name}) " + by_file, name)],
        "impact": [cypher("MATCH (c:Function)-[:CALLS*1..3]->(:Function {name: $name}) " + by_file, name)],
        "dead_code": [cypher("CALL dead_code() YIELD node RETURN node.name, node.file_path FORMAT CSV")],
        "source": [{"name": "read_code_source", "arguments": {"qualified_name": spec["function"]}}],
        "implementors": [cypher(implementors, {"name": spec["trait"]})],
        "rows_100000": pages,
    }
    if project.name == "go-go":
        # Go declares no implements relation, so the graph holds no IMPLEMENTS edge for its interfaces; an agent
        # who knows Go asks for the types that have every method of the interface. Reported beside the
        # IMPLEMENTS statement, judged the same way.
        tasks["implementors_by_methods"] = [cypher(
            "MATCH (i:Interface {name: $name})-[:HAS_METHOD]->(im) WITH i, collect(im.name) AS needed "
            "MATCH (s)-[:HAS_METHOD]->(m) WHERE m.name IN needed AND s <> i "
            "WITH needed, s, count(DISTINCT m.name) AS have WHERE have = size(needed) "
            "RETURN s.name, s.file_path FORMAT CSV", {"name": spec["trait"]})]
    return seconds, [str(build_dir / "bin" / "vantrel-mcp"), "--graph", str(graph)], root, tasks


def optave_server(prefix, project, root):
    cli = prefix / "node_modules" / "@optave" / "codegraph" / "dist" / "cli.js"
    if not cli.is_file():
        return None
    start = time.perf_counter()
    subprocess.run(["node", str(cli), "build", str(root)], check=True, capture_output=True, env={**os.environ, **QUIET})
    seconds = time.perf_counter() - start
    spec = project.spec
    tasks = {
        "callers": [{"name": "query", "arguments": {"name": spec["function"], "no_tests": False}}],
        "impact": [{"name": "fn_impact", "arguments": {"name": spec["function"], "depth": 3}}],
        "dead_code": [{"name": "node_roles", "arguments": {"role": "dead"}}],
        "source": [{"name": "context", "arguments": {"name": spec["function"], "depth": 0}}],
        "implementors": [{"name": "implementations", "arguments": {"name": spec["trait"]}}],
        "rows_100000": [{"name": "export_graph", "arguments": {"format": "json", "limit": 100000}}],
    }
    return seconds, ["node", str(cli), "mcp", "-d", str(root / ".codegraph" / "graph.db")], root, tasks


def colby_server(prefix, project, root):
    cli = prefix / "node_modules" / ".bin" / "codegraph"
    if not (prefix / "node_modules" / "@colbymchenry" / "codegraph").is_dir():
        return None
    start = time.perf_counter()
    subprocess.run([str(cli), "init", str(root)], check=True, capture_output=True, stdin=subprocess.DEVNULL,
                   env={**os.environ, **QUIET})
    seconds = time.perf_counter() - start
    spec = project.spec
    # It has no dead-code, implementor or bulk tool: those tasks go to its primary tool, as an agent would.
    tasks = {
        "callers": [{"name": "codegraph_callers", "arguments": {"symbol": spec["function"], "limit": 500}}],
        "impact": [{"name": "codegraph_impact", "arguments": {"symbol": spec["function"], "depth": 3}}],
        "dead_code": [{"name": "codegraph_explore", "arguments": {"query": "functions that are never called"}}],
        "source": [{"name": "codegraph_node", "arguments": {"symbol": spec["function"], "includeCode": True}}],
        "implementors": [{"name": "codegraph_explore", "arguments": {"query": f"implementations of {spec['trait']}"}}],
        "rows_100000": [{"name": "codegraph_files", "arguments": {"format": "flat"}}],
    }
    return seconds, [str(cli), "serve", "--mcp"], root, tasks


def run_client(command, cwd, tasks, repeat, env):
    plan = {"command": command[0], "args": command[1:], "cwd": str(cwd), "env": env, "sdk": str(SDK),
            "repeat": repeat, "tasks": [{"task": task, "calls": calls} for task, calls in tasks.items()]}
    run = subprocess.run(["node", str(CLIENT)], input=json.dumps(plan), capture_output=True, text=True, timeout=3600)
    if run.returncode != 0:
        raise RuntimeError(run.stderr.strip().splitlines()[-1] if run.stderr.strip() else "client failed")
    return {answer["task"]: answer for answer in json.loads(run.stdout)}


# --- judging ------------------------------------------------------------------------------------------------

def judge(project, oracle, task, answer):
    """(right, note) for one answer, by grep and the source."""
    if answer["error"]:
        return False, "error: " + answer["error"][:120]
    text = answer["text"]
    if task == "callers":
        shown = project.files_in(text) - {oracle["definition_file"]}
        expected = oracle["caller_files"] - {oracle["definition_file"]}
        missed, extra = expected - shown, shown - oracle["caller_files"]
        return not missed and not extra, f"{len(expected)} files by grep, missed {len(missed)}, extra {len(extra)}"
    if task == "impact":
        shown = project.files_in(text)
        missed = oracle["caller_files"] - shown - {oracle["definition_file"]}
        extra = shown - oracle["impact_files"] - {oracle["definition_file"]}
        return not missed and not extra, (f"{len(oracle['impact_files'])} files by grep (3 hops), missed "
                                          f"{len(missed)} direct, {len(extra)} outside the grep closure")
    if task == "dead_code":
        # Only names the project defines once: the verdict on the name is then the verdict on that very function.
        # Paths aside: the folders and stems of types/api.go are not names of functions.
        code = re.sub(r"[\w.$-]*(?:/[\w.$-]*)+|[\w.$-]+\.(?:rs|ts|go)\b", " ", text)
        words = {word for word in re.findall(r"[A-Za-z_$][\w$]*", code) if word in oracle["used"]}
        sample = sorted(words)[:60]
        used = [name for name in sample
                if (project.referenced(name) if oracle["used"][name] is None else oracle["used"][name])]
        if not sample:
            return False, "names no function of the project"
        return len(used) <= len(sample) // 10, (f"{len(used)} of {len(sample)} named functions are used "
                                                f"({oracle['used_by']}): {' '.join(used[:6])}")
    if task == "source":
        # A line may come with a number or a margin before it: it counts where it stands whole in the answer.
        missing = [line for line in oracle["source"] if line not in text]
        return bool(oracle["source"]) and not missing, f"{len(oracle['source'])} lines, {len(missing)} missing"
    if task in ("implementors", "implementors_by_methods"):
        # A type counts where one line of the answer names it and the file that defines it: a type of the same
        # name elsewhere is another type.
        named = [set(re.findall(r"[A-Za-z_$][\w$]*", line)) for line in text.split("\n")]
        shown = {(kind, file) for kind, file in oracle["implementors"]
                 if any(kind in words and file in line for words, line in zip(named, text.split("\n")))}
        missed = {kind for kind, _ in oracle["implementors"] - shown}
        return not missed, f"{len(oracle['implementors'])} by grep, missed {len(missed)} {sorted(missed)[:4]}"
    if task == "rows_100000":
        # Rows come as structured content where the server gives it, else as lines of text.
        rows = answer["rows"] or text.count("\n")
        return answer["alive"] and oracle["rows"] <= rows, f"{rows} rows or lines delivered, session alive {answer['alive']}"
    raise ValueError(task)


def oracle_of(project):
    spec = project.spec
    sites = project.call_sites(spec["function"])
    definition = re.compile(spec["definition"].format(name=re.escape(spec["function"])))
    definition_file = next((file for file, lines in project.files.items() if any(definition.search(l) for l in lines)),
                           None)
    used, used_by = uses_of(project)
    return {"caller_files": {file for file, _ in sites}, "definition_file": definition_file,
            "impact_files": project.impact(spec["function"], 3), "source": project.definition_text(spec["function"]),
            "implementors": project.implementors(), "used": used, "used_by": used_by, "rows": 100000}


def uses_of(project):
    """Whether each function whose name the project defines once is used, by the language's own checker where one
    is on the machine (go/types, the TypeScript checker), else (Rust, and files the checker does not read) by grep
    over the code with comments and strings blanked and fields told apart."""
    spec = project.spec
    language = spec.get("uses", (None,))[0]
    if language == "go" and shutil.which("go"):
        run = subprocess.run(["go", "run", str(GO_USES), str(project.root), spec["uses"][1]], capture_output=True,
                             text=True, check=True, cwd="/tmp", env={**os.environ, "GO111MODULE": "off"})
        functions, by = json.loads(run.stdout), "go/types"
    elif language == "typescript" and TYPESCRIPT.is_dir():
        run = subprocess.run(["node", str(TS_USES), str(TYPESCRIPT), str(project.root), spec["uses"][1]],
                             capture_output=True, text=True, check=True)
        functions, by = json.loads(run.stdout), "the TypeScript checker"
    else:
        pattern = re.compile(spec["enclosing"])
        functions = [{"name": next(group for group in found.groups() if group), "used": None}
                     for lines in project.files.values() for line in lines for found in [pattern.search(line)] if found]
        by = "grep over code"
    count = {}
    for function in functions:
        count[function["name"]] = count.get(function["name"], 0) + 1
    once = {function["name"]: function["used"] for function in functions if count[function["name"]] == 1}
    # None: no verdict yet; the judge asks grep for the names it samples.
    return once, by


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--scratch", default="/tmp/agentbench")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--servers", default="vantrel,optave,colby")
    parser.add_argument("--projects", default=",".join(PROJECTS))
    args = parser.parse_args()
    build_dir = pathlib.Path(args.build_dir).resolve()
    scratch = pathlib.Path(args.scratch)
    scratch.mkdir(parents=True, exist_ok=True)
    if scratch.resolve().is_relative_to(REPO):
        raise SystemExit("the scratch folder must lie outside the repository")
    env = dict(QUIET, CODEGRAPH_MCP_TOOLS="explore,node,search,callers,callees,impact,files,status")
    report = []
    for name in args.projects.split(","):
        root = prepare(name, PROJECTS[name], scratch)
        if root is None:
            print(f"{name}: its sources are not on this machine (see the docstring for the package)")
            continue
        project = Project(name, PROJECTS[name], root)
        oracle = oracle_of(project)
        lines = sum(len(lines) for lines in project.files.values())
        print(f"\n{name}: {len(project.files)} files, {lines} lines; callers of {PROJECTS[name]['function']} in "
              f"{len(oracle['caller_files'])} files by grep, {len(oracle['implementors'])} implementors of "
              f"{PROJECTS[name]['trait']}")
        for server in args.servers.split(","):
            try:
                if server == "vantrel":
                    made = vantrel_server(build_dir, scratch, project, root)
                elif server == "optave":
                    made = optave_server(scratch, project, root)
                else:
                    made = colby_server(scratch, project, root)
                if made is None:
                    print(f"  {server}: not installed under {scratch}")
                    continue
                seconds, command, cwd, tasks = made
                answers = run_client(command, cwd, tasks, args.repeat, env)
            except (subprocess.CalledProcessError, RuntimeError, subprocess.TimeoutExpired) as failure:
                print(f"  {server}: did not run here: {failure}")
                continue
            print(f"  {server}: index {seconds:.1f} s")
            for task, answer in answers.items():
                right, note = judge(project, oracle, task, answer)
                report.append({"project": name, "server": server, "task": task, "right": bool(right),
                               "text_bytes": answer["text_bytes"], "wire_bytes": answer["wire_bytes"],
                               "warm_ms": answer["warm_ms"], "note": note})
                print(f"    {task:23} {'right' if right else 'WRONG':5} {answer['text_bytes']:>9} B text "
                      f"{answer['wire_bytes']:>9} B wire {answer['warm_ms']:9.1f} ms  {note}")
    (scratch / "agent_tasks.json").write_text(json.dumps(report, indent=1))
    print(f"\nper-task figures: {scratch / 'agent_tasks.json'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
