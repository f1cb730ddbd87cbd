/*
 * Holds the built-in skill documents as raw string literals and hands them out as name and text
 * pairs. Each document is stored as a front matter block and a Markdown body, and a table names
 * the parts and says whether the shared code-graph paragraph goes between them. The first request
 * joins the parts into a list that stays cached for the life of the process. A second function
 * filters that list by the server's conditions and returns copies. The filter matches on the names
 * in the table and does not read the front matter, so a skill's name, its table row and its
 * condition have to be kept in step by hand.
 */
#include "builtin_skill_documents.hpp"

#include <string>

namespace tessel::mcp {

namespace {

// The opening of every document about the code tools: the order in which they answer a code question.
constexpr std::string_view kCodeGraphWorkflow = R"doc(> Code-graph workflow: `graph_overview` → `cypher_query` → `grep` for literal text only → `read_source` or `read_code_source(qualified_name=…)`.
> Never `grep` for a definition, caller, or call site — that is a `cypher_query` question.
)doc";

// The literal opens with the three dashes right after the parenthesis because a front matter block
// has to be the very first thing in a document; a line break there would push it down. Being raw,
// it keeps each backslash before a quote, and YAML needs those to escape quotes inside the
// double-quoted description. The lines starting with a hash are YAML comments and travel with the
// text. This is the one front block here that sets a delivery key.
constexpr std::string_view kCypherQueryFront = R"doc(---
name: cypher_query
description: "Run Cypher against the active knowledge graph to answer structural questions — what calls what, what's connected to what, what types exist, what matches a predicate. TRIGGER when the user asks about graph entities by label, property, or relationship (e.g. \"functions that call X\", \"structs that implement this trait\", \"modules importing this one\"), needs counts/aggregations across a type, or wants to traverse multi-hop paths. ALSO TRIGGER when text search via grep would be the obvious move BUT the question is structural (\"where is X defined?\" is a graph question, not a regex question — exact, not fuzzy). SKIP for whole-file reads, file-tree exploration or symbol lookups when you already have a qualified_name: those are the source tools (read_source, list_source, read_code_source) on a server that lists them. SKIP when you don't know the schema yet — call graph_overview first."
applies_to:
  ferrule: ">=0.3.36"
  tessel_mcp_server: ">=0.9.31"
references_tools:
  - cypher_query
references_arguments:
  - cypher_query.query
auto_inject_hint: true
# Eager on purpose: Cypher must be written correctly before any result exists to learn from, so this
# body shapes the very first call's `query` argument, the case the eager tier is reserved for. Every other
# built-in skill is lazy and fetched with skill(name) when its routing line matches.
delivery: eager
---

)doc";
// The row limits are repeated across several sections, so 15 and 200 must be changed everywhere at
// once. With 120 rows the plain answer shows 15 inline and the CSV form shows all 120; with 500
// rows the CSV stops at 200 and its notice names 500, which is why the text sends large results to
// aggregation or paging. This document is offered under all conditions, so its mentions of grep
// and the source tools are qualified by whether the server has them.
constexpr std::string_view kCypherQueryBody = R"doc(# `cypher_query` methodology

## Overview

`cypher_query` runs a Cypher statement against the active graph and returns up to **15 rows** inline, plus the
complete result as structured content. Append `FORMAT CSV` to the query to widen the inline text (see below).
When you do not know the schema yet, call `graph_overview` first: the node types, property names and edge types
it lists are what your `MATCH` patterns must use.

Standard openCypher works: `MATCH`, `OPTIONAL MATCH`, `WHERE`, `WITH`, `UNWIND`, `RETURN`, `ORDER BY`, `SKIP`,
`LIMIT`, `DISTINCT`, variable-length paths, and the aggregations `count`, `sum`, `avg`, `min`, `max` and
`collect`. What `graph_overview` lists under `<extensions>` are Tessel additions on top of that language, not a
substitute dialect: write ordinary Cypher and reach for an extension only when it names what you need.

## Quick reference

| task | pattern |
|---|---|
| nodes by label and predicate | `MATCH (f:Function) WHERE f.name STARTS WITH 'parse' RETURN f.name, f.file_path` |
| count by label | `MATCH (n:Class) RETURN count(n)` |
| one-hop traversal | `MATCH (a:Function)-[:CALLS]->(b:Function {name: $name}) RETURN a.name` |
| variable-length traversal | `MATCH (a:Function {name: $name})-[:CALLS*1..3]->(b) RETURN DISTINCT b.name` |
| bind a value | pass `params: {"name": "main"}` and write `$name` in the query |
| aggregate by group | `MATCH (f:Function) RETURN f.module AS module, count(*) AS n ORDER BY n DESC LIMIT 10` |
| a larger result | `MATCH (f:Function) RETURN f.name, f.file_path FORMAT CSV` |

## Return rows, not whole nodes

The 15-row cap counts rows. A row that returns a whole node (`RETURN n`) carries every property of that node,
source text and long JSON strings included, so fifteen of them can fill the answer with data you never read.
Return the properties you need: `RETURN n.name, n.file_path, n.line_number`.

## `FORMAT CSV`

`FORMAT CSV` is not uncapped. The inline CSV body carries at most **200 data rows**; beyond that it is trimmed
and a trailing notice names the true row count and the full byte size. Only when the operator has set
`extensions.csv_http_server: true` is the complete result also written to a temporary file and returned as a
local fetch URL ending in `/<hash>.csv`; no query can turn that on.

- Use it for results of 15 to 200 rows.
- Do not use it for fewer than 15 rows: the plain answer already shows them.
- Do not use it to get the whole of a large result: aggregate, or page with `LIMIT` and `SKIP`.
- Do not use it to drill into entities: query the few you need by name.

## Property shape

Read the `sample` value and the `coverage` percentage that `graph_overview` prints for each property before you
filter on it. A property with `coverage="12%"` is absent on most nodes, so `WHERE n.prop = ...` silently skips
the rest; a `sample` that is a JSON string needs `parse_json()` before you can look inside it.

## Common pitfalls

- ✗ Writing Cypher without an overview, guessing labels like `:Method` or `:Func`.
  ✓ `graph_overview` first, then the labels and properties it lists.
- ✗ `MATCH (n) RETURN n LIMIT 5` on a large graph: unlabelled, whole nodes, and nothing learned about the shape.
  ✓ `MATCH (n:Function) RETURN n.name, n.file_path LIMIT 5`.
- ✗ Re-querying with variations after zero rows.
  ✓ Check the names: the label, the property, the exact value (case matters).
- ✗ Matching a display name where the type's identifier is meant.
  ✓ Use the property `graph_overview` shows as the type's `id_alias`.
- ✓ Overview first, specific properties in `RETURN`, `LIMIT` while exploring.

## When this tool is wrong

- You do not know which types exist: `graph_overview`.
- The question is about literal text (log strings, comments, TODOs): `grep`, when the server has source roots.
- You want a file or a directory: the source tools (read_source, list_source) of a server that lists them.

## Format quirks

Values are bound through the `params` argument, which fills `$name` both in inline property maps
(`{name: $name}`) and in `WHERE`. A `$name` the query uses but `params` omits is an error, never an empty result.
)doc";

// The description uses single quotes in its types example, so that part needs no escaping inside
// the double-quoted YAML value. The three arguments listed under references_arguments are the ones
// the body's drill-down patterns demonstrate; renaming one means editing both literals. Like the
// cypher_query block it has no applies_when key, and the filter below likewise lets it through
// unconditionally.
constexpr std::string_view kGraphOverviewFront = R"doc(---
name: graph_overview
description: "Read the active graph's schema — node types, property shapes (with example values), edge connectivity. TRIGGER as the FIRST call against any unfamiliar graph before writing Cypher; the cost is one round trip and the value is correctly-shaped queries on the next attempt. ALSO TRIGGER when you've been getting zero rows from cypher_query and suspect the schema differs from your mental model. ALSO TRIGGER when narrowing into one node type (`types=['Function']`) to see its full property catalogue with sample values. SKIP when you already have the schema cached from an earlier call in this session AND the graph hasn't been mutated. SKIP for file-system layout (use list_source) — graph_overview describes nodes/edges, not directories."
applies_to:
  ferrule: ">=0.3.36"
  tessel_mcp_server: ">=0.9.31"
references_tools:
  - graph_overview
references_arguments:
  - graph_overview.types
  - graph_overview.connections
  - graph_overview.cypher
references_properties: []
auto_inject_hint: true
---

)doc";
// The compact notation uses the same code for opposite ends of two scales: vl as a size means
// 10,000 nodes or more, while vl as a richness means fewer than 4 properties. A type with 850
// nodes and 12 counted properties reads as [m,m], and one with 12,000 nodes and 3 properties as
// [vl,vl]. The bounds are exclusive, so exactly 1,000 nodes is already l. The 15 here limits
// distinct values listed per property and is separate from the 15-row limit in the cypher_query
// text.
constexpr std::string_view kGraphOverviewBody = R"doc(# `graph_overview` methodology

## Overview

`graph_overview` returns an XML description of the active graph's schema: every node type with its property
catalogue (one example value per property) and every edge type with its source and target shapes and counts.
It fits the response budget on a graph of any size, so calling it costs one round trip and saves several
failed queries.

## Reading the output

- A `graph` element holds one `type` element per label, with the attributes `name`, `count`, `id_alias` (the
  property that identifies a node of the type) and `title_alias` (the property that names it for people).
- Inside a type, `properties` holds one `prop` element per property, with `name`, `type`, `unique`, and either
  `vals` or `sample`:
  - `vals="a|b|c"` lists every distinct value when there are at most 15;
  - `sample` shows one example value otherwise;
  - `coverage="51%"` means the property is present on only that share of the type's nodes; no `coverage`
    means every node has it.
- `connections` holds `out` elements (`type`, `target`, `count`) and `in` elements (`type`, `source`, `count`).
  Edge properties are typed as `name:Type`.
- A `more` element with a count inside `connections` means the map was capped: `graph_overview(connections=True)`
  drills in.
- On a larger graph the bare overview is compact: `types` lists every type in one line as `Name[size,richness]`,
  without its properties. The size is the type's node count: `vs` below 10, `s` below 100, `m` below 1,000, `l`
  below 10,000, `vl` more. The richness counts the properties its nodes carry besides `id`, `title` and `type`
  (the keys `keys(n)` gives them): `vl` below 4 properties, `l` below 9, `m` below 16, `h` below 31, `vh` more.
  A property the type declares but none of its nodes holds is not counted. A third entry names
  what the type carries: `ts` time series, `geo` geometries, `loc` locations, `vec` embeddings.
  `graph_overview(types=['Name'])` gives a type's full catalogue.

## Drill-down patterns

1. A bare call first: `graph_overview()`.
2. One type's full catalogue: `graph_overview(types=['Function'])`.
3. Several types at once: `graph_overview(types=['Function', 'Class'])`.
4. Every connection with its counts: `graph_overview(connections=True)`.
5. The Cypher reference for the clauses you are about to use: `graph_overview(cypher=['MATCH', 'WHERE'])`;
   `cypher=True` gives the whole reference.
6. Data itself is a `cypher_query` question.

## Common pitfalls

- Skipping the overview and guessing labels.
- Forgetting the schema later in a long session: call it again, it is small.
- Ignoring `sample`: it tells you whether a value is a plain string, a number or a JSON string.
- Asking for `connections=True` before a bare overview: the bare call already shows the common edges.

## Behaviour notes

- The manifest's `overview_prefix:` text precedes the bare overview.
- With `builtins.temp_cleanup: on_overview`, every bare overview wipes the `temp/` directory, which bounds the
  disk used by `FORMAT CSV` exports.
- On disk-backed graphs the property statistics sample 200 nodes per type; the output has the same shape.

## When this tool is wrong

- You already have the schema from this session and the graph has not changed.
- You want a directory tree: list_source, on a server that lists it.
- You want one entity's properties: `cypher_query`.
)doc";

// The applies_when entry ties the skill to the registration of the save tool, but it is plain text
// to this code: offered_builtin_skills returns this document under any conditions. The body
// therefore has to make sense to a reader on a server without the tool, and it has a section for
// that case.
constexpr std::string_view kSaveGraphFront = R"doc(---
name: save_graph
description: "Persist the active graph to its bound `.tsl` file after mutating Cypher (CREATE / SET / DELETE / MERGE / REMOVE). TRIGGER after a chain of mutations the user explicitly wants kept. ALSO TRIGGER when the user says \"save\" or \"commit\" in the context of graph edits. SKIP for exploratory mutations the user is iterating on. The tool registers when `builtins.save_graph: true` or writable mode is enabled."
applies_to:
  ferrule: ">=0.3.36"
  tessel_mcp_server: ">=0.9.31"
references_tools:
  - save_graph
references_arguments: []
auto_inject_hint: true
applies_when:
  tool_registered: save_graph
---

)doc";
// Two permissions are kept apart throughout: the save switch exposes the tool, while writable mode
// also allows mutations. The refusals are kept apart too, because their remedies differ. If
// another client holds the file, the answer is to wait and then reload; if the file changed on
// disk, it is to save elsewhere or discard; if there are unsaved changes, a reload needs the
// explicit discard flag. Merging these entries would steer a reader into losing edits that only
// needed a retry. The quoted error sentence is useful only while it matches what the tool reports.
constexpr std::string_view kSaveGraphBody = R"doc(# `save_graph` methodology

## Overview

`save_graph` writes the active graph back to its bound `.tsl` file. Call it once, after a coherent chain of
mutations the user wants kept. The tool registers with `builtins.save_graph: true` or on a write-enabled server
(`--writable` or `extensions.writable: true`); the switch alone exposes saving, it does not authorise Cypher
mutations.

## When the tool is not registered

Tell the user: "The server doesn't have save enabled — the operator can set `builtins.save_graph: true`, or
enable writable mode when graph mutations are intended." Never write the graph file through other tools. On a
write-enabled server `save_graph_as` saves to another path.

## What is saved

All nodes, edges and schema metadata. Not saved: embedder state, source-tool bindings, workspace state.

## When to call it

- Once per chain of mutations: each call writes the whole file, in every storage mode.
- Not after reads, and not after try-it-and-see mutations the user is still iterating on.
- A restart of the server discards unsaved changes.

## Sharing the file

The server holds the file's cross-process writer lease only between the first unsaved change and the save that
publishes it. While it is held, other clients' writes are refused with the holder named. A refused write never
changed anything.

## Error modes

- "save_graph requires --graph mode (no source path bound)." — the graph was built from sources (workspace,
  watch and source-root modes): there is no file to write back to; `save_graph_as` writes one.
- A write refused because another client holds the file open for writing: keep querying, retry after that client
  saves, then `reload_graph`. Never delete the `.lock` file — the lock lives in the operating system, not in it.
- A save refused because the file changed on disk since it was loaded: either `save_graph_as` to another path
  (which also releases the first file), or `reload_graph(discard_unsaved=true)` to drop your changes. There is no
  merge.
- `reload_graph`, `load_graph` and `create_graph` are refused while there are unsaved changes;
  `discard_unsaved=true` on `reload_graph` is the only way to drop them.
- Operating-system errors are passed on verbatim.
- A read-only graph has already failed its mutations earlier; there is nothing to save.
)doc";

// Both the tool and cypher_query are referenced because the body's method is a query over Image
// nodes followed by a fetch of the chosen paths. The applies_when condition is not evaluated here,
// and offered_builtin_skills returns this skill under any conditions.
constexpr std::string_view kFetchImagesFront = R"doc(---
name: fetch_images
description: "How to get at the pictures this server's vault contains without pulling megabytes you did not ask for. TRIGGER when a note references an image and the answer depends on what the image shows, when a query returned `Image` nodes and you must decide which to look at, or when `fetch_images` refused something. SKIP when the image is decoration, when the note's text already answers the question, and for every non-image file — `fetch_images` delivers images only."
applies_to:
  ferrule: ">=0.4.12"
  tessel_mcp_server: ">=0.17.8"
references_tools:
  - fetch_images
  - cypher_query
auto_inject_hint: true
applies_when:
  tool_registered: fetch_images
---

)doc";
// The three caps act together: three images of 4 MiB fill the 12 MiB call limit, so a fourth fits
// only when the four average 3 MiB or less. The figures are upper values an operator may lower,
// which is why the text points to the tool description for the live ones. Partial refusal counts
// as success and total refusal as an error, so a reader has to check the closing text block even
// after a call that succeeded.
constexpr std::string_view kFetchImagesBody = R"doc(## Images are nodes, not bytes

Every `![…](…)` reference in a note becomes an `Image` node whose `id` is its vault-relative path, joined to the
note by `HAS_IMAGE`. Queries see the node, never the bytes. `fetch_images` alone returns bytes, and only for the
paths you name.

## Query first, fetch second

`Image` nodes carry `path`, `text` (the alt texts and the titles of the notes using the image), `mime` and
`size_bytes`. Read those first and fetch only the images whose content the answer depends on:

```cypher
MATCH (n)-[:HAS_IMAGE]->(i:Image) WHERE n.title = $title RETURN i.path, i.text, i.mime, i.size_bytes
```

`items` takes vault-relative paths or `Image` ids. Absolute paths, `~`, `file:` URLs and `..` segments are
refused before any lookup.

## What comes back

- One image block per delivered file, in request order, then one text block listing each item as delivered
  (path, MIME type, bytes) or refused (path, reason).
- A call with some items refused succeeds; a call with every item refused is an error carrying the reasons.
- Caps: 4 images per call, 4 MiB per image and 12 MiB per call. An image over a cap is refused with its byte
  count, never resized or truncated. `max_bytes` only lowers the ceiling. The operator can lower all three in
  `extensions.fetch_images`, and the tool description states the live values.
- PNG, JPEG, GIF and WebP are delivered. Everything else, SVG and PDF included, is refused with its type named,
  and stays queryable as `Attachment` nodes joined by `HAS_ATTACHMENT`.
)doc";

// The skill is named after the task and not after a tool, so its condition names rebuild_graph
// while the filter below looks for vault_authoring. The description promises five rules; adding or
// dropping one in the body means changing the count here as well as in the body's heading.
constexpr std::string_view kVaultAuthoringFront = R"doc(---
name: vault_authoring
description: "How this server's graph is built from the markdown vault it serves: the five rules that decide what a note becomes, and what a note's own body becomes where `.tessel/vault.yaml` declares `structure:`. TRIGGER when you are about to write or edit a `.md` note under the served directory, when a note you wrote did not appear in the graph or appeared with the wrong label, when you need to link two notes, when you are choosing frontmatter keys, or when you are converting a source corpus into notes. ALSO TRIGGER before calling `rebuild_graph` — it reports errors and warnings, and the difference matters. SKIP for read-only querying: `cypher_query` and `graph_overview` need nothing from here."
applies_to:
  ferrule: ">=0.4.8"
  tessel_mcp_server: ">=0.17.8"
references_tools:
  - rebuild_graph
  - cypher_query
auto_inject_hint: true
applies_when:
  tool_registered: rebuild_graph
---

)doc";
// The rules give defaults together with what overrides them, and both halves matter. A note at
// Geology/Faults.md has the label Geology and the id Faults, but an id key in its front matter
// replaces the stem and a type key replaces the folder label. A link written for the stem depends
// on that, so the two rules should be edited together. The split between errors and warnings in
// the last section backs the description's advice to read the rebuild report, since dangling links
// are expected while notes are still being written.
constexpr std::string_view kVaultAuthoringBody = R"doc(## The markdown files are canonical

The graph is built from the notes; never edit the graph in their place. In `--vault` mode an edit is rebuilt
before the next tool call, and `rebuild_graph` forces the rebuild now and reports it. In `--graph` mode the
served `.tsl` must be rebuilt first, then reloaded (`reload_graph`) or the server restarted.

## Five rules decide what a note becomes

1. **The folder is the label.** `Geology/Faults.md` is a `:Geology` node, unless its front matter `type:` or the
   vault file's `default_label:` says otherwise.
2. **The filename stem is the id and the link target.** `[[Faults]]` links to `Geology/Faults.md`; front matter
   `id:` overrides the stem.
3. **A wikilink-valued front matter key is an edge, not a property.** `depends_on: "[[Horizons]]"` makes a
   `DEPENDS_ON` edge to the `Horizons` note.
4. **Images are note-relative and live in the vault.** A path that leaves the vault is an error.
5. **The body is prose.** It is stored whole and never rewritten.

## The vault file and its neighbours

The optional `.tessel/vault.yaml` declares types, indexes, ontology, embeddings and `structure:`.
`.tessel/skills/` and `.tessel/recipes/` are build inputs: skills refresh after a graph swap, while recipes and
named recipe tools need a restart. `VAULT.md` is the full reference.

## What the body becomes

| `structure:` rule | what it makes |
|---|---|
| `sections:` | `Section` nodes joined by `PARENT_SECTION` and `NEXT_SECTION` |
| `chunks:` | `Chunk` nodes |
| `callouts:` | `Note` nodes with `kind`, `title` and `text` |
| `code_fences:` | `Example` nodes with `lang` and `code` |
| `ordered_lists:` | a `Procedure` with `ProcedureStep` nodes joined by `NEXT_STEP` |
| `tables:` | one node per row, or one edge per row with `edges: true` |
| `key_from_heading:` | a relabelled section carrying a `qualified_name` |

The alias words of a wikilink that has an alias become the edge's `label`. `inherit:`, `embed_text:` and
`edge_defaults:` refine the rules. A rule that matches nothing is a warning.

## Anti-patterns

- One file per tiny record.
- Raw HTML tables and definition lists.
- Flattened admonitions.
- Unlabelled code fences.
- JSON-encoded lists in front matter, and nested maps.
- `[`, `]`, `|` or `#` in headings you link to.
- The same heading twice in a note: the second takes a `~2` id and a warning.

## The edit loop

Write, then `rebuild_graph`. Outside the server the same check is `tessel okf check <vault> --strict`.
Errors are defects to fix. Warnings — dangling links kept through provisional nodes, missing images, case-only
filename collisions, rules matching nothing — are normal while writing. When converting a corpus, convert fifty
pages first and compare the per-label counts before doing the rest. A build that fails outright leaves the
previous graph serving and returns the message, never an empty graph. After files moved, call `graph_overview`
before writing Cypher.
)doc";

// The description contrasts this tool with read_source by key: a qualified name here, a file path
// there. That contrast returns in the two preference lists of the body, so a change to either
// tool's scope touches both literals. The node type condition is matched in code by the code_graph
// flag, which offered_builtin_skills tests for this name.
constexpr std::string_view kReadCodeSourceFront = R"doc(---
name: read_code_source
description: "Read source code by qualified_name — resolves a graph-indexed symbol (Function / Class / Method) to its source slice with a file_path:line header. TRIGGER when you have a qualified name from a Cypher query (e.g. `tessel.cypher.parse`) and want the body, the agent needs to inspect a function it just located, or you're tracing the implementation of a symbol whose location you already know. ALSO TRIGGER as the second leg of cypher-then-read — `cypher_query` locates by predicate, `read_code_source` fetches the body. SKIP when you only have a file path (use `read_source` — that's the file-path-keyed tool, not this one). SKIP when the graph has no Function / Class types — graphs of notes or documents have no code, and this tool will return errors against them. A read-only server on such a graph does not list this tool."
applies_to:
  ferrule: ">=0.3.36"
  tessel_mcp_server: ">=0.9.31"
references_tools:
  - read_code_source
references_arguments:
  - read_code_source.qualified_name
references_properties:
  - Function.id
  - Class.id
auto_inject_hint: true
applies_when:
  graph_has_node_type: [Function, Class]
---

)doc";
// Name resolution is described as an ordered fallback, and the order decides the result. An exact
// id wins outright. Otherwise Type::method is matched against ids ending in ::Type::method, so
// crate::module::Type::method is found if it is the one such id. A plain name is matched against
// entity names. If two ids fit, the call fails and lists both, and passing one of them back
// succeeds through the exact step. The composed document has the workflow paragraph above this
// heading.
constexpr std::string_view kReadCodeSourceBody = R"doc(# `read_code_source` methodology

## Overview

`read_code_source` is the symbol-to-slice tool: a qualified name resolves to the source slice of the symbol's
body, with a `file_path:line_start-line_end` header. It works only on graphs with `Function` and `Class` nodes.
A read-only `--graph` server whose graph lacks them does not register it; write-enabled servers keep it. This
skill is gated on `graph_has_node_type: [Function, Class]`.

## Quick reference

Qualified names are the node ids the graph stores; take them from a query rather than composing them:

```cypher
MATCH (f:Function) WHERE f.name = $name RETURN f.qualified_name, f.file_path
```

| language | typical shape |
|---|---|
| Python | `package.module.function`, `package.module.Class.method` |
| Rust | `crate::module::function`, `crate::module::Type::method` |
| TypeScript | `src/path/file.function`, `src/path/file.Class.method` |
| Go | `module/package.Function`, `module/package.Type.Method` |

An exact id resolves first; failing that, a name with `::` resolves to the one id ending in `::` and that
name, and a plain name to the one entity of that `name`. A name that matches none is an error, and so is one
that matches several: the answer lists their ids, and one of them passed as `qualified_name` resolves.

## Prefer it over `read_source` when

- you have a name from Cypher and want its body;
- you are tracing a call graph, one function at a time;
- several symbols share a short name and you need the right one.

## Prefer `read_source` when

- the file is not a graph entity (configuration, documentation, data);
- the path came from outside the graph;
- you want a window of lines that spans several symbols.

## Pitfalls

- Passing a file path instead of a qualified name.
- Calling it on a non-code graph: there are no symbols to resolve.
- Short names shared by many symbols: look the full id up with `cypher_query` first.
- Reading fifty bodies in a row: narrow with Cypher until a few remain, or use `explore`.

## Behaviour notes

- The answer is the header line followed by the slice.
- In workspace mode it follows the active repository.
- Disk-backed graphs resolve names through the index.
)doc";

// This block asks for a newer server minimum than the other blocks that share its ferrule minimum,
// so the version lines should not be aligned in bulk. The 2-hop figure in the description is the
// default of max_depth in the body and has to move with it.
constexpr std::string_view kExploreFront = R"doc(---
name: explore
description: "TRIGGER when the user (or an Explore subagent) asks a `how does X work` / `where is Y` / `trace the Z flow` question against a code graph. ONE call returns entry points (ranked by name + signature + docstring match), a 2-hop neighborhood, and grouped source slices — replacing the typical grep + read chain. SKIP for graph-schema questions (use graph_overview), exact symbol lookups when you already have a qualified_name (use read_code_source), or non-code graphs (no Function/Class nodes)."
applies_to:
  ferrule: ">=0.3.36"
  tessel_mcp_server: ">=0.9.34"
references_tools:
  - explore
references_arguments:
  - explore.query
  - explore.max_entities
  - explore.max_depth
  - explore.include_source
auto_inject_hint: true
applies_when:
  graph_has_node_type:
    - Function
    - Class
---

)doc";
// The defaults appear both in the prose and in the tuning list: 2 hops is stated in each, so one
// edit needs the other. The two limits act on different parts of the report. max_entities=5 halves
// the default of 10 ranked entry points, and since source is printed for entry points only, it
// also reduces the source section; max_depth widens the related section without adding bodies. The
// truncation marker is quoted so that a reader can tell a cut source block from a short one.
constexpr std::string_view kExploreBody = R"doc(# `explore` methodology

## Overview

`explore` answers "how does X work" in one call. It ranks `Function`, `Class`, `Struct`, `Mixin`, `Interface`,
`Trait`, `Protocol` and `Enum` nodes by lexical match against the query (name before signature before docstring),
follows `CALLS`, `USES_TYPE`, `HAS_METHOD`, `DEFINES` and `REFERENCES_FN` for 2 hops, and returns a markdown
report with three sections: entry points, related, and source (source for the entry points only).

## Quick reference

| call | use |
|---|---|
| `explore(query='parse config')` | where configuration parsing lives and what it touches |
| `explore(query='retry backoff', max_entities=5)` | a narrower first look |
| `explore(query='Session', include_source=false)` | the neighbourhood without bodies |

## Writing good queries

Use short, specific terms that appear in names: `token refresh`, not "how does the app keep users logged in".
The ranker is lexical, not semantic; a synonym that no name uses finds nothing.

## When not to use it

- Schema questions: `graph_overview`.
- You already have a qualified name: `read_code_source`.
- Exact structural questions (every caller of X): `cypher_query`.
- Non-code graphs (no `Function` or `Class` nodes).

## Tuning

- `max_entities` (default 10): how many entry points are ranked in.
- `max_depth` (default 2): hops from the entry points; beyond 3 the neighbourhood explodes.
- `include_source` (default true): the source block is cut at about 32 KB with the marker
  "… truncated (source budget reached) …".
)doc";

// The tool order is stated in this description, in the shared workflow paragraph and in the
// numbered list of the body, and all three end up in one composed document. A change to the order
// has to reach each of them or the document contradicts itself. This block has no applies_to
// section, so it states no version minimum.
constexpr std::string_view kCodeGraphAnalysisFront = R"doc(---
name: code_graph_analysis
description: "TRIGGER for any structural question about a codebase — what calls / defines / extends / imports X, where the mass is, how a subsystem hangs together. Map structure with the graph FIRST (graph_overview → cypher_query → explore), then drop to grep/read_source only to confirm a detail and cite a line. SKIP only for free-text content searches the graph can't answer (log strings, comments, TODOs) — those are grep. Never grep to discover what the graph already encodes (callers, callees, inheritance, members, imports)."
auto_inject_hint: true
references_tools:
  - cypher_query
  - graph_overview
  - explore
  - grep
  - read_source
applies_when:
  graph_has_node_type:
    - Function
    - Class
---

)doc";
// The example queries take their values through parameters such as $name and $qn, which must be
// supplied in params; the cypher_query document explains that an omitted one is an error and not
// an empty result. The closing pointer to code_graph_views holds because both skills depend on the
// same code_graph flag and are offered together. The callee example looks up by qualified_name
// because a short name can match several functions and would mix their callees.
constexpr std::string_view kCodeGraphAnalysisBody = R"doc(# Code-graph analysis: the sequencing strategy

Map structure with the graph first, then drop to text tools only to confirm a detail and cite a line.

1. `graph_overview` — which node and edge types this graph has.
2. `cypher_query` — the structural question itself.
3. `grep` — literal text only: log strings, comments, TODOs, configuration keys.
4. `read_source` or `read_code_source(qualified_name=…)` — the lines you cite.

## Example queries

Callers of a function:

```cypher
MATCH (c:Function)-[:CALLS]->(f:Function {name: $name}) RETURN c.qualified_name, c.file_path
```

Callees of a function:

```cypher
MATCH (f:Function {qualified_name: $qn})-[:CALLS]->(g:Function) RETURN g.qualified_name
```

Members of a class:

```cypher
MATCH (c:Class {name: $name})-[:HAS_METHOD]->(m:Function) RETURN m.name, m.line_number ORDER BY m.line_number
```

Subclasses:

```cypher
MATCH (s:Class)-[:EXTENDS]->(c:Class {name: $name}) RETURN s.qualified_name
```

Where the mass is:

```cypher
MATCH (f:Function) WHERE f.is_test = false RETURN f.module AS module, count(*) AS functions
ORDER BY functions DESC LIMIT 15
```

## Anti-pattern

Grepping for a definition, a caller or a call site. `grep 'def parse'` misses aliases, re-exports and methods of
the same name, and finds comments and strings; the graph already holds the resolved answer.

## Scope to real code

Tests, benchmarks and external code distort counts and rankings: filter with `is_test = false`,
`is_benchmark = false` and `is_external = false` (see `code_graph_views`).
)doc";

// The description sends simple lookups away from this skill, because its filters and JSON handling
// add nothing to a plain callers query. It is the one skill under the code_graph flag that does
// not open with the workflow paragraph.
constexpr std::string_view kCodeGraphViewsFront = R"doc(---
name: code_graph_views
description: "TRIGGER when a code-graph query needs a library-only view (exclude tests/benchmarks/external code), or needs to predicate on a function's parameters / a class's fields. Use the is_test / is_benchmark / is_external boolean filters, scope graph algorithms with {where:'...'}, and parse_json() to query JSON-string properties. SKIP for plain structural queries that don't need provenance filtering (a simple callers/members lookup is just cypher_query)."
auto_inject_hint: true
references_tools:
  - cypher_query
applies_when:
  graph_has_node_type:
    - Function
    - Class
---

)doc";
// The structured field example depends on its clause order. parse_json turns the stored string
// into a list, UNWIND makes one row per parameter, and only then can a single parameter be tested.
// A function with two Path parameters comes back as two rows, and one with an empty parameter list
// yields none. Each WITH has to carry f forward, since Cypher drops variables it does not name and
// the RETURN still needs it. In the algorithm example the where value is itself a quoted string
// whose predicate refers to the node as n.
constexpr std::string_view kCodeGraphViewsBody = R"doc(# Code-graph views: provenance filters & structured fields

## Library-only predicates

| predicate | leaves out |
|---|---|
| `is_test = false` | test files and test functions |
| `is_benchmark = false` | benchmark code (paths such as `asv_bench/`, `benchmarks/`, `bench/`) |
| `is_external = false` | code that is not part of the project (vendored or third-party) |

```cypher
MATCH (f:Function) WHERE f.is_test = false AND f.is_external = false RETURN count(f)
```

## Graph algorithms on a view

Where the engine offers graph algorithms (`pagerank`, `degree`, `betweenness`, `closeness`, `louvain`, `leiden`,
`label_propagation`; `CALL` one and a build without it says so), they take a scope `{node_type, where}` and
traverse only edges with both ends in scope:

```cypher
CALL pagerank({node_type: 'Function', where: 'n.is_test = false'}) YIELD node, score
RETURN node.qualified_name, score ORDER BY score DESC LIMIT 10
```

## Structured fields

`Function.parameters` and the `fields` of a `Class` or `Struct` are JSON strings (`Function.signature` is the
declaration as written, not JSON). `parse_json()` turns them into values you can filter on; a parameter has the
keys `name`, `type_annotation`, `default` and `kind`:

```cypher
MATCH (f:Function)
WITH f, parse_json(f.parameters) AS params
UNWIND params AS p
WITH f, p WHERE p.type_annotation = 'Path'
RETURN f.qualified_name, p.name
```

## Identifiers

`qualified_name` identifies a symbol, `module` groups symbols by module, and `file_path` ties them to files; use
these rather than `name`, which repeats across modules.
)doc";

// The condition names the tool run_recipe_query, while the skill itself is called recipe_queries,
// and it is the skill name that offered_builtin_skills compares. The argument list spells out the
// tool with each argument, so renaming a recipe tool means updating both lists and the body.
constexpr std::string_view kRecipeQueriesFront = R"doc(---
name: recipe_queries
description: "Use boot-validated named Cypher recipes for exact, repeated graph operations. TRIGGER when a domain skill names a recipe and query, or when the catalog may contain an exact operation matching the request. SKIP recipes for broader, differently scoped, or unmatched structural questions; write the needed read-only Cypher with cypher_query instead."
auto_inject_hint: true
references_tools:
  - list_recipe_queries
  - run_recipe_query
  - cypher_query
references_arguments:
  - list_recipe_queries.recipe
  - run_recipe_query.recipe
  - run_recipe_query.query
  - run_recipe_query.variables
  - run_recipe_query.include_cypher
  - cypher_query.query
applies_when:
  tool_registered: run_recipe_query
---

)doc";
// The rules narrow from the most specific route to the general one: a dedicated tool, then a
// recipe named by a skill, then a catalogue lookup, and finally free Cypher. The opening line
// states their number, so it changes with the list. The warning about empty results matters
// because a recipe tests one fixed pattern: no rows means that pattern had no match, not that no
// related data exists.
constexpr std::string_view kRecipeQueriesBody = R"doc(# Named Cypher recipe methodology

Recipes are boot-validated, parameterised, read-only Cypher shortcuts. Five rules choose the shortest path:

1. A query marked `→ tool: <name>` in the catalogue block is called as that tool.
2. A recipe a domain skill names goes straight to `run_recipe_query`.
3. An unknown recipe is looked up in the catalogue block of `run_recipe_query`'s description; call
   `list_recipe_queries` only when that block says so.
4. An exact match is called, and its result is the complete contract of that operation.
5. Anything broader, differently scoped or unmatched goes to `cypher_query`.

## Rules for variables and results

- Recipe variables carry values, never Cypher fragments.
- An empty result proves nothing about what the operation did not test.
- `include_cypher=true` serves auditing only, and named recipe tools do not take it.
)doc";

// One table row, used only while the documents are being composed. It holds views and owns
// nothing, which is sound because the views refer to string literals that live as long as the
// program. Rows are filled by position, and front and body have the same type, so swapping them
// would compile and put the body ahead of the front matter.
struct DocumentParts {
  // Must equal the name line inside the front block. Nothing compares the two, and this copy is
  // the one the filter and callers see.
  std::string_view name;
  // Ends with a blank line after the closing dashes, so whatever is appended next starts on a
  // fresh line.
  std::string_view front;
  // Set for read_code_source, explore and code_graph_analysis. It places kCodeGraphWorkflow
  // between front matter and body, so the shared wording is kept once.
  bool opens_with_workflow;
  std::string_view body;
};

}  // namespace

// Returns every built-in document, whatever the server's conditions, in table order. The reference
// points to a function-local static, so callers can hold it without copying for as long as the
// program runs normally, and repeated calls give the same object.
const std::vector<BuiltinSkillDocument>& builtin_skill_documents() {
  // Built on the first call and not at program start, which keeps it clear of initialisation order
  // between source files. The language makes concurrent first calls wait for a single
  // initialisation, and if composing throws, the next call tries again. The lambda lets the vector
  // be filled step by step and still be const afterwards.
  static const std::vector<BuiltinSkillDocument> documents = [] {
    // The row order is the order callers receive, in both the full list and the filtered one. A
    // new document needs its row here, and if it should depend on a server condition, its name in
    // offered_builtin_skills too.
    const DocumentParts parts[] = {
        {"cypher_query", kCypherQueryFront, false, kCypherQueryBody},
        {"graph_overview", kGraphOverviewFront, false, kGraphOverviewBody},
        {"save_graph", kSaveGraphFront, false, kSaveGraphBody},
        {"fetch_images", kFetchImagesFront, false, kFetchImagesBody},
        {"vault_authoring", kVaultAuthoringFront, false, kVaultAuthoringBody},
        {"read_code_source", kReadCodeSourceFront, true, kReadCodeSourceBody},
        {"explore", kExploreFront, true, kExploreBody},
        {"code_graph_analysis", kCodeGraphAnalysisFront, true, kCodeGraphAnalysisBody},
        {"code_graph_views", kCodeGraphViewsFront, false, kCodeGraphViewsBody},
        {"recipe_queries", kRecipeQueriesFront, false, kRecipeQueriesBody},
    };
    std::vector<BuiltinSkillDocument> composed;
    for (const DocumentParts& part : parts) {
      // The front block goes in first so that its opening dashes are the first characters of the
      // finished text. Copying it into a string also gives an owned buffer that the remaining
      // parts can be appended to.
      std::string text(part.front);
      // The paragraph has to follow the front matter, or the dashes would no longer open the
      // document. It already ends with a line break, so the extra one leaves a blank line before
      // the body. For explore the result is the front block, a blank line, two quoted lines, a
      // blank line and then the heading.
      if (part.opens_with_workflow) text.append(kCodeGraphWorkflow).append("\n");
      text.append(part.body);
      // The text is moved because it is not used again in this pass, and the next pass starts with
      // a new string. The braces fill the document by position, name first and text second.
      composed.push_back({std::string(part.name), std::move(text)});
    }
    // Returning the local by name lets the vector be moved or built in place, so the composed
    // texts are not copied into the static.
    return composed;
  }();
  return documents;
}

// Selects the documents that suit this server and returns them as name and text pairs in table
// order. With every condition false the result is cypher_query, graph_overview, save_graph and
// fetch_images. A code graph adds four more for eight, and vault mode and recipes add one each, up
// to all ten. The result is computed anew on each call, so changed conditions take effect at the
// next call.
std::vector<std::pair<std::string, std::string>> offered_builtin_skills(const BuiltinSkillConditions& conditions) {
  // Captures the conditions by reference, which is fine because the lambda does not outlive this
  // call. It declares no return type, so every return has to yield the same type as the final
  // true; a condition field that is not a plain bool would fail to compile here.
  const auto offered = [&](std::string_view name) {
    // Decided by the vault flag alone. The tool condition in the skill's front matter is not
    // consulted.
    if (name == "vault_authoring") return conditions.vault_mode;
    if (name == "recipe_queries") return conditions.recipes;
    // These four share one flag, so they appear and disappear together. A further code-only skill
    // has to be added to this test, otherwise it reaches the final return and is offered on graphs
    // without code as well.
    if (name == "read_code_source" || name == "explore" || name == "code_graph_analysis" ||
        name == "code_graph_views") {
      return conditions.code_graph;
    }
    // Unlisted names are offered by default. That covers the four general documents, and it also
    // means that renaming a conditional skill in the table without renaming it here would silently
    // make it unconditional.
    return true;
  };
  std::vector<std::pair<std::string, std::string>> documents;
  // The first pass through here may also be what triggers composing the documents; later calls
  // only walk the cached list.
  for (const auto& document : builtin_skill_documents()) {
    // Both strings are copied into the pair, so a caller may change or keep its result without
    // touching the cached documents. The cost is one copy of the full text for each offered skill
    // per call.
    if (offered(document.name)) documents.emplace_back(document.name, document.text);
  }
  return documents;
}

}  // namespace tessel::mcp
