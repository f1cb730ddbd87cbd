"""The include layers: the source tree keeps them, and the check finds each kind of breach in a small tree."""

import dataclasses
import importlib.util
import pathlib
import sys

import pytest

REPO_ROOT = pathlib.Path(__file__).resolve().parents[2]

_spec = importlib.util.spec_from_file_location("include_layers", REPO_ROOT / "tools" / "include_layers.py")
include_layers = importlib.util.module_from_spec(_spec)
# Dataclasses look their module up by name while the module runs.
sys.modules["include_layers"] = include_layers
_spec.loader.exec_module(include_layers)
Layer = include_layers.Layer


def test_source_tree_keeps_its_layers():
    problems = include_layers.breaches(str(REPO_ROOT))
    assert problems == [], "\n".join(problems)


def test_readme_lists_the_layers_the_check_enforces():
    readme = (REPO_ROOT / "README.md").read_text()
    assert include_layers.readme_layer_list() in readme, "run tools/include_layers.py --readme and paste its list"


def test_every_layer_folder_exists():
    # A folder renamed without its layer entry would leave the entry matching nothing and its new name unplaced.
    missing = [prefix for layer in include_layers.LAYERS for prefix in layer.folders
               if not (REPO_ROOT / prefix).is_dir()]
    assert missing == []


# A small component "src" with its layers: low, mid (two folders), a front end that may reach only mid, one that
# may reach only two places, and one that may reach everything below it but one folder.
SMALL_LAYERS = (
    Layer("low", ("src/low",)),
    Layer("mid", ("src/mid_a", "src/mid_b")),
    Layer("front", ("src/front",), reaches=("src/mid_a", "src/mid_b")),
    Layer("top", ("src/top",), reaches=("src/low", "src/mid_b/entry.hpp")),
    Layer("runner", ("src/runner",), refuses=("src/mid_b",)),
)


def write_tree(root, files):
    for path, text in files.items():
        target = root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(text)


@pytest.mark.parametrize(
    "files, expected",
    [
        pytest.param(
            {"src/low/a.hpp": "#pragma once\n", "src/mid_a/b.hpp": '#include "low/a.hpp"\n',
             "src/front/c.cpp": '#include "mid_a/b.hpp"\n#include "sibling.hpp"\n', "src/front/sibling.hpp": ""},
            [], id="downward-and-sibling-includes"),
        pytest.param(
            {"src/low/a.hpp": '#include "mid_a/b.hpp"\n', "src/mid_a/b.hpp": ""},
            ["src/low/a.hpp:1: includes src/mid_a/b.hpp (layer 'low' reaches up to 'mid')"], id="upward-include"),
        pytest.param(
            {"src/mid_a/x.hpp": '#include "mid_b/y.hpp"\n', "src/mid_b/y.cpp": '// one\n#include "mid_a/x.hpp"\n',
             "src/mid_b/y.hpp": ""},
            ["folder cycle src/mid_a <-> src/mid_b: src/mid_a/x.hpp:1 -> src/mid_b/y.hpp; "
             "src/mid_b/y.cpp:2 -> src/mid_a/x.hpp"], id="cycle-inside-a-layer"),
        pytest.param(
            {"src/front/c.cpp": '#include "low/a.hpp"\n', "src/low/a.hpp": ""},
            ["src/front/c.cpp:1: includes src/low/a.hpp (layer 'front' may reach only src/mid_a, src/mid_b)"],
            id="front-end-past-its-interface"),
        pytest.param(
            {"src/other/d.hpp": "", "src/low/a.hpp": ""},
            ["src/other: folder has no layer"], id="unplaced-folder"),
        pytest.param(
            {"src/low/a.hpp": '#include <vector>\n#include "missing/none.hpp"\n'},
            ['src/low/a.hpp:2: includes "missing/none.hpp", which names no header'], id="stale-include"),
        pytest.param(
            {"cmake/source_paths.hpp.in": "", "src/low/a.hpp": '#include "source_paths.hpp"\n'},
            [], id="header-the-build-writes"),
        pytest.param(
            {"src/low/a.hpp": '#include "source_paths.hpp"\n'},
            ['src/low/a.hpp:1: includes "source_paths.hpp", which names no header'],
            id="header-the-build-writes-without-its-template"),
        pytest.param(
            {"src/low/a.hpp": "", "src/mid_a/b.hpp": "", "src/mid_b/entry.hpp": "",
             "src/top/t.cpp": '#include "mid_b/entry.hpp"\n#include "mid_a/b.hpp"\n'},
            ["src/top/t.cpp:2: includes src/mid_a/b.hpp (layer 'top' may reach only src/low, src/mid_b/entry.hpp)"],
            id="reach-by-file"),
        pytest.param(
            {"src/low/a.hpp": "", "src/mid_a/b.hpp": "", "src/mid_b/entry.hpp": "", "src/mid_b/deep/plan.hpp": "",
             "src/top/t.hpp": "",
             "src/runner/r.cpp": '#include "low/a.hpp"\n#include "mid_a/b.hpp"\n#include "top/t.hpp"\n'
                                 '// runs what mid_b made\n#include "mid_b/entry.hpp"\n',
             "src/runner/deep/s.hpp": '#include "mid_b/deep/plan.hpp"\n'},
            ["src/runner/deep/s.hpp:1: includes src/mid_b/deep/plan.hpp (layer 'runner' may not reach src/mid_b)",
             "src/runner/r.cpp:5: includes src/mid_b/entry.hpp (layer 'runner' may not reach src/mid_b)"],
            id="refused-folder-below"),
    ],
)
def test_breaches_of_a_small_tree(tmp_path, files, expected):
    write_tree(tmp_path, files)
    assert include_layers.breaches(str(tmp_path), SMALL_LAYERS, ("src",)) == expected


# The tokens of a statement are read once, by its parse: in the small tree "mid_a/lexer.hpp" plays the
# tokenizer, "mid_a/parse" the parser that may include it.
SMALL_PRIVATE = (include_layers.PrivateHeader("src/mid_a/lexer.hpp", ("src/mid_a/parse", "src/mid_a/lexer.cpp"),
                                              "tokenize in the parse"),)


@pytest.mark.parametrize(
    "files, expected",
    [
        pytest.param({"src/mid_a/lexer.hpp": "", "src/mid_a/lexer.cpp": '#include "mid_a/lexer.hpp"\n',
                      "src/mid_a/parse/p.cpp": '#include "mid_a/lexer.hpp"\n'}, [], id="the-parser-and-the-lexer"),
        pytest.param({"src/mid_a/lexer.hpp": "", "src/mid_a/text.cpp": '#include "mid_a/lexer.hpp"\n',
                      "src/top/plan.cpp": '// plans\n#include "mid_a/lexer.hpp"\n'},
                     ["src/mid_a/text.cpp:1: includes src/mid_a/lexer.hpp (tokenize in the parse)",
                      "src/top/plan.cpp:2: includes src/mid_a/lexer.hpp (tokenize in the parse)"],
                     id="a-neighbour-and-a-layer-above"),
    ],
)
def test_private_header_included_only_by_its_users(tmp_path, files, expected):
    write_tree(tmp_path, files)
    layers = SMALL_LAYERS + (Layer("parse", ("src/mid_a/parse",)),)
    problems = include_layers.breaches(str(tmp_path), layers, ("src",), private=SMALL_PRIVATE)
    assert [p for p in problems if "lexer" in p and "tokenize" in p] == expected


def test_three_folder_cycle_is_one_breach(tmp_path):
    write_tree(tmp_path, {
        "src/low/a.hpp": "", "src/mid_a/x.hpp": '#include "mid_b/y.hpp"\n',
        "src/mid_b/y.hpp": '#include "mid_a/z.hpp"\n', "src/mid_a/z.hpp": "",
    })
    # x -> y -> z is no cycle at file level, but the folders mid_a and mid_b reach each other.
    problems = include_layers.breaches(str(tmp_path), SMALL_LAYERS, ("src",))
    assert len(problems) == 1 and problems[0].startswith("folder cycle src/mid_a <-> src/mid_b")


# A small container: its definition names two records, whose fields carry their kind as the real ones do.
CONTAINER_FILES = {
    "eng/src/g/box.hpp": '#pragma once\n#include "g/box_store.hpp"\n#include "g/box_stamp.hpp"\n'
                         "class Box {\n public:\n  int size() const;\n  BoxStore store;\n  BoxStamp stamp;\n};\n",
    "eng/src/g/box_store.hpp": "struct BoxStore {\n  Backend backend;  // owned\n  Names names;  // shared\n};\n",
    "eng/src/g/box_stamp.hpp": "struct BoxStamp {\n  std::optional<std::string> root;  // owned\n};\n",
}
SMALL_CONTAINER = include_layers.ContainerRule(
    header="eng/src/g/box.hpp", outside=("front/src",), builders=("front/src/build/holder.hpp",),
    header_roots=("eng/src",))


@pytest.mark.parametrize(
    "files, expected",
    [
        pytest.param({"front/src/a.cpp": '#include "g/box.hpp"\nint n = box.size();\n'}, [],
                     id="definition-and-member-function-in-a-unit"),
        pytest.param({"front/src/a.cpp": "auto v = graph.store.backend;\nauto w = graph->stamp.root;\n"},
                     ["front/src/a.cpp:1: reads the container's record `store.backend` (use the container's "
                      "member functions or graph/dir_graph/graph_reads.hpp)",
                      "front/src/a.cpp:2: reads the container's record `stamp.root` (use the container's "
                      "member functions or graph/dir_graph/graph_reads.hpp)"],
                     id="record-field"),
        pytest.param({"front/src/a.cpp": "const auto& s = cached.stamp;\n"},
                     ["front/src/a.cpp:1: reads the container's record `stamp` (use the container's "
                      "member functions or graph/dir_graph/graph_reads.hpp)"],
                     id="whole-record-bound"),
        pytest.param({"front/src/a.hpp": '#pragma once\n#include "g/box.hpp"\n'},
                     ["front/src/a.hpp:2: includes eng/src/g/box.hpp in a header (pass the container as "
                      "dir_graph_fwd.hpp declares it; include the definition in the unit that needs it)"],
                     id="definition-in-a-header"),
        pytest.param({"front/src/build/holder.hpp": '#include "g/box.hpp"\n'}, [], id="builder-header"),
        pytest.param({"front/src/a.cpp": "x.session->peer();\nfor (auto& i : decl.store) {}\n"
                                         "y.store.other();\n// graph.store.backend is read by the engine\n"},
                     [], id="names-that-are-no-record-field"),
        pytest.param({"front/src/a.cpp": "const Store& s = *entry.store;\nconst Store& t = * cached->stamp;\n"},
                     [], id="dereferenced-member-of-another-type"),
        pytest.param({"eng/src/g/user.cpp": "auto v = graph.store.backend;\n"}, [], id="inside-the-engine"),
        pytest.param({"eng/src/io/saver.hpp": '#pragma once\n#include "g/box_fwd.hpp"\n',
                      "eng/src/io/saver.cpp": '#include "io/saver.hpp"\n#include "g/box.hpp"\n',
                      "eng/src/g/reads.hpp": '#pragma once\n#include "g/box.hpp"\n'},
                     [], id="forward-header-below-definition-in-units-and-the-container-folder"),
        pytest.param({"eng/src/io/saver.hpp": '#pragma once\n#include "g/box.hpp"\n',
                      "eng/src/io/deep/sections.h": '#include "g/box.hpp"\n'},
                     ["eng/src/io/deep/sections.h:1: includes eng/src/g/box.hpp in a header (pass the container as "
                      "dir_graph_fwd.hpp declares it; include the definition in the unit that needs it)",
                      "eng/src/io/saver.hpp:2: includes eng/src/g/box.hpp in a header (pass the container as "
                      "dir_graph_fwd.hpp declares it; include the definition in the unit that needs it)"],
                     id="definition-in-a-header-below-the-front-ends"),
    ],
)
def test_container_reached_only_through_its_interface(tmp_path, files, expected):
    write_tree(tmp_path, {**CONTAINER_FILES, **files})
    assert include_layers.container_breaches(str(tmp_path), SMALL_CONTAINER) == expected


@pytest.mark.parametrize("header", ["engine/src/graph/mutation/node_batch.hpp", "engine/src/graph/io/file/sections.hpp",
                                    "engine/src/graph/engine/engine.hpp", "ingest/src/builder/writer.hpp",
                                    "ingest/src/builder/load/load_context.hpp"])
def test_real_headers_outside_the_container_take_its_forward_header(tmp_path, header):
    # The real rule over the small container: a header of the batch writers, the saved files, the engine or the
    # builder (its load context too) that includes the definition is refused; the container's own headers are not.
    rule = dataclasses.replace(include_layers.CONTAINER, header="engine/src/graph/dir_graph/box.hpp")
    write_tree(tmp_path, {"engine/src/graph/dir_graph/box.hpp": "class Box {};\n",
                          "engine/src/graph/dir_graph/box_reads.hpp": '#include "graph/dir_graph/box.hpp"\n',
                          header: '#pragma once\n#include "graph/dir_graph/box.hpp"\n'})
    assert include_layers.definition_in_headers(str(tmp_path), rule) == [
        f"{header}:2: includes engine/src/graph/dir_graph/box.hpp in a header (pass the container as "
        "dir_graph_fwd.hpp declares it; include the definition in the unit that needs it)"]


SMALL_INTERFACE_ONLY = dataclasses.replace(SMALL_CONTAINER, interface_only=("front/src",))
OUTSIDE_UNIT_REFUSAL = ("includes eng/src/g/box.hpp outside the engine (call the engine's interface or "
                        "graph/dir_graph/graph_reads.hpp over the container that dir_graph_fwd.hpp declares)")


@pytest.mark.parametrize(
    "files, expected",
    [
        pytest.param({"front/src/a.cpp": '#include "g/box_fwd.hpp"\n#include "g/reads.hpp"\n'}, [],
                     id="forward-header-and-reads"),
        pytest.param({"front/src/a.cpp": '#include "g/box_fwd.hpp"\n#include "g/box.hpp"\n',
                      "front/src/deep/b.cc": '#include "g/box.hpp"\n'},
                     [f"front/src/a.cpp:2: {OUTSIDE_UNIT_REFUSAL}", f"front/src/deep/b.cc:1: {OUTSIDE_UNIT_REFUSAL}"],
                     id="definition-in-units"),
        pytest.param({"front/src/build/holder.hpp": '#include "g/box.hpp"\n',
                      "front/src/build/stage.cpp": '#include "build/holder.hpp"\n'},
                     [], id="builder-and-its-users"),
        pytest.param({"eng/src/io/saver.cpp": '#include "g/box.hpp"\n'}, [], id="engine-unit"),
        pytest.param({"front/src/a.hpp": '#pragma once\n#include "g/box.hpp"\n'},
                     ["front/src/a.hpp:2: includes eng/src/g/box.hpp in a header (pass the container as "
                      "dir_graph_fwd.hpp declares it; include the definition in the unit that needs it)"],
                     id="header-refused-once"),
    ],
)
def test_units_outside_the_engine_take_the_interface(tmp_path, files, expected):
    write_tree(tmp_path, {**CONTAINER_FILES, **files})
    assert include_layers.container_breaches(str(tmp_path), SMALL_INTERFACE_ONLY) == expected


@pytest.mark.parametrize("unit", ["ingest/src/vault/vault_build.cpp", "ingest/src/rev/revision_tables.cpp",
                                  "ingest/tools/graph_listing.cpp", "cli/src/dispatch/query.cpp",
                                  "graph-mcp-server/src/tools/graph_tools.cpp", "method-server/src/server/core/r.cpp",
                                  "pymodule/src/module.cpp", "tools/vantrel_cli_main.cpp"])
def test_real_units_outside_the_engine_take_the_interface(tmp_path, unit):
    # The real rule over the small container: a product unit of any folder outside the engine that includes the
    # definition is refused; the engine's own units and its test-only tools are not.
    rule = dataclasses.replace(include_layers.CONTAINER, header="eng/src/g/box.hpp")
    write_tree(tmp_path, {**CONTAINER_FILES, unit: '#include "g/box.hpp"\n',
                          "engine/src/graph/io/save.cpp": '#include "g/box.hpp"\n',
                          "engine/tools/sample.cpp": '#include "g/box.hpp"\n'})
    assert include_layers.container_breaches(str(tmp_path), rule) == [
        f"{unit}:1: {OUTSIDE_UNIT_REFUSAL}"]


INGEST_LAYERS = [layer for layer in include_layers.LAYERS if layer.reaches is include_layers.INGEST]


@pytest.mark.parametrize("unit", ["ingest/src/process/child.cpp", "ingest/src/parsers/rust/p.cpp",
                                  "ingest/src/builder/shared/walk.cpp", "ingest/src/docs/doc.cpp",
                                  "ingest/src/vault/vault_embeddings.cpp", "ingest/src/manifest/m.cpp",
                                  "ingest/src/builder/load/node_stages.cpp", "ingest/src/rev/revision_build.cpp",
                                  "ingest/src/repo_clone/clone.cpp"])
def test_builder_reaches_the_engine_through_its_interface(tmp_path, unit):
    # The real layers over a small engine: every builder layer may take the container's forward header, its reads,
    # its element writes and retrieval parts, the engine's interface and the worker teams, and is refused any other
    # header of the container's folder and the batches, saved files and procedures the engine's interface wraps.
    engine = "engine/src/graph"
    allowed = ["dir_graph/dir_graph_fwd.hpp", "dir_graph/graph_reads.hpp", "dir_graph/element_writes.hpp",
               "dir_graph/retrieval_parts.hpp", "engine/batch_writes.hpp", "parallel/parallel_for.hpp"]
    refused = ["dir_graph/id_index_lookup.hpp", "dir_graph/node_walk.hpp", "mutation/batch_entry.hpp",
               "io/load_driver.hpp", "languages/cypher/procedures/ontology_procedures.hpp"]
    files = {f"{engine}/{header}": "" for header in allowed + refused}
    # The engine's own headers include what they wrap.
    files[f"{engine}/engine/batch_writes.hpp"] = '#include "graph/mutation/batch_entry.hpp"\n'
    files[unit] = "".join(f'#include "graph/{header}"\n' for header in allowed + refused)
    write_tree(tmp_path, files)
    layer = include_layers.LAYERS[include_layers.layer_of(unit.rsplit("/", 1)[0], include_layers.LAYERS)]
    assert layer in INGEST_LAYERS
    refusal = f"(layer '{layer.name}' may reach only {', '.join(include_layers.INGEST)})"
    assert include_layers.breaches(str(tmp_path), named_only=()) == [
        f"{unit}:{line}: includes {engine}/{header} {refusal}"
        for line, header in enumerate(refused, start=len(allowed) + 1)]


def test_every_builder_layer_is_held_to_the_interface():
    # A builder layer added without the limit would reach the container's folder unchecked.
    ingest = [layer.name for layer in include_layers.LAYERS if any(f.startswith("ingest/src") for f in layer.folders)]
    assert ingest and ingest == [layer.name for layer in INGEST_LAYERS]


SMALL_PARTS = dataclasses.replace(SMALL_CONTAINER, undefined_parts=("eng/src/s/backend.hpp",))
PARTS_REFUSAL = "the container holds it on the heap and names it without defining it"


@pytest.mark.parametrize(
    "files, expected",
    [
        pytest.param({"eng/src/g/box_store.hpp":
                          "class Backend;\nstruct BoxStore {\n  Held<Backend> backend;  // owned\n};\n",
                      "eng/src/s/backend.hpp": "class Backend {};\n",
                      "eng/src/s/scan.cpp": '#include "g/box.hpp"\n#include "s/backend.hpp"\n'},
                     [], id="part-declared-and-included-by-its-users"),
        pytest.param({"eng/src/g/box_store.hpp":
                          '#include "s/rows.hpp"\nstruct BoxStore {\n  Backend backend;  // owned\n};\n',
                      "eng/src/s/rows.hpp": '#include "s/backend.hpp"\n',
                      "eng/src/s/backend.hpp": "class Backend {};\n"},
                     ["eng/src/g/box.hpp: brings eng/src/s/backend.hpp (eng/src/g/box.hpp -> eng/src/g/box_store.hpp "
                      f"-> eng/src/s/rows.hpp -> eng/src/s/backend.hpp; {PARTS_REFUSAL})"],
                     id="part-defined-through-a-chain"),
    ],
)
def test_container_definition_leaves_its_held_parts_undefined(tmp_path, files, expected):
    write_tree(tmp_path, {**CONTAINER_FILES, **files})
    assert include_layers.container_breaches(str(tmp_path), SMALL_PARTS) == expected


def test_the_real_container_names_its_held_parts():
    # The parts the real rule keeps out of the definition are the backend and the type index, and both exist:
    # a renamed header would otherwise pass unseen.
    parts = include_layers.CONTAINER.undefined_parts
    assert {"engine/src/graph/storage/backend.hpp", "engine/src/graph/storage/disk/type_index.hpp"} <= set(parts)
    assert all((REPO_ROOT / part).is_file() for part in parts)


def test_container_check_reads_the_real_records():
    # The real definition's records are found with their fields, so a renamed record header cannot turn the
    # check into one that passes everything.
    records = include_layers.container_records(str(REPO_ROOT), include_layers.CONTAINER.header)
    assert {"store", "provenance", "embeddings", "catalog", "indexes"} <= set(records)
    assert {"backend", "interner", "type_indices"} <= records["store"]
    assert "source_dialect" in records["provenance"]
    # The catalogue is a class in front of its record: the check sees the record's fields through it.
    assert {"schema_definition", "constraint_names"} <= records["catalog"]


# A small engine: "eng/src/api" plays the facade's folder, "eng/src/q" the query internals, of which
# "q/result.hpp" is a record the facade hands out; "api/batches.hpp" still brings internals.
SMALL_FACADE = include_layers.Facade(folders=("eng/src/api",), internals=("eng/src/q",),
                                     vocabulary=("eng/src/q/result.hpp",), excepted=("eng/src/api/batches.hpp",),
                                     roots=("eng/src",))
FACADE_REFUSAL = ("the engine's interface names the engine's internals without including them: declare them, or "
                  "move what callers read into a small header of its own")


@pytest.mark.parametrize(
    "files, expected",
    [
        pytest.param({"eng/src/api/api.hpp": '#include "q/result.hpp"\nnamespace q { struct Executor; }\n',
                      "eng/src/q/result.hpp": '#include "base/value.hpp"\n', "eng/src/base/value.hpp": "",
                      "eng/src/q/executor.hpp": '#include "q/result.hpp"\n'},
                     [], id="records-handed-out-and-internals-declared"),
        pytest.param({"eng/src/api/api.hpp": '#include "base/value.hpp"\n#include "q/executor.hpp"\n',
                      "eng/src/base/value.hpp": "", "eng/src/q/executor.hpp": '#include "q/plan.hpp"\n',
                      "eng/src/q/plan.hpp": ""},
                     [f"eng/src/api/api.hpp: brings eng/src/q/executor.hpp (eng/src/api/api.hpp -> "
                      f"eng/src/q/executor.hpp; {FACADE_REFUSAL})"],
                     id="internal-included-and-what-it-brings-not-listed"),
        pytest.param({"eng/src/api/api.hpp": '#include "q/result.hpp"\n',
                      "eng/src/q/result.hpp": '#include "q/plan.hpp"\n', "eng/src/q/plan.hpp": ""},
                     [f"eng/src/api/api.hpp: brings eng/src/q/plan.hpp (eng/src/api/api.hpp -> "
                      f"eng/src/q/result.hpp -> eng/src/q/plan.hpp; {FACADE_REFUSAL})"],
                     id="record-header-that-brings-an-internal"),
        pytest.param({"eng/src/api/api.hpp": '#include "base/long.hpp"\n#include "base/short.hpp"\n',
                      "eng/src/base/long.hpp": '#include "base/step.hpp"\n', "eng/src/base/step.hpp":
                          '#include "q/plan.hpp"\n',
                      "eng/src/base/short.hpp": '#include "q/plan.hpp"\n', "eng/src/q/plan.hpp": ""},
                     [f"eng/src/api/api.hpp: brings eng/src/q/plan.hpp (eng/src/api/api.hpp -> "
                      f"eng/src/base/short.hpp -> eng/src/q/plan.hpp; {FACADE_REFUSAL})"],
                     id="internal-reached-twice-shown-once-by-its-shortest-chain"),
        pytest.param({"eng/src/api/batches.hpp": '#include "q/plan.hpp"\n', "eng/src/q/plan.hpp": "",
                      "eng/src/api/api.cpp": '#include "q/plan.hpp"\n',
                      "eng/src/api/deep/rows.hpp": '#include "q/plan.hpp"\n'},
                     [f"eng/src/api/deep/rows.hpp: brings eng/src/q/plan.hpp (eng/src/api/deep/rows.hpp -> "
                      f"eng/src/q/plan.hpp; {FACADE_REFUSAL})"],
                     id="excepted-header-and-unit-pass-a-header-in-a-subfolder-does-not"),
    ],
)
def test_engine_interface_keeps_the_internals_out(tmp_path, files, expected):
    write_tree(tmp_path, files)
    assert include_layers.facade_breaches(str(tmp_path), SMALL_FACADE) == expected


def test_the_real_engine_interface_names_headers_that_exist():
    # A renamed folder or record header would otherwise leave the check over nothing, or refuse a record.
    facade = include_layers.FACADE
    assert include_layers.within("engine/src/graph/engine/engine.hpp", facade.folders)
    assert all((REPO_ROOT / folder).is_dir() for folder in facade.folders)
    missing = [path for path in facade.vocabulary + facade.excepted if not (REPO_ROOT / path).is_file()]
    assert missing == []
    assert all(include_layers.within(path, facade.internals) for path in facade.vocabulary)


@pytest.mark.parametrize("facade", [include_layers.FACADE, include_layers.FRONT_END_TESTS],
                         ids=["engine-interface", "front-end-tests"])
def test_every_excepted_interface_header_still_brings_internals(facade):
    # The exceptions may only shrink: a header narrowed since leaves the list.
    found = include_layers.facade_breaches(str(REPO_ROOT), dataclasses.replace(facade, excepted=()))
    assert sorted({line.split(":")[0] for line in found}) == sorted(facade.excepted)


@pytest.mark.parametrize(
    "units, expected",
    [
        pytest.param(False, [], id="headers-only"),
        pytest.param(True, ["eng/tests/rows_test.cpp: brings eng/src/q/plan.hpp (eng/tests/rows_test.cpp -> "
                            "eng/support/rows.hpp -> eng/src/q/plan.hpp; run it through the library)"],
                     id="units-held-through-a-helper-of-another-root"),
    ],
)
def test_rule_over_units_follows_their_helpers(tmp_path, units, expected):
    # A test unit reaches an internal through a helper header of another root; its sibling that includes the
    # helper's declarations only, and the helper's own body, pass.
    write_tree(tmp_path, {"eng/tests/rows_test.cpp": '#include "support/rows.hpp"\n',
                          "eng/tests/listing_test.cpp": '#include "support/listing.hpp"\n',
                          "eng/support/rows.hpp": '#include "q/plan.hpp"\n', "eng/support/listing.hpp": "",
                          "eng/support/listing.cpp": '#include "q/plan.hpp"\n', "eng/src/q/plan.hpp": ""})
    rule = include_layers.Facade(folders=("eng/tests",), internals=("eng/src/q",), units=units,
                                 roots=("eng/src", "eng/tests", "eng"), advice="run it through the library")
    assert include_layers.facade_breaches(str(tmp_path), rule) == expected


def test_front_end_tests_reach_the_shared_helpers():
    # The rule follows a front end's test into the engine's test helpers; without that root it would pass a
    # helper that includes the statement drivers unseen.
    rule = include_layers.FRONT_END_TESTS
    included = include_layers.included_by_source(str(REPO_ROOT), rule.roots)
    for unit in ["cli/tests/real_tree_round_trip_test.cpp", "ingest/tests/builder/disk_root_real_tree_test.cpp"]:
        assert "engine/tests/support/graph_listing.hpp" in include_layers.include_chains(included, unit)


# A statement's faults are found in the semantic layer: in the small tree "src/plan" plays the planner.
SMALL_HELD = (include_layers.HeldElsewhere(("src/plan",), r"\bvariant::[A-Z]\w*", "check in the semantic layer"),)


@pytest.mark.parametrize(
    "files, expected",
    [
        pytest.param({"src/plan/p.cpp": "return check_supplied_parameters(bound, params);\n"
                                        "return EngineError::internal(\"unreachable\");\n"
                                        "// variant::Schema is built by the checks\n",
                      "src/check/c.cpp": "return EngineError(error::variant::Schema{kind, text});\n"},
                     [], id="planner-calls-the-checks"),
        pytest.param({"src/plan/p.cpp": "// plans\nreturn EngineError(error::variant::CypherExecution{m, {}});\n",
                      "src/plan/deep/q.hpp": "using K = variant::Schema;\n"},
                     ["src/plan/deep/q.hpp:1: holds `variant::Schema` (check in the semantic layer)",
                      "src/plan/p.cpp:2: holds `variant::CypherExecution` (check in the semantic layer)"],
                     id="planner-builds-a-fault"),
    ],
)
def test_planner_holds_no_statement_check(tmp_path, files, expected):
    write_tree(tmp_path, files)
    assert include_layers.held_elsewhere_breaches(str(tmp_path), SMALL_HELD) == expected


def test_the_real_planner_is_held_to_it(tmp_path):
    # The real rule on a tree holding the real planner folder: a check moved back into the planner is refused.
    write_tree(tmp_path, {"engine/src/graph/languages/cypher/planner/p.cpp":
                          'return EngineError(error::variant::Schema{kind, "Unknown"});\n'})
    problems = include_layers.held_elsewhere_breaches(str(tmp_path))
    assert [p.split(" (")[0] for p in problems] == [
        "engine/src/graph/languages/cypher/planner/p.cpp:1: holds `variant::Schema`"]


@pytest.mark.parametrize("folder", ["engine/src/graph/languages/cypher/executor/operators/fused",
                                    "engine/src/graph/languages/cypher/executor/expression",
                                    "engine/src/graph/languages/cypher/executor/scalar_functions",
                                    "engine/src/graph/languages/cypher/executor/operators/schema",
                                    "engine/src/graph/languages/cypher/planner",
                                    "engine/src/graph/languages/cypher/semantic",
                                    "engine/src/graph/languages/cypher/pattern",
                                    "engine/src/graph/languages/cypher/procedures",
                                    "engine/src/graph/languages/cypher/statement",
                                    "engine/src/graph/languages/cypher/write",
                                    "engine/src/graph/languages/cypher"])
def test_query_operators_reach_the_container_through_its_interface(tmp_path, folder):
    # The real rule's folders over the small container: an operator reading a record is refused, its accessor
    # passes; the batch writers below the Cypher layer are not held to it.
    rule = dataclasses.replace(include_layers.CONTAINER, header="eng/src/g/box.hpp")
    write_tree(tmp_path, {**CONTAINER_FILES,
                          f"{folder}/op.cpp": "auto& b = ex.graph->store.backend;\nauto n = graph.size();\n",
                          "engine/src/graph/mutation/drive.cpp": "auto& b = graph.store.backend;\n"})
    assert include_layers.container_breaches(str(tmp_path), rule) == [
        f"{folder}/op.cpp:1: reads the container's record `store.backend` (use the container's member functions "
        "or graph/dir_graph/graph_reads.hpp)"]


@pytest.mark.parametrize("unit", ["engine/src/graph/languages/cypher/pattern/guard.cpp",
                                  "engine/src/graph/languages/cypher/executor/helpers.cpp",
                                  "engine/src/graph/languages/cypher/executor/operators/projection/with_clause.cpp",
                                  "engine/src/graph/languages/cypher/executor/operators/schema/index_ddl.cpp",
                                  "engine/src/graph/languages/cypher/executor/operators/procedure/call_clause.cpp",
                                  "engine/src/graph/languages/cypher/procedures/schema_procedures.cpp"])
def test_real_operators_do_not_reach_the_planner(tmp_path, unit):
    # The real layers over a small tree: every operator folder, and the procedures they call, may take the
    # valid-time guards and the plan but no header of the planner; the statement drivers above may.
    cypher = "engine/src/graph/languages/cypher"
    files = {f"{cypher}/planner/planning.hpp": "", f"{cypher}/valid_time_guards/statement_guards.hpp": "",
             f"{cypher}/plan/plan_step.hpp": "",
             f"{cypher}/statement/entry.cpp": '#include "graph/languages/cypher/planner/planning.hpp"\n',
             unit: '#include "graph/languages/cypher/valid_time_guards/statement_guards.hpp"\n'
                   '#include "graph/languages/cypher/plan/plan_step.hpp"\n'
                   '#include "graph/languages/cypher/planner/planning.hpp"\n'}
    write_tree(tmp_path, files)
    layer = include_layers.LAYERS[include_layers.layer_of(unit.rsplit("/", 1)[0], include_layers.LAYERS)]
    assert include_layers.breaches(str(tmp_path), named_only=()) == [
        f"{unit}:3: includes {cypher}/planner/planning.hpp (layer '{layer.name}' may not reach {cypher}/planner)"]


# A small plan folder: "src/mid_a" declares, and each case says where its functions are defined.
SMALL_STEPS_HEADER = (
    "#pragma once\n"
    "namespace n {\n"
    "struct Runner;\n"
    "struct Step {\n"
    "  int size = 0;\n"
    "  std::string name = std::string(\"a\");\n"
    "  Step();\n"
    "  ~Step();\n"
    "  bool operator==(const Step&) const = default;\n"
    "  int inline_one() const { return 1; }\n"
    "  std::string label() const;\n"
    "  void run(Runner& runner) const;\n"
    "};\n"
    "void put(std::string& out, const Step& step);\n"
    "int count(const Step&, int limit = 3);\n"
    "}  // namespace n\n"
)
SMALL_STEPS_DEFINED = (
    "namespace n {\n"
    "Step::Step() = default;\n"
    "Step::~Step() {}\n"
    "std::string Step::label() const { return \"Step\"; }\n"
)
SMALL_STEPS_REST = (
    "void Step::run(Runner&) const {}\n"
    "void put(std::string& out, const n::Step& s) { out += s.label(); }\n"
    "int count(const Step& step, int limit) { return step.size + limit; }\n"
    "}\n"
)


def defined_above_message(line, name):
    return f"src/mid_a/steps.hpp:{line}: declares {name}, which no source of layer 'mid' or below defines"


@pytest.mark.parametrize(
    "files, expected",
    [
        pytest.param({"src/mid_b/steps.cpp": SMALL_STEPS_DEFINED + SMALL_STEPS_REST}, [],
                     id="defined-in-its-layer"),
        pytest.param({"src/mid_a/steps.cpp": SMALL_STEPS_DEFINED + "}\n",
                      "src/low/rest.cpp": "namespace n {\nint n::count(const Step& step, int) { return 0; }\n}\n"
                                          + SMALL_STEPS_REST.replace("int count", "int unused")},
                     [], id="defined-below-and-under-its-namespace"),
        pytest.param({"src/mid_a/steps.cpp": SMALL_STEPS_DEFINED + "}\n",
                      "src/front/run.cpp": "namespace n {\n" + SMALL_STEPS_REST},
                     [defined_above_message(12, "Step::run"), defined_above_message(14, "put"),
                      defined_above_message(15, "count")], id="defined-above"),
        pytest.param({"src/mid_a/steps.cpp": SMALL_STEPS_DEFINED + SMALL_STEPS_REST.replace("const n::Step&", "bool")},
                     [defined_above_message(14, "put")], id="an-overload-of-another-type"),
        pytest.param({"src/mid_a/steps.cpp": SMALL_STEPS_DEFINED
                      + SMALL_STEPS_REST.replace("int count(const Step& step, int limit) { return step.size + limit; }",
                                                 "void use(const Step& s) {\n  if (count(s)) {\n  }\n"
                                                 "  int k = count(s, 2);\n  return count(s);\n}")},
                     [defined_above_message(15, "count")], id="calls-are-no-definitions"),
        pytest.param({"src/mid_a/steps.cpp": "// void Step::run(Runner&) const {}\n"
                                             "const char* t = \"void Step::run(Runner&) const {}\";\n"
                      + SMALL_STEPS_DEFINED + SMALL_STEPS_REST.replace("void Step::run(Runner&) const {}\n", "")},
                     [defined_above_message(12, "Step::run")], id="comments-and-literals-define-nothing"),
    ],
)
def test_declared_functions_defined_in_their_layer_or_below(tmp_path, files, expected):
    write_tree(tmp_path, {"src/mid_a/steps.hpp": SMALL_STEPS_HEADER, **files})
    assert include_layers.definitions_above(str(tmp_path), SMALL_LAYERS, ("src",), ("src/mid_a",)) == expected


# A class template's members are defined outside it under the template's own parameters, and instantiated there.
TEMPLATE_STEP_HEADER = (
    "#pragma once\n"
    "namespace n {\n"
    "template <int Kind, typename Fields>\n"
    "struct Counted : Fields {\n"
    "  std::string label() const;\n"
    "};\n"
    "}  // namespace n\n"
)
TEMPLATE_STEP_DEFINED = (
    "namespace n {\n"
    "template <int Kind, typename Fields>\n"
    "std::string Counted<Kind, Fields>::label() const { return \"Counted\"; }\n"
    "template struct Counted<1, Plain>;\n"
    "}\n"
)


@pytest.mark.parametrize(
    "where, expected",
    [
        pytest.param("src/mid_b/counted.cpp", [], id="defined-in-its-layer"),
        pytest.param("src/front/counted.cpp",
                     ["src/mid_a/steps.hpp:5: declares Counted::label, which no source of layer 'mid' or below defines"],
                     id="defined-above"),
    ],
)
def test_template_members_defined_under_their_parameters(tmp_path, where, expected):
    write_tree(tmp_path, {"src/mid_a/steps.hpp": TEMPLATE_STEP_HEADER, where: TEMPLATE_STEP_DEFINED})
    assert include_layers.definitions_above(str(tmp_path), SMALL_LAYERS, ("src",), ("src/mid_a",)) == expected


def test_the_real_plan_headers_are_read():
    # The check reads the real plan folder's declarations, members and free functions alike, so that a moved
    # folder or a parse that finds nothing cannot turn it into one that passes everything.
    declared = set()
    for folder in include_layers.DEFINED_BELOW:
        assert (REPO_ROOT / folder).is_dir()
        for header in sorted((REPO_ROOT / folder).glob("*.hpp")):
            declared |= {d.shown() for d in include_layers.header_declarations(folder, header.read_text())}
    assert {"render_step", "PlanStep::operator==", "PlanStep::~PlanStep", "CountStep::label"} <= declared


@pytest.mark.parametrize(
    "unit, text, expected",
    [
        pytest.param("engine/src/graph/languages/cypher/pattern/scan.cpp",
                     '#include "graph/storage/backend_reads.hpp"\n#include "graph/storage/backend_capabilities.hpp"\n',
                     [], id="operations-and-capabilities"),
        pytest.param("engine/src/graph/languages/cypher/pattern/scan.cpp",
                     '#include "graph/storage/backend_reads.hpp"\n#include "graph/storage/memory_graph.hpp"\n',
                     ["engine/src/graph/languages/cypher/pattern/scan.cpp:2: includes "
                      "engine/src/graph/storage/memory_graph.hpp"], id="in-memory-graph"),
        pytest.param("engine/src/graph/languages/cypher/executor/release.hpp",
                     '#include "graph/storage/disk/record_arena.hpp"\n',
                     ["engine/src/graph/languages/cypher/executor/release.hpp:1: includes "
                      "engine/src/graph/storage/disk/record_arena.hpp"], id="disk-arena-in-a-header"),
        pytest.param("engine/src/graph/languages/cypher/planner/pass.cpp",
                     '#include "graph/storage/backend.hpp"\n#include "graph/storage/disk_graph.hpp"\n',
                     ["engine/src/graph/languages/cypher/planner/pass.cpp:1: includes "
                      "engine/src/graph/storage/backend.hpp",
                      "engine/src/graph/languages/cypher/planner/pass.cpp:2: includes "
                      "engine/src/graph/storage/disk_graph.hpp"], id="variant-and-disk-graph"),
        # Below the Cypher layer the container reads the variants it dispatches over.
        pytest.param("engine/src/graph/dir_graph/reads.cpp", '#include "graph/storage/disk_graph.hpp"\n',
                     [], id="container-below-cypher"),
        # The scan reads typed columns through the storage's column reads, not the column store's layout.
        pytest.param("engine/src/graph/languages/cypher/executor/expression/scan_block.cpp",
                     '#include "graph/storage/column_reads.hpp"\n', [], id="column-reads"),
        pytest.param("engine/src/graph/languages/cypher/executor/expression/scan_block.cpp",
                     '#include "graph/storage/column_store/column_store.hpp"\n',
                     ["engine/src/graph/languages/cypher/executor/expression/scan_block.cpp:1: includes "
                      "engine/src/graph/storage/column_store/column_store.hpp (read properties through the "
                      "storage's operations, the node views or graph/storage/column_reads.hpp)"],
                     id="former-column-reader"),
        pytest.param("engine/src/graph/languages/cypher/executor/expression/scan_other.cpp",
                     '#include "graph/storage/column_store/column_store.hpp"\n',
                     ["engine/src/graph/languages/cypher/executor/expression/scan_other.cpp:1: includes "
                      "engine/src/graph/storage/column_store/column_store.hpp (read properties through the "
                      "storage's operations, the node views or graph/storage/column_reads.hpp)"],
                     id="new-column-reader"),
        pytest.param("engine/src/graph/languages/cypher/executor/expression/scan_block.cpp",
                     '#include "graph/storage/memory_graph.hpp"\n',
                     ["engine/src/graph/languages/cypher/executor/expression/scan_block.cpp:1: includes "
                      "engine/src/graph/storage/memory_graph.hpp"], id="column-reader-reaching-a-variant"),
    ],
)
def test_cypher_includes_no_storage_variant(tmp_path, unit, text, expected):
    write_tree(tmp_path, {unit: text, **{f"engine/src/graph/storage/{name}": "" for name in (
        "backend.hpp", "backend_reads.hpp", "backend_capabilities.hpp", "memory_graph.hpp", "disk_graph.hpp",
        "disk/record_arena.hpp", "column_store/column_store.hpp", "column_reads.hpp")}})
    problems = include_layers.refused_breaches(include_layers.read_includes(str(tmp_path), ("engine/src",)))
    variant_advice = " (use the storage's operations or graph/storage/backend_capabilities.hpp)"
    assert [p.removesuffix(variant_advice) for p in problems] == expected


def test_every_column_reader_still_reads_columns():
    # A reader that stops including the column store, or moves, would keep an exception nothing needs: the
    # list only shrinks.
    readers = set(include_layers.COLUMN_READERS)
    reading = {include.source for include in include_layers.read_includes(str(REPO_ROOT), ("engine/src",))
               if include.source in readers and include.target.startswith("engine/src/graph/storage/column_store/")}
    assert sorted(readers - reading) == []


@pytest.mark.parametrize(
    "text, expected",
    [
        pytest.param("if (!storage::storage_reads_in_parallel(graph.backend())) return;\n"
                     "// backend().kind() is asked by the storage layer\n"
                     "if (value.kind() == ValueKind::String) return;\n", [], id="capability-and-value-kind"),
        pytest.param("if (graph.backend().kind() == storage::BackendKind::Disk) return;\n",
                     ["1: holds `backend().kind(`", "1: holds `BackendKind`"], id="kind-test"),
        pytest.param("const auto* m = ex.graph->backend().memory_graph();\nif (backend.disk() == nullptr) {}\n"
                     "if (backend->mapped()) {}\n",
                     ["1: holds `backend().memory_graph(`", "2: holds `backend.disk(`", "3: holds `backend->mapped(`"],
                     id="variant-reached"),
    ],
)
def test_cypher_branches_on_no_storage_kind(tmp_path, text, expected):
    write_tree(tmp_path, {"engine/src/graph/languages/cypher/pattern/scan.cpp": text})
    problems = include_layers.held_elsewhere_breaches(str(tmp_path))
    assert [p.split(" (")[0].split("scan.cpp:", 1)[1] for p in problems] == expected


# Outside the storage layer the storage is asked what it offers: in the small tree "src/st" plays the storage and
# "src/io/save.cpp" is listed as still holding the kind (it chooses it).
SMALL_KIND = (include_layers.HeldElsewhere(("src",), include_layers.BACKEND_KIND_TEST, "ask the storage",
                                           left_out=("src/st",), holders=("src/io/save.cpp",)),)
KIND_SAVE = "if (graph_backend(*graph).disk() != nullptr) return save_disk(graph);\n"


@pytest.mark.parametrize(
    "files, expected",
    [
        pytest.param({"src/desc/d.cpp": "if (storage::storage_directory_is_store(graph_backend(graph))) add();\n"
                                        "if (row.kind() == ValueKind::String) add();\n"
                                        "// graph_backend(graph).kind() is the storage's own question\n",
                      "src/st/caps.cpp": "return backend.kind() == BackendKind::Disk;\n", "src/io/save.cpp": KIND_SAVE},
                     [], id="capabilities-asked"),
        pytest.param({"src/desc/d.cpp": "x;\nif (graph_backend(graph).kind() == storage::BackendKind::Disk) add();\n",
                      "src/io/save.cpp": KIND_SAVE},
                     ["src/desc/d.cpp:2: holds `graph_backend(graph).kind(` (ask the storage)",
                      "src/desc/d.cpp:2: holds `BackendKind` (ask the storage)"], id="kind-tested"),
        pytest.param({"src/cli/run.cpp": "if (!engine::is_disk_graph(*g) && !engine::is_mapped_graph(*g)) keep();\n",
                      "src/dir/walk.cpp": "const auto* m = store.backend->memory_graph();\n"
                                          "auto* d = graph_backend_for_write(graph).disk_for_write();\n",
                      "src/io/save.cpp": KIND_SAVE},
                     ["src/cli/run.cpp:1: holds `is_disk_graph` (ask the storage)",
                      "src/cli/run.cpp:1: holds `is_mapped_graph` (ask the storage)",
                      "src/dir/walk.cpp:1: holds `backend->memory_graph(` (ask the storage)",
                      "src/dir/walk.cpp:2: holds `graph_backend_for_write(graph).disk_for_write(` (ask the storage)"],
                     id="variant-reached"),
        pytest.param({"src/io/save.cpp": "return save_portable(graph);\n"},
                     ["src/io/save.cpp: listed as holding it but no longer does (take it off the list)"],
                     id="holder-freed"),
    ],
)
def test_storage_kind_held_by_the_storage(tmp_path, files, expected):
    write_tree(tmp_path, files)
    assert include_layers.held_elsewhere_breaches(str(tmp_path), SMALL_KIND) == expected


def test_every_real_kind_holder_exists():
    assert [holder for holder in include_layers.KIND_HOLDERS if not (REPO_ROOT / holder).is_file()] == []


@pytest.mark.parametrize("unit, held", [
    ("engine/src/graph/mutation/graph_extension.cpp", True), ("cli/src/dispatch/run_command.cpp", True),
    ("graph-mcp-server/src/tools/state.cpp", True), ("engine/src/graph/storage/backend_capabilities.cpp", False)])
def test_the_real_rule_refuses_a_kind_test_outside_storage(tmp_path, unit, held):
    write_tree(tmp_path, {unit: "if (graph_backend(graph).kind() != storage::BackendKind::Memory) return;\n"})
    problems = [p for p in include_layers.held_elsewhere_breaches(str(tmp_path)) if p.startswith(unit + ":")]
    assert [p.split(" (")[0] for p in problems] == (
        [f"{unit}:1: holds `graph_backend(graph).kind(`", f"{unit}:1: holds `BackendKind`"] if held else [])


# A small tree for the record opener: "Opener" in "eng/src/box/opener.hpp" opens the records; the box's own
# tests may use it, "eng/tests/left.cpp" is listed as a test that still does, the rest set graphs up through
# the box's interface.
SMALL_OPENER = include_layers.RecordOpener(
    name="Opener", header="eng/src/box/opener.hpp", folders=("eng/tests", "bench"), owners=("eng/tests/box",),
    users=("eng/tests/left.cpp",), advice="use the box's interface")
OPENER_USE = '#include "box/opener.hpp"\nint f(Box& b) { return Opener::records(b).size; }\n'
# A small engine for the storage seal: "eng/src/cy" plays the Cypher layer, "eng/src/st" the storage, of which the
# backend, the slots and the "disk/" folder are the variants' own code; "st/scan.hpp" is excepted (it still brings
# the slots).
SMALL_SEAL = include_layers.SealedInternals(
    folders=("eng/src/cy",), internals=("eng/src/st/backend.hpp", "eng/src/st/slots.hpp", "eng/src/st/disk"),
    passages=("eng/src/st/scan.hpp",), roots=("eng/src",), advice="read through the scans")
SMALL_STORAGE = {"eng/src/st/backend.hpp": '#include "st/slots.hpp"\n', "eng/src/st/slots.hpp": "",
                 "eng/src/st/disk/arena.hpp": "", "eng/src/st/scan.hpp": '#include "st/slots.hpp"\n',
                 "eng/src/st/reads.hpp": "class GraphBackend;\n",
                 "eng/src/cy/uses_scan.cpp": '#include "st/scan.hpp"\n'}


@pytest.mark.parametrize(
    "files, expected",
    [
        pytest.param({"eng/tests/box/records_test.cpp": OPENER_USE, "eng/tests/left.cpp": OPENER_USE,
                      "eng/tests/moved.cpp": '#include "box/box.hpp"\nint f(Box& b) { return b.size(); }\n'},
                     [], id="owners-and-listed-users"),
        pytest.param({"eng/tests/left.cpp": OPENER_USE, "eng/tests/moved.cpp": OPENER_USE},
                     ["eng/tests/moved.cpp:1: includes eng/src/box/opener.hpp (use the box's interface)",
                      "eng/tests/moved.cpp:2: names Opener (use the box's interface)"], id="a-moved-test-goes-back"),
        pytest.param({"eng/tests/left.cpp": OPENER_USE,
                      "bench/b.cpp": '#include "fixture.hpp"\nusing eng::Opener;\n',
                      "eng/tests/sub/fixture.hpp": '#include "../../src/box/opener.hpp"\n'},
                     ["bench/b.cpp:2: names Opener (use the box's interface)",
                      "eng/tests/sub/fixture.hpp:1: includes eng/src/box/opener.hpp (use the box's interface)"],
                     id="a-benchmark-and-a-fixture-header"),
        pytest.param({"eng/tests/left.cpp": OPENER_USE,
                      "eng/tests/words.cpp": '// Opener is not used here.\nconst char* t = "Opener";\nint OpenerCount;\n'},
                     [], id="comments-literals-and-longer-names"),
        pytest.param({"eng/tests/left.cpp": '#include "box/box.hpp"\nint f(Box& b) { return b.size(); }\n'},
                     ["eng/tests/left.cpp: listed as a user of Opener but no longer uses it (take it off the list)"],
                     id="a-listed-user-that-moved"),
        pytest.param({}, ["eng/tests/left.cpp: listed as a user of Opener but no longer uses it (take it off the list)"],
                     id="a-listed-user-that-is-gone"),
    ],
)
def test_record_opener_used_only_where_allowed(tmp_path, files, expected):
    write_tree(tmp_path, {"eng/src/box/opener.hpp": "struct Opener {};\n", **files})
    assert include_layers.record_opener_breaches(str(tmp_path), SMALL_OPENER) == expected


@pytest.mark.parametrize(
    "files, expected",
    [
        pytest.param({"eng/src/cy/match.cpp": '#include "st/reads.hpp"\n'}, [], id="reads-declaring-the-backend"),
        pytest.param({"eng/src/cy/match.cpp": '#include "st/reads.hpp"\n#include "cy/rows.hpp"\n',
                      "eng/src/cy/rows.hpp": '#include "st/guard.hpp"\n', "eng/src/st/guard.hpp":
                          '#include "st/disk/arena.hpp"\n'},
                     ["eng/src/cy/match.cpp: brings eng/src/st/disk/arena.hpp (eng/src/cy/match.cpp -> "
                      "eng/src/cy/rows.hpp -> eng/src/st/guard.hpp -> eng/src/st/disk/arena.hpp; read through the "
                      "scans)",
                      "eng/src/cy/rows.hpp: brings eng/src/st/disk/arena.hpp (eng/src/cy/rows.hpp -> "
                      "eng/src/st/guard.hpp -> eng/src/st/disk/arena.hpp; read through the scans)"],
                     id="internal-of-a-folder-through-a-chain-of-headers"),
        pytest.param({"eng/src/cy/match.cpp": '#include "st/backend.hpp"\n'},
                     ["eng/src/cy/match.cpp: brings eng/src/st/backend.hpp (eng/src/cy/match.cpp -> "
                      "eng/src/st/backend.hpp; read through the scans)"],
                     id="variant-included-and-what-it-brings-not-listed"),
        pytest.param({"eng/src/cy/match.cpp": '#include "st/scan.hpp"\n'}, [], id="excepted-header-passes"),
        pytest.param({"eng/src/st/reads.hpp": '#include "st/backend.hpp"\n', "eng/src/dg/graph.hpp":
                          '#include "st/backend.hpp"\n'},
                     [], id="below-the-layer-held-to-nothing"),
    ],
)
def test_cypher_layer_keeps_storage_variant_code_out_of_its_closure(tmp_path, files, expected):
    write_tree(tmp_path, {**SMALL_STORAGE, **files})
    assert include_layers.sealed_breaches(str(tmp_path), SMALL_SEAL) == expected


@pytest.mark.parametrize(
    "files, expected",
    [
        pytest.param({}, [], id="excepted-header-still-needed"),
        pytest.param({"eng/src/st/scan.hpp": "class GraphBackend;\n"},
                     ["eng/src/st/scan.hpp: excepted, but it brings no internal any more"],
                     id="excepted-header-narrowed-since"),
        pytest.param({"eng/src/cy/uses_scan.cpp": '#include "st/reads.hpp"\n'},
                     ["eng/src/st/scan.hpp: excepted, but no file of eng/src/cy reaches it any more"],
                     id="excepted-header-no-longer-used"),
        pytest.param({"eng/src/cy/uses_scan.cpp": '#include "st/backend.hpp"\n', "eng/src/st/backend.hpp":
                          '#include "st/scan.hpp"\n'},
                     ["eng/src/st/scan.hpp: excepted, but no file of eng/src/cy reaches it any more"],
                     id="excepted-header-reached-only-past-an-internal"),
    ],
)
def test_excepted_storage_headers_are_still_needed(tmp_path, files, expected):
    write_tree(tmp_path, {**SMALL_STORAGE, **files})
    assert include_layers.needless_passages(str(tmp_path), SMALL_SEAL) == expected


@pytest.mark.parametrize(
    "walk, breaches, needless",
    [
        pytest.param('#include "st/slots.hpp"\n', [], [], id="excepted-file-still-reading-the-slots"),
        pytest.param('#include "st/reads.hpp"\n', [],
                     ["eng/src/cy/walk.cpp: excepted, but it brings no internal any more"],
                     id="excepted-file-narrowed-since"),
        pytest.param('#include "st/scan.hpp"\n', [],
                     ["eng/src/cy/walk.cpp: excepted, but it brings no internal any more"],
                     id="excepted-file-reaching-the-slots-only-through-an-excepted-header"),
    ],
)
def test_a_file_of_the_layer_may_be_excepted(tmp_path, walk, breaches, needless):
    rule = dataclasses.replace(SMALL_SEAL, passages=SMALL_SEAL.passages + ("eng/src/cy/walk.cpp",))
    write_tree(tmp_path, {**SMALL_STORAGE, "eng/src/cy/walk.cpp": walk})
    assert include_layers.sealed_breaches(str(tmp_path), rule) == breaches
    assert include_layers.needless_passages(str(tmp_path), rule) == needless


@pytest.mark.parametrize(
    "view, needless",
    [
        pytest.param('#include "st/scan.hpp"\n#include "st/disk/arena.hpp"\n', [],
                     id="bringing-an-internal-of-its-own"),
        pytest.param('#include "st/scan.hpp"\n',
                     ["eng/src/st/view.hpp: excepted, but it brings no internal any more"],
                     id="bringing-internals-only-through-another-excepted-header"),
        pytest.param('#include "st/scan.hpp"\n#include "st/plain.hpp"\n',
                     ["eng/src/st/view.hpp: excepted, but it brings no internal any more"],
                     id="and-through-headers-that-bring-none"),
    ],
)
def test_an_excepted_header_behind_another_is_needless(tmp_path, view, needless):
    # What the other excepted header brings is let through there: this one adds nothing to the exceptions.
    rule = dataclasses.replace(SMALL_SEAL, passages=SMALL_SEAL.passages + ("eng/src/st/view.hpp",))
    write_tree(tmp_path, {**SMALL_STORAGE, "eng/src/st/view.hpp": view, "eng/src/st/plain.hpp": "",
                          "eng/src/cy/uses_view.cpp": '#include "st/view.hpp"\n'})
    assert include_layers.sealed_breaches(str(tmp_path), rule) == []
    assert include_layers.needless_passages(str(tmp_path), rule) == needless


def test_the_real_storage_seal_names_headers_that_exist():
    # A moved header would leave its exception or its internal matching nothing.
    rule = include_layers.CYPHER_STORAGE_SEAL
    missing = [path for path in rule.passages + rule.internals if not (REPO_ROOT / path).exists()]
    assert missing == []
    assert len(set(rule.passages)) == len(rule.passages)


def test_every_excepted_storage_header_is_still_needed():
    # The exceptions may only shrink: a header narrowed since, or no longer reached, leaves the list.
    assert include_layers.needless_passages(str(REPO_ROOT)) == []
