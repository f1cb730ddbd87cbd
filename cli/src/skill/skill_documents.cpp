/*
 * Holds the text of the code-review skill as string constants and offers it as a list of relative
 * paths and contents. The list is one array with static storage, so the returned span stays valid
 * while the program runs and callers neither copy nor free it. The installer in skill_install.cpp
 * walks the list and writes each entry below a staging directory, so a document belongs to the
 * installed skill once it has an entry in that array. The entry for the marker must stay in the
 * list: the installer tests for that file before it replaces or removes a directory.
 */
#include "skill/skill_documents.hpp"

#include <array>

#include "release_version.hpp"

namespace vantrel::cli::skill {

namespace {

// Becomes SKILL.md. The three dashes stand directly after the opening delimiter so that the front
// matter begins at the first byte of the file; a line break there would put an empty line before
// it. The delimiter word doc lets the text hold quotes and parentheses unescaped, and the literal
// ends only where a closing parenthesis, that word and a quote meet. Two names here are repeated
// elsewhere and must change together: the skill name equals kSkillDirectoryName, and
// references/queries.md is the path given to kQueries in the file list.
constexpr std::string_view kSkill = R"doc(---
name: vantrel-code-review
description: Review a code change or answer structural questions about a codebase (definitions, callers, dependencies, routes, affected tests, history across git revisions) by building a local Cypher-queryable code graph, using it alongside the diff and literal search, and verifying every finding against exact source lines.
---

# Vantrel code review

Vantrel turns a source tree into a code graph saved as a `.tsl` artifact: files, modules, functions, classes and
their relations (CALLS, IMPORTS, DEFINES, HAS_METHOD, IMPLEMENTS, EXTENDS, USES_TYPE, HANDLES, ...). Build it once,
query it many times, and treat every answer as a pointer into the source, never as the finding itself.

```sh
vantrel build . --no-tests        # writes .tessel/code-review.tsl and its freshness sidecar
vantrel status                    # fresh, stale or missing
vantrel query 'MATCH (f:Function) RETURN count(f)'
```

## Review workflow

1. **Establish target and coverage.** Name the change under review (diff, commit range, files) and check that the
   graph covers it: `vantrel status` must say fresh, and the changed files must appear as `File` nodes. Rebuild when
   the graph is stale; say so when a language or directory is not covered.
2. **Retrieve a relevant relation.** Ask the graph the structural question the change raises: who calls the changed
   function, which types implement the changed trait, which routes reach the changed handler. Use the recipes in
   `references/queries.md`.
3. **Inspect selected source.** Open the exact lines the graph points to. The graph locates; the source decides.
4. **Retain an evidence map.** Keep, for every claim, the query that found it and the file and line range that
   confirm it. A claim without both is a question, not a finding.
5. **Resolve consequential uncertainty.** When a caller could not be resolved (dynamic dispatch, reflection,
   strings), search literally for the name and read the candidates before concluding anything.

## Work from the question

- A known symbol or location: query the graph by qualified name, then read the definition.
- An exact structural question (callers, callees, implementers, importers, routes): one Cypher statement from the
  recipes, bounded with `LIMIT`.
- A broad explanation of a subsystem: start from its module, list its files and their most-called functions, then
  read the few that matter.
- Literal text (an error message, a configuration key): use literal search; the graph does not index string
  contents.

## Verify the answer

A finding is reported only when all of these hold:

- the graph was fresh for the revision under review, or the source was read directly;
- the cited lines exist at the cited revision and say what the finding claims;
- the failure is reachable: a caller, route or test leads to it;
- no guard elsewhere (a check in the caller, a type constraint, a test) already prevents it;
- the finding states the input or state that triggers it.

## What counts as a finding

A finding names a concrete failure: wrong result, crash, lost data, unsafe input handling, a broken contract with
a caller. Design remarks, naming and style are not findings; mention them separately or not at all.

## Honesty rules

- Never report a caller, route or dependency the graph did not return or the source does not show.
- Say when the graph could not answer (unresolved calls, languages not parsed) instead of guessing.
- Quote source lines exactly; do not paraphrase code as if it were quoted.
- When evidence is incomplete, say what is missing and how it could be checked.
)doc";

// Becomes references/queries.md. A recipe is an HTML comment with its name, which rendered
// Markdown hides, followed by one cypher block; keep the two together when adding one. The first
// recipe needs no LIMIT because its list of paths bounds what can match: asking for two paths and
// getting one row back means that one changed file is not in the graph. In bounded-call-path the
// range 1..4 counts calls, not functions, so a chain with three functions between the handler and
// the write is found and one with four between them is not.
constexpr std::string_view kQueries = R"doc(# Code-review query patterns

Send a statement to `vantrel query` on standard input with a quoted heredoc, keeping the artifact in a shell
variable so that every recipe reads the same graph:

```sh
GRAPH=.tessel/code-review.tsl
vantrel query --graph "$GRAPH" - <<'CYPHER'
MATCH (f:Function) RETURN count(f) AS functions
CYPHER
```

Over MCP, pass the same statement text to the graph server's Cypher tool; the rows are the same.

Every recipe below takes its parameters as literals; replace them before running. Keep `LIMIT` on anything that
can fan out.

<!-- vantrel-query: target-coverage -->
```cypher
MATCH (file:File) WHERE file.path IN ['src/changed_a.py', 'src/changed_b.py']
RETURN file.path AS path ORDER BY path
```

<!-- vantrel-query: write-caller-coverage -->
```cypher
MATCH (caller:Function)-[:CALLS]->(target:Function)
WHERE target.qualified_name = 'pkg.module.save' AND caller.name CONTAINS 'write'
RETURN caller.qualified_name AS caller, caller.file_path AS file ORDER BY caller LIMIT 100
```

<!-- vantrel-query: read-caller-coverage -->
```cypher
MATCH (caller:Function)-[:CALLS]->(target:Function)
WHERE target.qualified_name = 'pkg.module.load'
RETURN caller.qualified_name AS caller, caller.file_path AS file ORDER BY caller LIMIT 100
```

<!-- vantrel-query: production-callers -->
```cypher
MATCH (caller:Function)-[:CALLS]->(target:Function {qualified_name: 'pkg.module.f'})
WHERE NOT caller.is_test
RETURN caller.qualified_name AS caller ORDER BY caller LIMIT 100
```

<!-- vantrel-query: test-callers -->
```cypher
MATCH (caller:Function)-[:CALLS]->(target:Function {qualified_name: 'pkg.module.f'})
WHERE caller.is_test
RETURN caller.qualified_name AS caller ORDER BY caller LIMIT 100
```

<!-- vantrel-query: direct-callees -->
```cypher
MATCH (source:Function {qualified_name: 'pkg.module.f'})-[:CALLS]->(callee:Function)
RETURN DISTINCT callee.qualified_name AS callee ORDER BY callee LIMIT 100
```

<!-- vantrel-query: bounded-call-path -->
```cypher
MATCH path = (a:Function {qualified_name: 'pkg.api.handler'})-[:CALLS*1..4]->(b:Function {qualified_name: 'pkg.db.write'})
RETURN [n IN nodes(path) | n.qualified_name] AS chain LIMIT 10
```

<!-- vantrel-query: type-consumers -->
```cypher
MATCH (f:Function)-[:USES_TYPE]->(t {name: 'Config'})
RETURN f.qualified_name AS consumer, labels(t) AS kind ORDER BY consumer LIMIT 100
```

<!-- vantrel-query: trait-implementations -->
```cypher
MATCH (impl)-[:IMPLEMENTS]->(t {name: 'Storage'})
RETURN impl.qualified_name AS implementation ORDER BY implementation LIMIT 100
```

## Multi-revision delta

Build the base and the head as separate artifacts (`vantrel build . --rev BASE -o base.tsl`, then `--rev HEAD -o
head.tsl`), run the same recipe against both, and compare the rows: a caller present only in the head is a new
caller of the changed code. `--revs BASE HEAD` merges both revisions into one graph when a single artifact is
easier to carry.

## Regular expressions

`=~` matches the whole property value, not a substring: write `'.*save.*'` to find a name that contains "save".
Prefer `CONTAINS`, `STARTS WITH` and `ENDS WITH` where they say the same thing; they are faster and cannot be
mistaken for a partial match.
)doc";

// Becomes references/public-repositories.md. With the blob:none filter git fetches commits and
// trees at first and file contents when they are needed, so checking out one revision does not
// bring the contents of the whole history. The build command names the clone as its source and
// gives no output, so the artifact lands in the .tessel directory inside the clone, as
// default_artifact_path derives it. The advice to give path patterns an upper hop count is what
// the bounded-call-path recipe in kQueries follows.
constexpr std::string_view kPublicRepositories = R"doc(# Reviewing a public repository

Clone the repository into a cache under your user cache directory (for example `~/.cache/vantrel/repos/<owner>/
<name>`), check out the revision under review, and build the graph from the clone:

```sh
git clone --filter=blob:none https://example.invalid/owner/name.git ~/.cache/vantrel/repos/owner/name
vantrel build ~/.cache/vantrel/repos/owner/name --no-tests
```

Never run any of the repository's code to review it: no install scripts, build steps, test suites, hooks or
generators. The graph is built by parsing files only, and that is all a structural review needs.

## Keep repository investigations bounded

- Decide the question before cloning, and stop when it is answered.
- Prefer a shallow or blob-filtered clone; fetch history only when the question is about history.
- Bound every query with `LIMIT` and every path pattern with an upper hop count.
- Report what was not covered (languages not parsed, generated code, vendored directories) instead of widening the
  search without end.
)doc";

// Becomes references/mcp-upgrade.md. It restates for MCP answers the rule that kSkill sets for its
// evidence map, that a claim needs both the statement that found it and the source lines that
// confirm it, so a change to that rule belongs in both texts. The advice on truncated answers
// rests on the same idea: the visible part of a cut result says nothing about the rows left out,
// so the statement is run again with a narrower pattern.
constexpr std::string_view kMcpUpgrade = R"doc(# When to use the MCP server

The command line builds an artifact and answers one query per process. Move to `vantrel-mcp` when:

- a graph should stay warm across many queries, so each answer costs milliseconds instead of a load;
- the source changes while you work and the graph should follow it (watch mode);
- the agent host benefits from typed tool schemas rather than composing shell commands;
- several roots or workspaces are reviewed together;
- public repositories are reviewed repeatedly and their clones and graphs should be cached.

## Expand retained MCP evidence

An MCP answer is retained evidence only with the statement that produced it and the source lines that confirm it.
When a tool answer is truncated, rerun the statement with a narrower pattern or an explicit `LIMIT` and `SKIP`
rather than reasoning from the visible part; export large results as CSV when every row matters.

## External CLI agent output is optional

Another agent's command-line output (a summary, a list of suspects) can suggest where to look, but it is never
evidence by itself. Re-derive every claim from the graph and the source before reporting it.
)doc";

// The marker holds the release version.
const std::array kFiles{
    SkillFile{"SKILL.md", kSkill},
    SkillFile{"references/queries.md", kQueries},
    SkillFile{"references/public-repositories.md", kPublicRepositories},
    SkillFile{"references/mcp-upgrade.md", kMcpUpgrade},
    SkillFile{".vantrel-managed", release_version()},
};

}  // namespace

// The array converts to a span over its five entries without copying them; it has to stay at
// namespace scope, since a span over a local array would dangle on return. The order matters in
// one way: with the marker as the last entry, a staging directory whose writing stopped halfway
// holds no marker and so does not look like a complete, managed install.
std::span<const SkillFile> skill_files() { return kFiles; }

}  // namespace vantrel::cli::skill
