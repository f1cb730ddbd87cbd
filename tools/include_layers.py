#!/usr/bin/env python3
"""The include layers of the source tree.

Every folder of our own code sits in one layer. A quoted `#include` may point at a header of the same layer or of a
lower one, never of a higher one; inside a layer no two folders may reach each other through includes (a folder
cycle). Some layers may reach only a named set of folders below them: the front ends see the engine through its
narrow interface and the public value and error types, never its storage or container internals, and the builder
reaches the container's folder only through its forward header and its reads. Some layers may not reach one
folder below them: the query operators and the procedures they call run a plan, so they include nothing of the
planner that made it. The code outside the engine (the builder and the front ends), the exploration report and
the query operators, expressions and functions reach the graph container through its member functions and the
engine's functions that take it, never through its public records. No header outside the container's own folder includes the container's definition
unless it holds a container while a build fills it: the others pass the container as its forward header declares
it, and the units that call its members include the definition. The Cypher layer includes no header of a
storage variant and tests no storage kind: it calls the storage's operations and asks what the storage offers;
it reads typed columns through the storage's column reads, never the column store's layout. Nor does its
include closure reach the storage variants' code (the backend's variant, the slot writes, the column store, the
disk and mapped files) but through named headers, a list that may only shrink. Tests and benchmarks set graphs up
through the container's interface: only the container's own tests and a listed few, which can only shrink,
open its records through its builder.

Run from the repository root (or pass it) to print every breach; the exit status is 1 when there is one.
"""

from __future__ import annotations

import dataclasses
import os
import re
import sys
from collections import defaultdict


@dataclasses.dataclass(frozen=True)
class Layer:
    name: str
    # Folder prefixes (repository-relative, '/'-separated) that belong to this layer; a folder belongs to the
    # layer of its longest matching prefix.
    folders: tuple[str, ...]
    # When set, includes from this layer may reach only these folder prefixes or files (besides its own layer).
    reaches: tuple[str, ...] | None = None
    # Folder prefixes of lower layers that this layer may not include, although it sits above them: code that
    # runs beside the layer rather than under it.
    refuses: tuple[str, ...] = ()
    # What the layer holds, as the README's layer list shows it.
    summary: str = ""


# The project's hash tables, which every folder may include; they depend on nothing of ours.
HASH_TABLES: tuple[str, ...] = ("hashing/src",)

# Taking JSON trees apart without the library's allocating destructor: for the engine's codecs and both servers.
JSON_RELEASE: tuple[str, ...] = ("json-release/src",)

# Directory listings that allocate nothing inside functions that may not throw: for every folder that lists one.
DIR_LISTING: tuple[str, ...] = ("dir-listing/src",)

# What a front end may include of the layers below it: the hash tables, the engine's narrow interface, the public
# values, errors, codecs and texts, and the code-graph builder; never storage, container or Cypher internals.
ENGINE_INTERFACE: tuple[str, ...] = HASH_TABLES + JSON_RELEASE + DIR_LISTING + (
    "engine/src/text", "engine/src/error", "engine/src/codec", "engine/src/datatypes", "engine/src/param",
    "engine/src/graph/engine", "engine/src/graph/recipes", "ingest/src",
)

# What the builder may include of the graph container's own folder: the forward header and the reads and writes
# kept for callers outside the container (the revision tables register the names they stamp, the vaults carry
# embedding stores over from a previous build). Everything else it needs of the container it reaches through the
# engine's interface (`engine/src/graph/engine`).
CONTAINER_INTERFACE: tuple[str, ...] = (
    "engine/src/graph/dir_graph/dir_graph_fwd.hpp", "engine/src/graph/dir_graph/graph_reads.hpp",
    "engine/src/graph/dir_graph/element_writes.hpp", "engine/src/graph/dir_graph/retrieval_parts.hpp",
)

# The release version the package, the command line and the MCP servers report; depends on nothing.
RELEASE_VERSION: tuple[str, ...] = ("version/src",)

# The settings every git child runs with: shared by ingest and the method server, and depending on nothing.
GIT_GUARD: tuple[str, ...] = ("git-guard/src",)

METHOD_SERVER: tuple[str, ...] = ("method-server/src",) + GIT_GUARD + HASH_TABLES + JSON_RELEASE + DIR_LISTING

# What the builder (parsers, documents, vaults, the code-graph build, revisions, clones) may include of the layers
# below it: what a front end may, the git settings, the container's interface headers and the worker teams, and
# besides these only the value types and shared rules the engine's interface hands out or a build reads as the
# engine does: the embedding stores a rebuilt vault carries over, the ontology document a vault declares, the
# library version a cached build is stamped with, the blueprint's text forms of typed values, and the private
# work directory a revision is exported into. Loads, saves, batches, merges and declarations go through the
# engine's interface.
INGEST: tuple[str, ...] = ENGINE_INTERFACE + GIT_GUARD + CONTAINER_INTERFACE + ("engine/src/graph/parallel",) + (
    "engine/src/graph/embeddings/embedding_stores.hpp", "engine/src/graph/ontology/ontology_store.hpp",
    "engine/src/graph/schema/graph_config.hpp", "engine/src/graph/schema/blueprint_typing.hpp",
    "engine/src/graph/storage/mapped/private_work_dir.hpp",
)

# What the front ends may include of the graph MCP server: its options record and its serve entry.
GRAPH_MCP_SERVER_ENTRY: tuple[str, ...] = ("graph-mcp-server/src/server_cli.hpp", "graph-mcp-server/src/server_run.hpp")

# The planner turns a checked statement into a plan before the statement runs. The operators and the procedures
# they call run the plan's steps and call nothing of the planner: what both need (the valid-time guards built
# from the graph's declarations) sits in a layer below them.
PLANNER: tuple[str, ...] = ("engine/src/graph/languages/cypher/planner",)

# Lowest first. The README's layer list is written from this one (`--readme`), and a test holds them equal.
LAYERS: tuple[Layer, ...] = (
    Layer("hash tables", HASH_TABLES, reaches=(),
          summary="the hash tables every folder uses, whole after a refused allocation (depends on nothing of ours)"),
    Layer("release version", RELEASE_VERSION, reaches=(),
          summary="the release version of the package, the command line and the MCP servers (depends on nothing)"),
    Layer("git guard", GIT_GUARD, reaches=(),
          summary="the settings every git child runs with (depends on nothing)"),
    Layer("JSON release", JSON_RELEASE, reaches=(),
          summary="JSON trees taken apart leaves first, so that a refused allocation unwinding through one is no abort (depends on nothing of ours)"),
    Layer("directory listing", DIR_LISTING, reaches=(),
          summary="directory listings through opendir/readdir, so that a refused allocation while listing is no abort (depends on nothing)"),
    Layer("text", ("engine/src/text",),
          summary="text helpers"),
    Layer("error", ("engine/src/error",),
          summary="error values"),
    Layer("codec", ("engine/src/codec",),
          summary="the binary, JSON and CSV codecs"),
    Layer("values", ("engine/src/datatypes",),
          summary="values"),
    Layer("parameters", ("engine/src/param",),
          summary="query parameters"),
    Layer("parallel", ("engine/src/graph/parallel",),
          summary="worker pools, worker teams and the CPU count"),
    Layer("storage", ("engine/src/graph/storage",),
          summary="names, columns, maps, disk"),
    Layer("container", (
        "engine/src/graph/schema",
        "engine/src/graph/ontology",
        "engine/src/graph/tables",
        "engine/src/graph/features",
        "engine/src/graph/algorithms",
        "engine/src/graph/embeddings",
        "engine/src/graph/dir_graph",
        "engine/src/graph/cdc",
    ), summary="schema, ontology, tables, features, algorithms, embeddings, the graph and its change log"),
    Layer("batches and files", ("engine/src/graph/mutation", "engine/src/graph/io"),
          summary="write batches and saved files, neither including the other"),
    Layer("cypher text", ("engine/src/graph/languages/cypher",),
          summary="the Cypher tokenizer and text helpers"),
    Layer("cypher parser", ("engine/src/graph/languages/cypher/parser",),
          summary="the syntax records"),
    Layer("cypher checks", ("engine/src/graph/languages/cypher/semantic",),
          summary="the bound statement (scopes, parameters, schema names) and the scope, schema and type checks "
                  "of a parsed statement; the parse cache keeps it with the parse"),
    Layer("cypher valid-time guards", ("engine/src/graph/languages/cypher/valid_time_guards",),
          summary="the valid-time guards: what a statement can reach, the guards of the graph's declarations it "
                  "can meet and of the whole graph, built when a statement is planned and by the operators that "
                  "read the valid slice"),
    Layer("cypher plan", ("engine/src/graph/languages/cypher/plan",),
          summary="the plan: the steps the operators run, syntax clauses kept and fused steps"),
    Layer("cypher planner", ("engine/src/graph/languages/cypher/planner",),
          summary="the planner"),
    Layer("cypher operators", (
        "engine/src/graph/languages/cypher/executor",
        "engine/src/graph/languages/cypher/pattern",
    ), refuses=PLANNER,
        summary="the operators, one per file by family (match, rows, RETURN and WITH, fused steps, nested plans, "
                "LOAD CSV, the write clauses, the schema statements, the result table), the expressions and "
                "patterns they evaluate"),
    Layer("cypher procedures", ("engine/src/graph/languages/cypher/procedures",), refuses=PLANNER,
          summary="the CALL procedures"),
    # The operators that run or list the procedures sit above them, beside the other operators' folders.
    Layer("cypher procedure operators", (
        "engine/src/graph/languages/cypher/executor/operators/procedure",
        "engine/src/graph/languages/cypher/executor/operators/show",
    ), refuses=PLANNER,
        summary="the operators over the CALL procedures: a procedure CALL, its streamed run, its run on the valid "
                "slice, a write procedure's CALL inside a writing statement, SHOW"),
    Layer("cypher statements", ("engine/src/graph/languages/cypher/statement",),
          summary="the statement drivers: the entry, the pipeline that runs a plan's steps and hands each to its "
                  "operator, EXPLAIN, the output forms"),
    Layer("cypher writes", ("engine/src/graph/languages/cypher/write",),
          summary="the write-statement driver: a writing statement's clauses in order, its LOAD CSV batches, its "
                  "undo and the violation it fails with"),
    Layer("exploration", ("engine/src/graph/explore",),
          summary="the exploration report"),
    Layer("description", ("engine/src/graph/description",),
          summary="the graph description for agents: census, property statistics, type tags, connections"),
    Layer("engine", ("engine/src/graph/engine",),
          summary="the engine object (parse and plan caches, query pool) and its narrow interface"),
    # Skill and recipe records a graph carries, and the recipe catalogue, stored and read through the engine.
    Layer("recipes", ("engine/src/graph/recipes",),
          summary="skill and recipe records a graph carries, and the recipe catalogue"),
    Layer("child processes", ("ingest/src/process",), reaches=INGEST,
          summary="child processes of the builder"),
    Layer("source parsers", ("ingest/src/parsers",), reaches=INGEST,
          summary="the source parsers"),
    # The builder's own text and walk helpers sit below the documents, which the builder calls in turn.
    Layer("builder support", ("ingest/src/builder/shared",), reaches=INGEST,
          summary="the builder's text and walk helpers"),
    Layer("documents", ("ingest/src/docs",), reaches=INGEST,
          summary="the documents"),
    Layer("vaults", ("ingest/src/vault",), reaches=INGEST,
          summary="markdown note vaults: note parsing, links, configuration and the vault graph build"),
    Layer("code-graph builder", ("ingest/src/manifest", "ingest/src/builder"), reaches=INGEST,
          summary="the code-graph builder and the manifests it reads"),
    Layer("revision builds", ("ingest/src/rev",), reaches=INGEST,
          summary="builds of a revision"),
    Layer("repository clones", ("ingest/src/repo_clone",), reaches=INGEST,
          summary="clones of remote repositories"),
    # The MCP method server depends on nothing of the engine, only on the lowest layers above.
    Layer("method-server support", ("method-server/src/server/support",), reaches=METHOD_SERVER,
          summary="the MCP method server's helpers (the method server depends on none of the engine's layers, only on the lowest ones)"),
    Layer("method-server records", (
        "method-server/src/server/env",
        "method-server/src/server/watch",
        "method-server/src/server/args",
        "method-server/src/server/protocol",
    ), reaches=METHOD_SERVER, summary="the method server's records: environment, watches, arguments, protocol"),
    Layer("method-server sources", (
        "method-server/src/server/sources",
        "method-server/src/server/workspace",
        "method-server/src/server/compact",
    ), reaches=METHOD_SERVER, summary="the method server's sources, workspaces and compact answers"),
    Layer("method-server GitHub", ("method-server/src/server/github",), reaches=METHOD_SERVER,
          summary="the method server's GitHub client and the bodies of its GitHub tools"),
    Layer("method-server manifest", ("method-server/src/server/manifest",), reaches=METHOD_SERVER,
          summary="the method server's manifest"),
    Layer("method-server skills", ("method-server/src/server/skills",), reaches=METHOD_SERVER,
          summary="the method server's skills"),
    Layer("method-server core", ("method-server/src/server/core",), reaches=METHOD_SERVER,
          summary="the method server's dispatch"),
    Layer("method-server transport", ("method-server/src/server/stdio",), reaches=METHOD_SERVER,
          summary="the method server's stdio transport"),
    # The graph MCP server stands on the method server and reaches the engine through its narrow interface.
    Layer("graph MCP server HTTP", ("graph-mcp-server/src/http",), reaches=ENGINE_INTERFACE + METHOD_SERVER,
          summary="the graph MCP server's HTTP transport"),
    Layer("graph MCP server tools", ("graph-mcp-server/src/tools",),
          reaches=ENGINE_INTERFACE + METHOD_SERVER + ("graph-mcp-server/src/http",),
          summary="the graph MCP server's tools"),
    Layer("graph MCP server", ("graph-mcp-server/src",),
          reaches=ENGINE_INTERFACE + METHOD_SERVER + RELEASE_VERSION
          + ("graph-mcp-server/src/tools", "graph-mcp-server/src/http"),
          summary="the graph MCP server, on the method server and the engine's narrow interface"),
    Layer("command line", ("cli/src",), reaches=ENGINE_INTERFACE + GRAPH_MCP_SERVER_ENTRY + RELEASE_VERSION,
          summary="the command line"),
    Layer("python module", ("pymodule/src",), reaches=ENGINE_INTERFACE + ("cli/src/cli_entry.hpp",) + RELEASE_VERSION,
          summary="the Python module (calls the command line only through its public entry)"),
)

# Each component's include root; a quoted include is looked up next to the including file first, then in the
# including file's own component, then in the others in this order.
INCLUDE_ROOTS: tuple[str, ...] = (
    "hashing/src", "version/src", "git-guard/src", "json-release/src", "dir-listing/src", "engine/src", "ingest/src", "method-server/src", "graph-mcp-server/src", "cli/src", "pymodule/src",
)
# Folders outside the layers whose includes must still name headers that exist (a header moved without its
# includers would otherwise show up only as a compile error of a target that is not always built).
NAMED_ONLY_ROOTS: tuple[str, ...] = (
    "hashing/tests", "git-guard/tests", "json-release/tests", "dir-listing/tests", "engine/tests", "ingest/tests", "method-server/tests", "graph-mcp-server/tests", "cli/tests", "bench",
    "engine/tools", "ingest/tools", "tools",
)

@dataclasses.dataclass(frozen=True)
class ContainerRule:
    """Who may see the graph container's definition and its public records."""
    # The header defining the container; its public records, and each record's fields, are read from it and
    # from the record headers it includes (a field is a member line ending in its kind: owned, shared, cache or
    # plain).
    header: str
    # Folder prefixes whose code reaches the container only through its interface: the container's member
    # functions and the engine's functions that take it, never its records.
    outside: tuple[str, ...]
    # Headers of those folders that may include the definition: they hold a container by value while a build
    # fills it. Other headers pass the container as `dir_graph_fwd.hpp` declares it.
    builders: tuple[str, ...] = ()
    # Roots whose headers are held to the same, below the Cypher layer as above it: only the headers of the
    # container's own folder and the builders include the definition, so that a unit compiles it only when it
    # calls the container's members.
    header_roots: tuple[str, ...] = ()
    # Folder prefixes whose units do not include the definition either: they call the free functions of the
    # engine's interface over the container that the forward header declares. Their headers are held by the
    # header rule above; the builders' users reach the definition only through the builders.
    interface_only: tuple[str, ...] = ()
    # Headers (repository-relative) that the definition's include closure must not reach: the parts the
    # container holds on the heap, so that naming the container does not compile them.
    undefined_parts: tuple[str, ...] = ()


# Inside the engine, the whole Cypher layer: the query operators, expressions and functions read the graph
# through its inline accessors (they run per row); the planner, the checks, the pattern matching, the
# procedures, the schema statements, the statement drivers and the write clauses through its accessors and its
# named writes.
CYPHER = "engine/src/graph/languages/cypher"
CONTAINER = ContainerRule(
    header="engine/src/graph/dir_graph/dir_graph.hpp",
    outside=("engine/src/graph/explore", "ingest/src", "cli/src", "graph-mcp-server/src", "pymodule/src",
             CYPHER),
    # None: the builder's load context holds its graph through the shared handle, so no header outside the
    # engine holds a container by value.
    builders=(),
    header_roots=INCLUDE_ROOTS,
    # Every product folder outside the engine.
    interface_only=("ingest/src", "ingest/tools", "cli/src", "graph-mcp-server/src", "method-server/src",
                    "pymodule/src", "tools"),
    # The storage backend and the type index: the operators reach both through the container's inline reads,
    # and include the part's header where they use what the read returns.
    undefined_parts=("engine/src/graph/storage/backend.hpp", "engine/src/graph/storage/disk/type_index.hpp"),
)


@dataclasses.dataclass(frozen=True)
class Facade:
    """Headers through which the front ends reach the engine, and the engine's internals they keep out of their
    include closure, so that an edit of an internal header rebuilds no front end."""
    # Folder prefixes (repository-relative) whose headers are the interface.
    folders: tuple[str, ...]
    # Folder prefixes and files of the internals.
    internals: tuple[str, ...]
    # Headers among the internals that the interface hands out whole: small records and texts its callers read,
    # each including nothing of the internals but other such headers.
    vocabulary: tuple[str, ...] = ()
    # Headers of the interface's folders that still bring internals; no other may start to.
    excepted: tuple[str, ...] = ()
    roots: tuple[str, ...] = ()
    # Whether the folders' units are held to it too, not only their headers.
    units: bool = False
    advice: str = ("the engine's interface names the engine's internals without including them: declare them, or "
                   "move what callers read into a small header of its own")


# The engine object's header and the headers beside it that front ends include with it. A front end reads a
# statement's options, result and inspection, and the texts of the refusals it words its own way; everything else
# of the Cypher layer, the storage, the temporal features and the algorithms stays behind the engine's units.
# Still excepted, and the list may only shrink: the batch writes a build makes (the write batches' records hold
# storage columns).
FACADE = Facade(
    folders=("engine/src/graph/engine", "engine/src/graph/recipes"),
    internals=(CYPHER, "engine/src/graph/storage", "engine/src/graph/features", "engine/src/graph/algorithms",
               "engine/src/graph/dir_graph/dir_graph.hpp"),
    vocabulary=(
        "engine/src/graph/languages/cypher/statement/execute_options.hpp",
        "engine/src/graph/languages/cypher/statement/query_defaults.hpp",
        "engine/src/graph/languages/cypher/executor/operators/result/cypher_result.hpp",
        "engine/src/graph/languages/cypher/executor/budget_defaults.hpp",
        "engine/src/graph/languages/cypher/executor/load_csv_access.hpp",
        "engine/src/graph/languages/cypher/executor/mutation_stats.hpp",
        "engine/src/graph/languages/cypher/executor/retrieval_diagnostics.hpp",
        "engine/src/graph/languages/cypher/pattern/temporal_diagnostics.hpp",
        "engine/src/graph/languages/cypher/parser/query_inspection.hpp",
        "engine/src/graph/languages/cypher/parser/query_output_format.hpp",
        "engine/src/graph/languages/cypher/procedures/ontology_document.hpp",
        "engine/src/graph/algorithms/procedure_timeout.hpp",
        # The allocator of arrays filled whole after they grow, which the saved sections' buffers use too.
        "engine/src/graph/storage/mapped/filled_array.hpp",
    ),
    excepted=("engine/src/graph/engine/batch_writes.hpp",),
    roots=INCLUDE_ROOTS,
)


# The front ends' tests run statements through the engine's interface or through the shared test helpers, whose
# bodies are compiled once in the test-support library, so that an edit of the Cypher layer's executor, planner or
# statement drivers rebuilds none of them. Still excepted, and the list may only shrink: the tests that read a
# statement's internal cache or executor texts directly.
FRONT_END_TESTS = Facade(
    folders=("cli/tests", "ingest/tests", "graph-mcp-server/tests", "method-server/tests", "pymodule/tests"),
    internals=(CYPHER,),
    vocabulary=FACADE.vocabulary,
    excepted=("cli/tests/query_errors_test.cpp", "graph-mcp-server/tests/value_codecs_test.cpp"),
    roots=INCLUDE_ROOTS + ("engine/tests", "cli/tests", "ingest/tests", "graph-mcp-server/tests",
                           "method-server/tests", "pymodule/tests"),
    units=True,
    advice="a front end's test reaches the Cypher layer through the engine's interface or the helpers of "
           "engine/tests/support, whose bodies live in the test-support library",
)


@dataclasses.dataclass(frozen=True)
class PrivateHeader:
    """A header that only some folders of its own layer or above may include."""
    header: str  # repository-relative
    # Folder prefixes and files that may include it.
    users: tuple[str, ...]
    # What the refusal tells an includer to do instead.
    advice: str


# The container's records are opened whole only to the code that assembles a container: its own folder and the
# loader that fills one from a saved file's metadata.
# A statement's text is cut into tokens once, by its parse: the checks, the planner and everything above read
# what the statement names (its parameters, its calls as written) from the parsed statement.
PRIVATE_HEADERS: tuple[PrivateHeader, ...] = (
    PrivateHeader("engine/src/graph/dir_graph/dir_graph_builder.hpp",
                  ("engine/src/graph/dir_graph", "engine/src/graph/io/metadata/apply_file_metadata.cpp",
                   "engine/src/graph/io/metadata/provenance_scrub.cpp"),
                  "the container's records are reached through its reads and writes (dir_graph.hpp)"),
    PrivateHeader("engine/src/graph/languages/cypher/tokenizer.hpp",
                  ("engine/src/graph/languages/cypher/parser", "engine/src/graph/languages/cypher/tokenizer.cpp"),
                  "a statement is tokenized once, by its parse; read what it names from the parsed statement"),
)


@dataclasses.dataclass(frozen=True)
class RecordOpener:
    """A type that opens a container's records past its interface, and the test and benchmark files allowed it."""
    name: str
    header: str  # repository-relative
    # Folder prefixes whose files are held to it.
    folders: tuple[str, ...]
    # Folder prefixes whose files may use it: the tests of the code that assembles a container.
    owners: tuple[str, ...]
    # Other files of those folders that still use it; no other may start to, and a listed file that no longer
    # uses it is a breach, so the list can only shrink.
    users: tuple[str, ...]
    advice: str


# Tests and benchmarks set up a graph through the container's public reads and writes (and the fixture builders
# of engine/tests/support), so that a test keeps working, and keeps catching what it caught, when the records
# move behind the interface. The container's own tests check the records' invariants and keep the builder; the
# loader that fills a container from a file's metadata is checked through the reads the loaded graph offers.
# The files below still reach a record for which the container has no public road; none may be added.
TEST_RECORD_OPENER = RecordOpener(
    name="DirGraphBuilder",
    header="engine/src/graph/dir_graph/dir_graph_builder.hpp",
    folders=("engine/tests", "ingest/tests", "cli/tests", "graph-mcp-server/tests", "method-server/tests",
             "pymodule/tests", "bench"),
    owners=("engine/tests/graph/dir_graph",),
    users=(
        # The switch that refuses unknown types in algorithm calls: nothing turns it on.
        "engine/tests/graph/algorithms/algorithm_procedures_test.cpp",
        # Pending ontology changes on a graph without relationship rules: a write lists changes only while
        # rules are declared, and declaring rules away drops the lists, so no road reaches that state.
        "engine/tests/graph/mutation/batch_entry_guard_test.cpp",
    ),
    advice="set the graph up through the container's reads and writes or the fixtures of engine/tests/support",
)


def record_opener_breaches(repo: str, rule: RecordOpener = TEST_RECORD_OPENER) -> list[str]:
    """Every file of the rule's folders that includes or names the opener without being allowed it, and every
    listed user that no longer does, one line each; nothing to check in a tree without the opener."""
    if not os.path.isfile(os.path.join(repo, rule.header)):
        return []
    name = re.compile(r"\b" + re.escape(rule.name) + r"\b")
    problems = []
    using = set()
    for source in source_files(repo, rule.folders):
        with open(os.path.join(repo, source), encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        lines = text.splitlines()
        code_lines = code_only(text).splitlines()
        found = []
        for number, line in enumerate(lines, start=1):
            included = INCLUDE_LINE.match(line)
            if included and rule.header.endswith("/" + included.group(1).lstrip("./")):
                found.append(f"{source}:{number}: includes {rule.header}")
            elif number <= len(code_lines) and name.search(code_lines[number - 1]):
                found.append(f"{source}:{number}: names {rule.name}")
        if not found:
            continue
        using.add(source)
        if within(source, rule.owners) or source in rule.users:
            continue
        problems += [f"{where} ({rule.advice})" for where in found]
    problems += [f"{user}: listed as a user of {rule.name} but no longer uses it (take it off the list)"
                 for user in rule.users if user not in using]
    return problems


@dataclasses.dataclass(frozen=True)
class HeldElsewhere:
    """Code that the folders of a layer may not hold, because another layer owns it."""
    folders: tuple[str, ...]  # folder prefixes (repository-relative)
    # What the code is found by, matched on each line with its `//` comment cut off.
    pattern: str
    advice: str
    # Folder prefixes within those folders that the rule does not read (the owner, or a layer held by a rule
    # of its own).
    left_out: tuple[str, ...] = ()
    # Files that still hold the code: each must still hold it, so the list can only shrink.
    holders: tuple[str, ...] = ()


# The Cypher layer reads and writes the graph through the storage's operations (`backend_reads.hpp`,
# `backend_counts.hpp`, `backend_adds.hpp`) and asks what the storage offers through `backend_capabilities.hpp`; it
# neither looks inside one storage variant nor tests which variant it has, so that a variant's behaviour lives
# in the storage layer alone.
STORAGE_INTERNALS: tuple[str, ...] = (
    "engine/src/graph/storage/backend.hpp", "engine/src/graph/storage/memory_graph.hpp",
    "engine/src/graph/storage/disk_graph.hpp", "engine/src/graph/storage/disk/record_arena.hpp",
)
STORAGE_ADVICE = "use the storage's operations or graph/storage/backend_capabilities.hpp"


@dataclasses.dataclass(frozen=True)
class Refused:
    """Headers that the folders of a layer may not include, although the layers would let them."""
    folders: tuple[str, ...]  # folder prefixes (repository-relative)
    targets: tuple[str, ...]  # header files or folder prefixes (repository-relative)
    advice: str
    # Files of those folders that still include the targets; no other may start to.
    excepted: tuple[str, ...] = ()


# Cypher files that still read a node type's typed columns in place through the column store's own layout.
# None does: the Cypher layer reads properties through the storage's operations, the node views and the
# column reads of `graph/storage/column_reads.hpp` (typed cells of a block of rows, a column's presence, the
# row read-ahead), so that the cell layouts stay the column store's own. The list may only shrink.
COLUMN_READERS: tuple[str, ...] = ()

REFUSED: tuple[Refused, ...] = (
    Refused((CYPHER,), STORAGE_INTERNALS, STORAGE_ADVICE),
    Refused((CYPHER,), ("engine/src/graph/storage/column_store",),
            "read properties through the storage's operations, the node views or graph/storage/column_reads.hpp",
            COLUMN_READERS),
)


def refused_breaches(includes: list[Include], rules: tuple[Refused, ...] = REFUSED) -> list[str]:
    """Every include of a refused header from the folders its rule holds, one line each."""
    return [f"{include.source}:{include.line}: includes {include.target} ({rule.advice})"
            for include in includes for rule in rules
            if within(include.source, rule.folders) and within(include.target, rule.targets)
            and include.source not in rule.excepted]


# The planner turns a checked statement into a plan: a statement's faults are found by the checks of the semantic
# layer (with the graph and the parameter values where they need them), so no planner code builds an error kind
# of its own. An internal fault (`EngineError::internal`) names no fault of the statement and stays allowed.
# A test of which storage variant a graph has: the variant's kind, a variant reached through the backend's own
# accessors (on a backend, or on the one `graph_backend(...)` gives), or the engine's old kind tests.
BACKEND_KIND_TEST = (r"\bBackendKind\b"
                     r"|(?:\bbackend(?:\(\))?|\bgraph_backend(?:_for_write)?\([^()]*\))\s*(?:\.|->)\s*"
                     r"(?:kind|disk|mapped|fork|recording|memory_graph|memory_handle|innermost)\w*\s*\("
                     r"|\bis_(?:disk|mapped)_graph\b")
# Outside the storage layer a site asks the storage what it offers (`graph/storage/backend_capabilities.hpp`)
# rather than which variant it has. The kind stays with the code that chooses it or works on one variant's own
# records, files or wrapper, which the storage's operations do not reach:
KIND_HOLDERS: tuple[str, ...] = (
    # opening, saving and converting between the storage modes: a disk-mode directory's save and open, the
    # portable file's sections written from or loaded into the in-memory graph (or a flattened fork);
    "engine/src/graph/engine/storage_modes.cpp", "engine/src/graph/io/file/disk_dir_graph.cpp",
    "engine/src/graph/io/file/disk_index_load.cpp", "engine/src/graph/io/file/generation_remap.cpp",
    "engine/src/graph/io/column_sections.cpp", "engine/src/graph/io/load_finishing.cpp",
    "engine/src/graph/io/portable_load.cpp", "engine/src/graph/io/topology_section.cpp",
    # the change capture switching its recording wrapper on and taking its log.
    "engine/src/graph/cdc/cdc_capture_events.cpp", "engine/src/graph/cdc/cdc_switch.cpp",
)
STORAGE_LAYER = "engine/src/graph/storage"
KIND_FOLDERS: tuple[str, ...] = ("engine/src", "cli/src", "graph-mcp-server/src", "method-server/src",
                                 "pymodule/src", "ingest/src", "tools")
KIND_ADVICE = "ask graph/storage/backend_capabilities.hpp what the storage offers"

HELD_ELSEWHERE: tuple[HeldElsewhere, ...] = (
    HeldElsewhere(("engine/src/graph/languages/cypher/planner",), r"\bvariant::[A-Z]\w*",
                  "a statement's faults are found by the checks of cypher/semantic; planning calls them"),
    HeldElsewhere((CYPHER,), BACKEND_KIND_TEST, STORAGE_ADVICE),
    HeldElsewhere(KIND_FOLDERS, BACKEND_KIND_TEST, KIND_ADVICE, left_out=(STORAGE_LAYER, CYPHER),
                  holders=KIND_HOLDERS),
)


def held_elsewhere_breaches(repo: str, rules: tuple[HeldElsewhere, ...] = HELD_ELSEWHERE) -> list[str]:
    """Every line of a folder that holds code its rule gives to another layer, one line each."""
    problems = []
    for rule in rules:
        pattern = re.compile(rule.pattern)
        holding = set()
        for source in source_files(repo, rule.folders):
            if within(source, rule.left_out):
                continue
            with open(os.path.join(repo, source), encoding="utf-8", errors="replace") as handle:
                lines = handle.read().splitlines()
            for number, text in enumerate(lines, start=1):
                for match in pattern.finditer(text.split("//", 1)[0]):
                    holding.add(source)
                    if source not in rule.holders:
                        problems.append(f"{source}:{number}: holds `{match.group(0)}` ({rule.advice})")
        # A tree without a listed file has nothing to say about it (the real list is checked against the tree).
        problems += [f"{holder}: listed as holding it but no longer does (take it off the list)"
                     for holder in rule.holders
                     if holder not in holding and os.path.isfile(os.path.join(repo, holder))]
    return problems


@dataclasses.dataclass(frozen=True)
class SealedInternals:
    """Internals of a lower layer that the include closure of every file of some folders keeps out, through any
    chain of includes, so that an edit of an internal rebuilds none of their units."""
    folders: tuple[str, ...]  # folder prefixes (repository-relative)
    internals: tuple[str, ...]  # folder prefixes and files (repository-relative)
    # Headers the closure is not followed past although they still bring internals (or are one), and files of
    # the folders left out: each must still bring an internal, and a header still be reached from the folders,
    # so the list can only shrink.
    passages: tuple[str, ...] = ()
    roots: tuple[str, ...] = ()
    advice: str = ""


# The storage variants' own code: the variant the backend holds, each variant's graph, the in-memory graph's
# writes of its slots, the column store's layout, the disk files and the mapped files. The Cypher layer reads
# storage through its scan and read interface (`backend_reads.hpp`, `node_view.hpp`, `column_reads.hpp`,
# `backend_counts.hpp`, `backend_capabilities.hpp`, ...), which names the backend and the column store by
# declaration; the node and edge walks read the in-memory slots inline through `memory_slots.hpp`, which holds
# the slots and their reads but none of the writes.
STORAGE_VARIANT_CODE: tuple[str, ...] = tuple(f"engine/src/graph/storage/{name}" for name in (
    "backend.hpp", "memory_graph.hpp", "memory_graph_writes.hpp", "stable_graph.hpp", "stable_graph_bulk_fill.hpp",
    "column_store", "disk_graph.hpp", "disk_graph_build.hpp", "disk_graph_compaction.hpp",
    "disk_graph_edge_files.hpp", "disk_graph_key_checks.hpp", "disk_graph_open.hpp", "disk", "mapped",
    "fork_overlay.hpp",
))
# Headers that still bring storage variant code into the Cypher layer: none any more, and the list may only shrink.
# The Cypher layer reaches storage through headers that name the variants' types by declaration: scans by type go
# through `type_scan.hpp`, which names the type index by declaration; column reads and node views name the column
# store by declaration and read cells through the small headers of `storage/scan/`, and the text id base under an
# id index holds the id column's snapshot (`storage/scan/id_column_snapshot.hpp`), which names the store's columns
# by declaration; the graph's indexes hold the disk graph's global index cache (`storage/scan/global_index_cache.hpp`)
# and name an opened index bundle by its handle (`storage/scan/shared_property_index.hpp`); the read guard
# (`storage/scan/record_read_guard_state.hpp`) names the disk graph's record arena by declaration, and an id index
# over a published file names the file by declaration (`storage/scan/id_index_file_entry.hpp`); the statement
# capture holds the recording wrapper's state (`recording_state.hpp`), not the wrapper; the change records and the
# node-run insertion name the column store by declaration; the growth meter the write allowance and the write
# statement read (`storage/growth/storage_growth_meter.hpp`) belongs to no variant.
STORAGE_PASSAGES: tuple[str, ...] = ()
CYPHER_STORAGE_SEAL = SealedInternals(
    folders=(CYPHER,),
    internals=STORAGE_VARIANT_CODE,
    passages=STORAGE_PASSAGES,
    roots=INCLUDE_ROOTS,
    advice="read storage through its scan and read interface, which declares the backend without defining it",
)


def sealed_closures(included: dict[str, list[Include]], repo: str, rule: SealedInternals):
    """(file, chains) for each file of the rule's folders that is no passage: its include closure, not followed
    past an internal or a passage."""
    passages = set(rule.passages)
    for source in source_files(repo, rule.folders):
        if source not in passages:
            yield source, include_chains(included, source,
                                         lambda header: header in passages or within(header, rule.internals))


def sealed_breaches(repo: str, rule: SealedInternals = CYPHER_STORAGE_SEAL) -> list[str]:
    """Each internal the include closure of a file of the rule's folders enters other than through a passage,
    with a shortest chain of includes that brings it; what an internal includes in turn is not listed."""
    problems = []
    for source, chains in sealed_closures(included_by_source(repo, rule.roots), repo, rule):
        for reached in sorted(chains):
            if reached != source and reached not in rule.passages and within(reached, rule.internals):
                problems.append(f"{source}: brings {reached} ({' -> '.join(chains[reached])}; {rule.advice})")
    return problems


def needless_passages(repo: str, rule: SealedInternals = CYPHER_STORAGE_SEAL) -> list[str]:
    """Each passage the rule no longer needs: a header no file of its folders reaches (but through an internal
    or another passage), or a header or file that brings no internal but through another passage (which
    would let it through anyway)."""
    included = included_by_source(repo, rule.roots)
    passed = {header for _, chains in sealed_closures(included, repo, rule) for header in chains}
    passages = set(rule.passages)
    problems = []
    for passage in rule.passages:
        brought = include_chains(included, passage,
                                 lambda header: header in passages or within(header, rule.internals))
        if passage not in passed and not within(passage, rule.folders):
            problems.append(f"{passage}: excepted, but no file of {', '.join(rule.folders)} reaches it any more")
        elif not within(passage, rule.internals) and not any(
                within(header, rule.internals) and header not in passages for header in brought):
            problems.append(f"{passage}: excepted, but it brings no internal any more")
    return problems


# The headers of these folders declare only what a source of their own layer or a lower one defines: a function
# declared below and defined above is a link upward that no include shows.
DEFINED_BELOW: tuple[str, ...] = ("engine/src/graph/languages/cypher/plan",)


SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc")
# Headers the build writes from a template of the repository (configure_file) into the build tree, by the name
# sources include them under: such an include names no source file but is no stale include while its template
# exists. A generated header belongs to no layer.
GENERATED_HEADERS: dict[str, str] = {"source_paths.hpp": "cmake/source_paths.hpp.in"}
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


@dataclasses.dataclass(frozen=True)
class Include:
    source: str  # repository-relative path of the including file
    line: int
    target: str  # repository-relative path of the included file


def source_files(repo: str, roots: tuple[str, ...]) -> list[str]:
    files = []
    for root in roots:
        for directory, _, names in os.walk(os.path.join(repo, root)):
            for name in names:
                if name.endswith(SOURCE_SUFFIXES):
                    files.append(os.path.relpath(os.path.join(directory, name), repo).replace(os.sep, "/"))
    return sorted(files)


def resolve(repo: str, source: str, name: str, roots: tuple[str, ...], known: set[str]) -> str | None:
    candidates = [os.path.normpath(os.path.join(os.path.dirname(source), name))]
    own = [root for root in roots if source.startswith(root + "/")]
    candidates += [os.path.normpath(os.path.join(root, name)) for root in own + [r for r in roots if r not in own]]
    for candidate in candidates:
        candidate = candidate.replace(os.sep, "/")
        if candidate in known:
            return candidate
    return None


def read_includes(repo: str, roots: tuple[str, ...], unresolved: list[str] | None = None) -> list[Include]:
    """Every quoted include of the files under `roots` that names one of those files; the others are added to
    `unresolved` as "file:line: ..." lines when it is given."""
    files = source_files(repo, roots)
    known = set(files)
    includes = []
    for source in files:
        with open(os.path.join(repo, source), encoding="utf-8", errors="replace") as handle:
            for number, text in enumerate(handle, start=1):
                match = INCLUDE_LINE.match(text)
                if match:
                    template = GENERATED_HEADERS.get(match.group(1))
                    if template is not None and os.path.isfile(os.path.join(repo, template)):
                        continue
                    target = resolve(repo, source, match.group(1), roots, known)
                    if target is not None:
                        includes.append(Include(source, number, target))
                    elif unresolved is not None:
                        unresolved.append(f"{source}:{number}: includes \"{match.group(1)}\", which names no header")
    return includes


def layer_of(folder: str, layers: tuple[Layer, ...]) -> int | None:
    best, best_length = None, -1
    for index, layer in enumerate(layers):
        for prefix in layer.folders:
            if (folder == prefix or folder.startswith(prefix + "/")) and len(prefix) > best_length:
                best, best_length = index, len(prefix)
    return best


def within(path: str, prefixes: tuple[str, ...]) -> bool:
    return any(path == prefix or path.startswith(prefix + "/") for prefix in prefixes)


def folder_cycles(edges: dict[str, set[str]]) -> list[list[str]]:
    """The strongly connected folder groups of more than one folder (Tarjan, iterative)."""
    index_of: dict[str, int] = {}
    low: dict[str, int] = {}
    on_stack: set[str] = set()
    stack: list[str] = []
    groups = []
    counter = 0
    nodes = sorted(set(edges) | {target for targets in edges.values() for target in targets})
    for start in nodes:
        if start in index_of:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index_of[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index_of:
                    index_of[successor] = low[successor] = counter
                    counter += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(edges.get(successor, ())))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index_of[successor])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index_of[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))
    return sorted(groups)


def breaches(repo: str, layers: tuple[Layer, ...] = LAYERS, roots: tuple[str, ...] = INCLUDE_ROOTS,
             named_only: tuple[str, ...] = NAMED_ONLY_ROOTS, container: ContainerRule = CONTAINER,
             private: tuple[PrivateHeader, ...] = PRIVATE_HEADERS,
             held_elsewhere: tuple[HeldElsewhere, ...] = HELD_ELSEWHERE,
             defined_below: tuple[str, ...] = DEFINED_BELOW, refused: tuple[Refused, ...] = REFUSED,
             facades: tuple[Facade, ...] = (FACADE, FRONT_END_TESTS),
             record_opener: RecordOpener = TEST_RECORD_OPENER,
             sealed: tuple[SealedInternals, ...] = (CYPHER_STORAGE_SEAL,)) -> list[str]:
    """Every breach of the layer rules, one line each, in a stable order; empty when the tree keeps them."""
    problems = []
    read_includes(repo, roots + named_only, problems)
    includes = read_includes(repo, roots)
    problems += refused_breaches(includes, refused)
    for include in includes:
        for rule in private:
            if include.target == rule.header and not within(include.source, rule.users):
                problems.append(f"{include.source}:{include.line}: includes {rule.header} ({rule.advice})")
    folders = sorted({os.path.dirname(path) for path in source_files(repo, roots)})
    for folder in folders:
        if layer_of(folder, layers) is None:
            problems.append(f"{folder}: folder has no layer")
    edges: dict[str, set[str]] = defaultdict(set)
    example: dict[tuple[str, str], Include] = {}
    for include in includes:
        source_folder = os.path.dirname(include.source)
        target_folder = os.path.dirname(include.target)
        if source_folder == target_folder:
            continue
        edges[source_folder].add(target_folder)
        example.setdefault((source_folder, target_folder), include)
        source_layer = layer_of(source_folder, layers)
        target_layer = layer_of(target_folder, layers)
        if source_layer is None or target_layer is None:
            continue
        where = f"{include.source}:{include.line}: includes {include.target}"
        if target_layer > source_layer:
            problems.append(f"{where} (layer '{layers[source_layer].name}' reaches up to "
                            f"'{layers[target_layer].name}')")
        elif target_layer < source_layer and layers[source_layer].reaches is not None \
                and not within(include.target, layers[source_layer].reaches):
            problems.append(f"{where} (layer '{layers[source_layer].name}' may reach only "
                            f"{', '.join(layers[source_layer].reaches)})")
        elif target_layer < source_layer and within(include.target, layers[source_layer].refuses):
            problems.append(f"{where} (layer '{layers[source_layer].name}' may not reach "
                            f"{', '.join(layers[source_layer].refuses)})")
    for group in folder_cycles(edges):
        members = set(group)
        links = [example[(a, b)] for a in group for b in sorted(edges[a]) if b in members]
        shown = "; ".join(f"{link.source}:{link.line} -> {link.target}" for link in links)
        problems.append(f"folder cycle {' <-> '.join(group)}: {shown}")
    return (problems + container_breaches(repo, container) + held_elsewhere_breaches(repo, held_elsewhere)
            + definitions_above(repo, layers, roots, defined_below)
            + [line for facade in facades for line in facade_breaches(repo, facade)]
            + record_opener_breaches(repo, record_opener)
            + [line for rule in sealed for line in sealed_breaches(repo, rule)])


# A record held by value (`Catalog catalog;`) or on the heap (`HeldRecord<GraphIndexes> indexes;`).
RECORD_MEMBER = re.compile(r"^\s+(?:HeldRecord<)?([A-Z]\w*)>?\s+([a-z_]\w*);\s*(?://.*)?$")
RECORD_FIELD = re.compile(r"(\w+)(?:\s*=\s*[^;]*|\s*\{[^;]*\})?;\s*//\s*(?:owned|shared|cache|plain)\b")


def container_records(repo: str, header: str) -> dict[str, set[str]]:
    """The container's public records by member name, each with the fields its record type declares."""
    path = os.path.join(repo, header)
    if not os.path.isfile(path):
        return {}
    with open(path, encoding="utf-8", errors="replace") as handle:
        lines = handle.read().splitlines()
    record_headers = [match.group(1) for match in map(INCLUDE_LINE.match, lines) if match]
    # A record held on the heap is only declared there; its definition is a header of the container's folder.
    folder = os.path.dirname(header.split("/", 2)[2])
    folder_path = os.path.join(repo, header.split("/")[0], "src", folder)
    if os.path.isdir(folder_path):
        record_headers += sorted(f"{folder}/{name}" for name in os.listdir(folder_path) if name.endswith(".hpp"))
    members = {match.group(2): match.group(1) for match in map(RECORD_MEMBER.match, lines) if match}

    def fields_of(type_name: str, depth: int = 0) -> set[str] | None:
        for name in record_headers:
            candidate = os.path.join(repo, header.split("/")[0], "src", name)
            if not os.path.isfile(candidate):
                continue
            with open(candidate, encoding="utf-8", errors="replace") as handle:
                text = handle.read()
            start = re.search(r"^(struct|class) " + re.escape(type_name) + r" \{$", text, re.MULTILINE)
            if start is None:
                continue
            end = text.find("\n};", start.end())
            body = text[start.end():end if end >= 0 else len(text)]
            if start.group(1) == "struct":
                return {match.group(1) for match in RECORD_FIELD.finditer(body)}
            # A class in front of a record (the catalogue over its declarations) has the record's fields.
            held = [match.group(1) for match in map(RECORD_MEMBER.match, body.splitlines()) if match]
            return fields_of(held[0], depth + 1) if held and depth < 2 else None
        return None

    records: dict[str, set[str]] = {}
    for member, type_name in members.items():
        fields = fields_of(type_name)
        if fields is not None:
            records[member] = fields
    return records


def definition_includes(repo: str, rule: ContainerRule, sources: list[str], advice: str) -> list[str]:
    """Each include of the container's definition in `sources`, as "file:line: includes HEADER <advice>"."""
    definition = rule.header.split("/", 2)[2]
    problems = []
    for source in sources:
        with open(os.path.join(repo, source), encoding="utf-8", errors="replace") as handle:
            for number, text in enumerate(handle.read().splitlines(), start=1):
                include = INCLUDE_LINE.match(text)
                if include and include.group(1) == definition:
                    problems.append(f"{source}:{number}: includes {rule.header} {advice}")
    return problems


def definition_in_headers(repo: str, rule: ContainerRule) -> list[str]:
    """Every header, outside the container's folder and the builders, that includes the container's definition."""
    home = os.path.dirname(rule.header) + "/"
    headers = [source for source in sorted(set(source_files(repo, rule.header_roots + rule.outside)))
               if source.endswith((".hpp", ".h")) and not source.startswith(home) and source not in rule.builders]
    return definition_includes(repo, rule, headers, "in a header (pass the container as dir_graph_fwd.hpp declares "
                                                    "it; include the definition in the unit that needs it)")


def definition_in_units(repo: str, rule: ContainerRule) -> list[str]:
    """Every unit of the interface-only folders that includes the container's definition."""
    units = [source for source in source_files(repo, rule.interface_only) if not source.endswith((".hpp", ".h"))]
    return definition_includes(repo, rule, units, "outside the engine (call the engine's interface or "
                                                  "graph/dir_graph/graph_reads.hpp over the container that "
                                                  "dir_graph_fwd.hpp declares)")


def included_by_source(repo: str, roots: tuple[str, ...]) -> dict[str, list[Include]]:
    """The includes of the files under `roots`, by including file."""
    included: dict[str, list[Include]] = defaultdict(list)
    for include in read_includes(repo, roots):
        included[include.source].append(include)
    return included


def include_chains(included: dict[str, list[Include]], start: str,
                   stop=lambda header: False) -> dict[str, list[str]]:
    """Each header the include closure of `start` reaches, with a shortest chain of includes from `start` to it.
    The closure is not followed past a header for which `stop` holds: it is reached, what it includes is not."""
    chains: dict[str, list[str]] = {start: [start]}
    queue = [start]
    while queue:
        source = queue.pop(0)
        if source != start and stop(source):
            continue
        for include in included[source]:
            if include.target not in chains:
                chains[include.target] = chains[source] + [include.target]
                queue.append(include.target)
    return chains


def parts_in_definition(repo: str, rule: ContainerRule) -> list[str]:
    """Each part the definition must leave undefined that its include closure reaches, with the chain of
    includes that brings it."""
    if not rule.undefined_parts:
        return []
    chains = include_chains(included_by_source(repo, rule.header_roots), rule.header)
    return [f"{rule.header}: brings {part} ({' -> '.join(chains[part])}; the container holds it on the heap "
            f"and names it without defining it)" for part in rule.undefined_parts if part in chains]


def facade_breaches(repo: str, facade: Facade) -> list[str]:
    """Each internal header the include closure of a facade header (and unit, when the facade holds its units)
    enters, with a shortest chain of includes that brings it; what an internal header includes in turn is not
    listed."""
    def internal(header: str) -> bool:
        return within(header, facade.internals) and header not in facade.vocabulary

    included = included_by_source(repo, facade.roots)
    headers = [path for path in source_files(repo, facade.folders)
               if (facade.units or path.endswith((".hpp", ".h"))) and path not in facade.excepted]
    problems = []
    for header in headers:
        chains = include_chains(included, header, internal)
        for reached in sorted(path for path in chains if internal(path)):
            problems.append(f"{header}: brings {reached} ({' -> '.join(chains[reached])}; {facade.advice})")
    return problems


def container_breaches(repo: str, rule: ContainerRule = CONTAINER) -> list[str]:
    """Every reach past the container's interface from the folders outside it, one line each."""
    records = container_records(repo, rule.header)
    if not records:
        return []
    patterns = []
    for member, fields in sorted(records.items()):
        if fields:
            patterns.append(re.compile(r"(?:\.|->)\s*(" + member + r")\s*\.\s*(" + "|".join(sorted(fields)) + r")\b"))
        # A record is a value: `= *entry.store;` dereferences some other type's member of that name.
        patterns.append(re.compile(r"=(?!\s*\*)\s*[^;=]*(?:\.|->)\s*(" + member + r")\s*;()"))
    problems = definition_in_headers(repo, rule) + definition_in_units(repo, rule) + parts_in_definition(repo, rule)
    for source in source_files(repo, rule.outside):
        with open(os.path.join(repo, source), encoding="utf-8", errors="replace") as handle:
            lines = handle.read().splitlines()
        for number, text in enumerate(lines, start=1):
            code = text.split("//", 1)[0]
            for pattern in patterns:
                for match in pattern.finditer(code):
                    shown = match.group(1) + ("." + match.group(2) if match.group(2) else "")
                    problems.append(f"{source}:{number}: reads the container's record `{shown}` (use the container's "
                                    f"member functions or graph/dir_graph/graph_reads.hpp)")
    return problems




@dataclasses.dataclass(frozen=True)
class Declaration:
    header: str
    line: int
    owner: str | None  # the class the function is a member of; none for a free function
    name: str
    parameters: tuple[str, ...]

    def shown(self) -> str:
        return f"{self.owner}::{self.name}" if self.owner else self.name


def code_only(text: str) -> str:
    """The text with comments, literals and preprocessor lines blanked, newlines kept so that lines still count."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            end = text.find("\n", i)
            end = n if end < 0 else end
            i = end
            continue
        if c == "/" and text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        if c == "'" and i > 0 and (text[i - 1].isalnum()) and i + 1 < n and text[i + 1].isalnum():
            out.append(" ")  # a digit separator
            i += 1
            continue
        if c in "\"'":
            raw = c == '"' and i > 0 and text[i - 1] == "R"
            if raw:
                delimiter = text[i + 1:text.find("(", i)]
                end = text.find(")" + delimiter + '"', i)
                end = n if end < 0 else end + len(delimiter) + 2
            else:
                end = i + 1
                while end < n and text[end] != c:
                    end += 2 if text[end] == "\\" else 1
                end = min(end + 1, n)
            out.append(c + "\n" * text.count("\n", i, end) + c)
            i = end
            at_line_start = False
            continue
        out.append(c)
        if c == "\n":
            at_line_start = True
        elif not c.isspace():
            at_line_start = False
        i += 1
    return "".join(out)


def matching(text: str, start: int, opening: str, closing: str) -> int:
    """The index just past the bracket that closes the one at `start`."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def split_top_level(text: str) -> list[str]:
    parts, depth, current = [], 0, []
    for c in text:
        if c in "(<[{":
            depth += 1
        elif c in ")>]}":
            depth -= 1
        if c == "," and depth == 0:
            parts.append("".join(current))
            current = []
        else:
            current.append(c)
    parts.append("".join(current))
    return parts


# Words that may stand before a parameter's type name without being a type of their own.
TYPE_WORDS = {"const", "volatile", "unsigned", "signed", "struct", "class", "enum", "typename", "long", "short"}


def parameter_types(text: str) -> tuple[str, ...]:
    """The parameter list's types, without names, default values and namespace qualifiers."""
    types = []
    for part in split_top_level(text):
        depth, cut = 0, len(part)
        for i, c in enumerate(part):
            depth += c in "(<[{"
            depth -= c in ")>]}"
            if c == "=" and depth == 0:
                cut = i
                break
        part = part[:cut].strip()
        named = re.match(r"^(.*\S)\s*\b([A-Za-z_]\w*)$", part)
        if named and not named.group(1).endswith("::") and named.group(1).split()[-1] not in TYPE_WORDS \
                and named.group(1) not in TYPE_WORDS:
            part = named.group(1)
        part = re.sub(r"\b\w+::", "", part)
        part = re.sub(r"\s*([&*<>,:()\[\]])\s*", r"\1", re.sub(r"\s+", " ", part)).strip()
        if part and part != "void":
            types.append(part)
    return tuple(types)


DECLARED = re.compile(r"^(?P<before>.*?)(?P<name>~?[A-Za-z_]\w*|operator\s*(?:\(\)|[^\w\s(]+))\s*$", re.DOTALL)
NOT_FUNCTIONS = {"requires", "decltype", "alignas", "noexcept", "sizeof", "alignof", "static_assert", "explicit"}


def header_declarations(header: str, text: str) -> list[Declaration]:
    """The functions `text` declares without defining them where it declares them."""
    code = code_only(text)
    declarations = []
    scopes: list[str | None] = []  # a class name, or None for a namespace
    statement_start = 0
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if c == "(":
            i = matching(code, i, "(", ")")
            continue
        if c == "{":
            statement = code[statement_start:i].strip()
            statement = re.sub(r"^(?:(?:public|private|protected)\s*:\s*)+", "", statement)
            record = re.match(r"^(?:template\s*<.*>\s*)?(?:struct|class|union)\s+(?:\[\[.*?\]\]\s*)?(\w+)[^(]*$",
                              statement, re.DOTALL)
            if record and not statement.startswith("enum"):
                scopes.append(record.group(1))
            elif re.match(r"^(?:inline\s+)?namespace\b[^(]*$|^extern\s*\"", statement):
                scopes.append(None)
            else:
                # A body, an initialiser or an enumeration: what it belongs to is defined where it stands.
                i = matching(code, i, "{", "}")
                statement_start = i
                continue
            i += 1
            statement_start = i
            continue
        if c == "}":
            if scopes:
                scopes.pop()
            i += 1
            statement_start = i
            continue
        if c == ";":
            declaration = declared_function(header, code, statement_start, i, scopes)
            if declaration is not None:
                declarations.append(declaration)
            statement_start = i + 1
        i += 1
    return declarations


def declared_function(header: str, code: str, start: int, end: int, scopes: list[str | None]) -> Declaration | None:
    statement = code[start:end]
    lead = re.match(r"\s*(?:(?:public|private|protected)\s*:\s*)*", statement)
    offset = start + lead.end()
    statement = code[offset:end]
    if re.match(r"(?:using|typedef|friend|static_assert|return|template\s*<[^()]*>\s*(?:struct|class))\b",
                statement) or re.search(r"=\s*(?:default|delete|0)\s*$", statement):
        return None
    depth, open_at = 0, -1
    for k, c in enumerate(statement):
        if c == "<":
            depth += 1
        elif c == ">" and depth > 0:
            depth -= 1
        elif c == "(" and depth == 0:
            open_at = k
            break
    if open_at < 0:
        return None
    head = DECLARED.match(statement[:open_at])
    if head is None or "=" in head.group("before") or head.group("name") in NOT_FUNCTIONS:
        return None
    close_at = matching(statement, open_at, "(", ")")
    if re.search(r"[({=]", statement[close_at:]):
        return None  # a variable initialised by a call, or a call
    owner = scopes[-1] if scopes else None
    name = re.sub(r"\s+", "", head.group("name"))
    line = code.count("\n", 0, offset + head.start("name")) + 1
    return Declaration(header, line, owner, name, parameter_types(statement[open_at + 1:close_at - 1]))


def defined_functions(code: str, names: set[str]) -> set[tuple[str | None, str, tuple[str, ...]]]:
    """(owner, name, parameter types) of each function whose name is in `names` that `code` defines."""
    if not names:
        return set()
    alternatives = "|".join(re.escape(name) for name in sorted(names, key=len, reverse=True))
    # A class template's member is defined under the template's parameters: `Counted<Kind, Fields>::label`.
    pattern = re.compile(r"(?<![\w.~>])(?P<owner>(?:\w+\s*(?:<[^<>;{}()]*>\s*)?::\s*)*)(?P<name>" + alternatives
                         + r")\s*\(")
    found = set()
    for match in pattern.finditer(code):
        before = code[:match.start()].rstrip()
        # What stands before a definition's name is its return type, or nothing where a statement begins (a
        # constructor); a call follows an operator, a bracket or a keyword.
        if before and not (before[-1].isalnum() or before[-1] in "_>*&]};{") or before.endswith("->"):
            continue
        if re.search(r"\b(?:return|else|new|throw|case|co_return|delete|co_await|co_yield)$", before):
            continue
        open_at = match.end() - 1
        close_at = matching(code, open_at, "(", ")")
        depth, defined = 0, False
        for k in range(close_at, len(code)):
            c = code[k]
            if c in "([":
                depth += 1
            elif c in ")]":
                depth -= 1
                if depth < 0:
                    break
            elif depth == 0 and c == "{":
                defined = True
                break
            elif depth == 0 and c == ";":
                defined = bool(re.search(r"=\s*default\s*$", code[close_at:k]))
                break
        if not defined:
            continue
        # Classes are CamelCase and namespaces snake_case: a free function may be defined under its namespace.
        qualifiers = [re.sub(r"\s*<.*$", "", part.strip(), flags=re.DOTALL)
                      for part in match.group("owner").split("::") if part.strip()]
        owner = qualifiers[-1] if qualifiers and qualifiers[-1][0].isupper() else None
        found.add((owner, re.sub(r"\s+", "", match.group("name")),
                   parameter_types(code[open_at + 1:close_at - 1])))
    return found


def definitions_above(repo: str, layers: tuple[Layer, ...] = LAYERS, roots: tuple[str, ...] = INCLUDE_ROOTS,
                      folders: tuple[str, ...] = DEFINED_BELOW) -> list[str]:
    """Each function a header of `folders` declares that no source of the header's layer or a lower one defines."""
    files = source_files(repo, roots)
    problems = []
    for folder in folders:
        own = layer_of(folder, layers)
        if own is None:
            continue
        declarations = []
        for header in source_files(repo, (folder,)):
            if header.endswith((".hpp", ".h")):
                with open(os.path.join(repo, header), encoding="utf-8", errors="replace") as handle:
                    declarations += header_declarations(header, handle.read())
        names = {declaration.name for declaration in declarations}
        defined: set[tuple[str | None, str, tuple[str, ...]]] = set()
        for source in files:
            layer = layer_of(os.path.dirname(source), layers)
            if layer is None or layer > own:
                continue
            with open(os.path.join(repo, source), encoding="utf-8", errors="replace") as handle:
                defined |= defined_functions(code_only(handle.read()), names)
        for declaration in declarations:
            if (declaration.owner, declaration.name, declaration.parameters) not in defined:
                problems.append(f"{declaration.header}:{declaration.line}: declares {declaration.shown()}, which no "
                                f"source of layer '{layers[own].name}' or below defines")
    return problems


README_BEGIN = "<!-- layers: written by tools/include_layers.py --readme -->"
README_END = "<!-- end of layers -->"


def readme_layer_list(layers: tuple[Layer, ...] = LAYERS) -> str:
    """The README's numbered layer list, lowest first, between its two markers."""
    lines = [README_BEGIN]
    for number, layer in enumerate(layers, start=1):
        folders = ", ".join(f"`{folder}/`" for folder in layer.folders)
        lines.append(f"{number}. {layer.name}: {folders}: {layer.summary}")
    lines.append(README_END)
    return "\n".join(lines) + "\n"


def main(argv: list[str]) -> int:
    if len(argv) > 1 and argv[1] == "--readme":
        print(readme_layer_list(), end="")
        return 0
    repo = argv[1] if len(argv) > 1 else os.getcwd()
    problems = breaches(repo)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
