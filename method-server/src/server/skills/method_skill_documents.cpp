/*
 * Carries the texts of five skill documents in the program itself and appends them to the built-in
 * layer of a SkillLayers value. Each table entry pairs a name with a complete document, front
 * matter first and Markdown after it, and the name repeats the one in the front matter. The
 * github_issues and repo_management documents have an applies_when condition on their own tool;
 * the other three have none. The texts are raw string literals, so quotes and backslashes stand
 * unescaped, but a text must not contain the closing delimiter with its parenthesis and quote.
 */
#include "server/skills/method_skill_documents.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace ferrule::skills {
namespace {

// The methodology of the source and workspace tools this library serves, in the order they are appended.
constexpr std::pair<std::string_view, std::string_view> kMethodSkills[] = {
    {"grep", R"doc(---
name: grep
description: "Regex text search across the configured source roots, with file-glob scoping and result caps. SKIP FIRST for structural questions when a code graph / structural index is active — \"where is X defined?\", \"what calls Y?\", finding a function/class/variable by name, or locating call sites are graph queries (exact); grep is fuzzy text and will validate a wrong turn. Also SKIP single-file reads (use read_source) and directory-layout questions (use list_source). TRIGGER for literal text that no graph indexes: error-message strings, log lines, comments, config keys, string literals, TODO/FIXME markers, license headers — or, only when NO structural index is available for this source root, symbol/definition/call-site sweeps as a fallback."
applies_to:
  ferrule: ">=0.3.35"
references_tools:
  - grep
references_arguments:
  - grep.pattern
  - grep.glob
  - grep.max_results
auto_inject_hint: true
delivery: lazy
---

# `grep` methodology

> Doctrine first: a structural question — where is X defined, what calls Y, which classes extend Z — belongs to
> the graph tools when a code graph is served (`graph_overview`, then `cypher_query`). `grep` is for literal text
> that no graph indexes. A regex that happens to match a definition will just as happily match a comment, a string
> or a namesake in another module, and a confident wrong turn costs more than one graph query.

## Overview

`grep` runs one regular expression (RE2 syntax) over the files of the configured source roots and answers each
match as `path:line:text` (a context line as `path-line-text`). Ignore files are honoured (`.gitignore` inside a
git work tree, `.ignore` everywhere) and hidden directories are passed over. Any file is searched as text, but a
file whose matching line is not UTF-8 contributes nothing. The answer stops at `max_results` matches.

## Quick Reference

| task | approach |
|---|---|
| an error message seen in a log | `grep(pattern="connection reset by peer")` — literal text, escape `.` `(` `[` |
| a config key across YAML files | `grep(pattern="^\\s*retry_limit:", glob="*.yaml")` |
| TODO / FIXME markers in one package | `grep(pattern="TODO|FIXME", glob="src/net/*")` |
| case-insensitive phrase | `grep(pattern="deprecated", case_insensitive=true)` |
| a few lines around each hit | `grep(pattern="panic!", context=2)` |
| where a function is defined | not grep: `cypher_query` on the code graph |

## Choosing a good pattern

- Start from the most distinctive literal fragment you have: a whole error string beats one word of it.
- Escape regex metacharacters in literal text: `\.` `\(` `\[` `\$` `\*`.
- Anchor when you can: `^` and `$` apply per line; `\b` keeps `id` from matching `valid`.
- RE2 has no look-around and no back-references; split such a search into two calls instead.
- Alternation (`a|b`) is cheaper than two calls when both halves are literal.

## Scoping with `glob`

A glob without `/` matches file names (`*.py`, `Cargo.toml`); a glob with `/` matches the path relative to the
root (`src/**/*.rs`, `tests/*`). A leading `!` inverts the filter, which is the quick way to drop noise:
`glob="!*.lock"` searches everything except lock files, `glob="!tests/*"` keeps tests out. Narrowing by glob is
the cheapest way to cut a flood of matches down to the part of the tree the question is about.

## Reading results

Each match names its file and 1-based line. Open the interesting ones with `read_source` and a window of 10 to 20
lines around the hit (`start_line = line - 10`, `end_line = line + 10`) rather than the whole file: a match tells
you where to look, the window tells you what the code does there.

## Common Pitfalls

- Reading an empty answer as proof of absence when the glob, the case or an unescaped metacharacter was wrong.
  Re-check the pattern before concluding.
- Searching for a symbol's definition with `def name` or `fn name`: on a code graph the definition is one exact
  `cypher_query` away, and grep misses generated code, aliases and re-exports.
- Treating match counts as usage counts: comments, strings and namesakes are counted too.
- Very short patterns (two or three letters) match nearly every file and hit the cap at once.

## When `grep` is the wrong tool

- Definitions, callers, call sites, inheritance, imports: `cypher_query` on the code graph.
- Reading one file at a known path: `read_source`.
- Seeing the layout of a directory: `list_source`.

## Size limits

The answer stops at `max_results` matches (50 unless the call says otherwise; pass null for no limit) and says
when it stopped early. Narrow the glob or sharpen the pattern rather than raising the cap: a thousand matches are
not read, they are skimmed.
)doc"},
    {"read_source", R"doc(---
name: read_source
description: "Read source files from the configured source roots, with optional line slicing and in-file regex filtering. TRIGGER when the user wants the actual contents of a file at a known path, to slice into a specific line window after `grep` has pointed somewhere, to extract a function or section, or to filter to lines matching a pattern within a file. The framework enforces path-traversal protection — `..`, absolute paths, and symlinks that escape the configured roots all reject. ALSO TRIGGER when the user names a file (\"show me src/lib.rs\", \"open the manifest YAML\", \"what's in that test file\") rather than asking the agent to discover it. SKIP for locating which file holds something (use grep), seeing directory layout (use list_source), or reading binary artefacts and large logs (the tool is for source code, not raw artefacts)."
applies_to:
  ferrule: ">=0.3.35"
references_tools:
  - read_source
references_arguments:
  - read_source.file_path
  - read_source.start_line
  - read_source.end_line
  - read_source.grep
  - read_source.grep_context
  - read_source.max_chars
  - read_source.rev
auto_inject_hint: true
delivery: lazy
---

# `read_source` methodology

## Overview

`read_source` returns the text of one file under the configured source roots, whole or sliced to a line window,
optionally filtered to the lines that match a regular expression. It reads source code; it is not meant for
binary artefacts or multi-megabyte logs.

## Quick Reference

| task | call |
|---|---|
| a whole small file | `read_source(file_path="src/config.py")` |
| a window after a grep hit at line 120 | `read_source(file_path="src/net/retry.rs", start_line=110, end_line=130)` |
| only the lines that mention a name | `read_source(file_path="src/app.ts", grep="handleLogin", grep_context=3)` |
| the file as it was at a tag | `read_source(file_path="README.md", rev="v1.2.0")` |
| a bounded read of a large file | `read_source(file_path="data/schema.sql", max_chars=8000)` |

## Path semantics

Paths are relative to the source roots. `..` segments, absolute paths and symbolic links that lead out of the
roots are refused: the tool only ever reads inside what the operator configured. With several roots, each is
tried in turn and the first that holds the path answers, so a path that exists in two roots reads from the first.
When a path is refused or not found, `list_source` on its parent directory shows what is actually there.

## Slicing

`start_line` and `end_line` are 1-based and inclusive; either may be omitted (start of file, end of file). A window
of 20 to 60 lines around the point of interest is usually enough to understand a function; read more only when
the window cuts through the code you need.

## In-file filtering with `grep`

`grep` keeps the matching lines plus `grep_context` lines around each (2 by default); `max_matches` caps the number
of matches. This is the way to see every use of a name inside one long file without reading all of it. The filter
applies after slicing, so `start_line`/`end_line` and `grep` combine.

## Reading a past revision with `rev`

`rev` (a tag, a branch or a commit) reads the file as it was at that revision through git instead of the working
tree; slicing, filtering and `max_chars` apply to that content unchanged. The active source root must be a git
repository. Use it to compare behaviour before and after a change, or to read a file that a later commit deleted.

## Output sizing

`max_chars` caps the answer; a cut answer says so. Large answers may also be held back by the server's response
budget and offered page by page; follow the expansion the answer names rather than re-reading the whole file.

## Common Pitfalls

- Reading whole large files to find one function: grep first, or use `read_code_source` with a qualified name
  when a code graph is served.
- Off-by-one windows: both ends are inclusive.
- Expecting a path relative to the current file or to the repository root when the source root is a subdirectory:
  paths are relative to the configured root.

## When `read_source` is the wrong tool

- Finding which file holds something: `grep` (text) or `cypher_query` (structure).
- Seeing a directory's layout: `list_source`.
- Reading a symbol by its qualified name on a code graph: `read_code_source`.

## Common patterns

1. `grep` finds `retry_limit` at `src/net/client.rs:88` → `read_source(file_path="src/net/client.rs",
   start_line=70, end_line=110)`.
2. A review of a change → read each touched function at the new revision, then with `rev` at the old one.
)doc"},
    {"list_source", R"doc(---
name: list_source
description: "List directory contents under the configured source roots in tree format, with optional depth control. TRIGGER when the user wants to see how a repository is organized (\"what's in this repo?\", \"show me the layout\", \"first contact\" exploration), confirm a path exists before passing it to `read_source` or `grep`, drill into a subdirectory to see its modules, or spot conventions (monorepo `crates/`/`packages/`, test layout `tests/`/`test/`, migrations dir). ALSO TRIGGER when an agent has been wandering in `read_source` for a while without finding what it wants — a quick `list_source` of the parent dir often reveals what they missed. SKIP for finding files by content (use grep with a glob), reading file contents (use read_source), or symbol-graph navigation (use cypher_query / equivalent when available)."
applies_to:
  ferrule: ">=0.3.35"
references_tools:
  - list_source
references_arguments:
  - list_source.path
  - list_source.depth
auto_inject_hint: true
delivery: lazy
---

# `list_source` methodology

## Overview

`list_source` lists a directory under the configured source roots: one level with `depth=1`, a tree with a larger
depth. It shows names, not contents, and is the cheapest first look at an unfamiliar tree.

## Quick Reference

| task | call |
|---|---|
| first contact with a repository | `list_source()` then `list_source(depth=2)` |
| one package's modules | `list_source(path="src/net", depth=2)` |
| only the directories | `list_source(path="crates", dirs_only=true)` |
| only certain files | `list_source(path="migrations", glob="*.sql")` |
| confirm a path before reading it | `list_source(path="src/app")` |

## When to reach for `list_source`

- At the start, to learn the conventions: a monorepo with `crates/` or `packages/`, tests in `tests/` or beside the
  code, a `migrations/` or `docs/` directory.
- Before `read_source`, when you are not sure of a path's spelling or case.
- When reads keep missing: a listing of the parent directory often shows the file you were looking for under
  another name.

## Depth control

`depth=1` is a flat listing of one directory. `depth=2` or `3` gives a tree, which is usually what orientation
needs; deeper trees of large repositories grow quickly and are rarely read in full. Start shallow at the root and
go deep only inside the subdirectory that matters.

## Reading the tree output

Directories end in `/`; in a tree each entry is written as its path from the root, indented under its directory.
Nothing is hidden: ignored files and hidden entries are listed as well (unlike `grep`, which passes over what
ignore files name). An empty directory answers "No entries in '...'".

## Common Pitfalls

- Listing the whole repository at a large depth to find one file: `grep` with a `glob` finds it directly.
- Taking a missing directory for a missing feature: the code may live under another name; check the listing one
  level up.
- Paths are relative to the source root, not to the current file.

## When `list_source` is the wrong tool

- Finding files by content: `grep` with a `glob`.
- Reading a file: `read_source`.
- Navigating symbols, callers or modules on a code graph: `cypher_query` or `graph_overview`.

## Common patterns

1. Orientation: `list_source()` → `list_source(path="src", depth=2)` → `read_source` of the entry point.
2. Test layout: `list_source(path="tests", dirs_only=true)` before grepping tests for a name.
)doc"},
    {"github_issues", R"doc(---
name: github_issues
description: "Search, list, or fetch GitHub issues, pull requests, and Discussions, with smart compaction and drill-down via element_id. TRIGGER when the user names a specific issue/PR/discussion number (FETCH mode with `number=N`), wants to search across topics by keyword (SEARCH mode with `query=\"...\"`), wants to see recent open items in a repo (LIST mode, no args), or wants to drill into a collapsed element (code block `cb_N`, patch `patch_N`, long comment `comment_N`, or `overflow`) inside a previously-fetched issue using `element_id=`. ALSO TRIGGER for questions like \"what's been broken lately?\", \"how was this handled before?\", \"read PR 1234\" — these map cleanly to LIST / SEARCH / FETCH respectively. The tool only registers when the manifest opts in with `builtins.github: true` *and* a `GITHUB_TOKEN`/`GH_TOKEN` is reachable at boot; if it doesn't appear in `tools/list`, the manifest opt-in is missing or the server has no token. SKIP for commits, branches, releases, or repo metadata (use github_api), reading the actual code a PR touches (use read_source against the local checkout — the conversation tells you *why*, the code tells you *what*), or authoring/commenting on issues (out of scope, read-only)."
applies_to:
  ferrule: ">=0.3.35"
applies_when:
  tool_registered: github_issues
references_tools:
  - github_issues
references_arguments:
  - github_issues.number
  - github_issues.query
  - github_issues.kind
  - github_issues.state
  - github_issues.element_id
  - github_issues.lines
  - github_issues.grep
  - github_issues.refresh
auto_inject_hint: true
delivery: lazy
---

# `github_issues` methodology

## Overview

`github_issues` reads the issues, pull requests and Discussions of the active GitHub repository in three modes:
FETCH one item by number, SEARCH by keyword, or LIST recent items. Long items are compacted, and collapsed parts
are fetched on demand with `element_id`.

## Quick Reference

| task | call |
|---|---|
| read issue or PR 1234 | `github_issues(number=1234)` |
| search for a topic | `github_issues(query="memory leak in parser")` |
| recent open items | `github_issues()` |
| recent closed pull requests | `github_issues(kind="pr", state="closed")` |
| expand a collapsed patch of item 1234 | `github_issues(number=1234, element_id="patch_2")` |

## Mode dispatch as a decision tree

- Do you know the number? FETCH.
- Do you know words that would appear in it? SEARCH.
- Do you want to see what is happening lately? LIST.

## Mode dispatch by argument

`number` selects FETCH; otherwise `query` selects SEARCH; otherwise the call is a LIST. `state` defaults to open and
`kind` to all (issues, pull requests and discussions).

## FETCH compaction and `element_id` drill-down

A fetched item keeps its text and the discussion, but long code blocks (`cb_N`), patches (`patch_N`), long
comments (`comment_N`) and whatever did not fit (`overflow`) are collapsed to a placeholder with its id. Pass that
id as `element_id` together with the same `number` to read the part in full; `lines` and `grep` narrow what comes
back. `refresh` fetches the item again instead of answering from the cache.

## SEARCH efficiency

Use distinctive words, an error text or an identifier rather than a sentence. Narrow with `kind` and `state`
before paging through many results.

## Common Pitfalls

- Reading a pull request's description as the code it changes: read the code with `read_source` on the checkout.
- Expanding every collapsed element: expand only the ones the question needs.

## When `github_issues` is the wrong tool

Commits, branches, releases and repository metadata, reading the code a pull request touches (use `read_source`),
and writing comments or issues: the tool reads only.

## Common patterns

1. "What broke lately?" → LIST with `state="closed"`, then FETCH the relevant numbers.
2. "How was this handled before?" → SEARCH for the error text, then FETCH the best match.

## Authorisation

The tool is registered only when the manifest opts in with `builtins.github: true` and a GitHub token is available
when the server starts. If it is not in the tool list, one of the two is missing.
)doc"},
    {"repo_management", R"doc(---
name: repo_management
description: "Clone GitHub repos into the workspace, swap which repo is currently active, update clones to latest, force a rebuild, or delete a tracked repo. TRIGGER when the user wants to start work on a new repo (`set` with `name=\"org/repo\"`), pull latest on the active checkout (`update`), see the workspace inventory (`list`), drop a clone to reclaim disk (`delete`), or bypass the last-built-SHA gate (`force_rebuild`). ALSO TRIGGER for phrasings like \"switch to numpy\", \"what repos do I have?\", \"rebuild the graph\" — these map to set / list / force_rebuild. The tool only registers when the server has a `kind: github` workspace configured; sessions with no workspace, or with a `kind: local` one, don't see it at all — local-workspace deployments use `set_root_dir` instead. SKIP for reading code (use read_source/grep — repo_management only chooses *which* checkout the source tools see), one-off GitHub API queries without cloning (use github_api or github_issues), or pointing at a directory that's not on GitHub (use a local-mode workspace with `set_root_dir`)."
applies_to:
  ferrule: ">=0.3.35"
applies_when:
  tool_registered: repo_management
references_tools:
  - repo_management
  - set_root_dir
references_arguments:
  - repo_management.action
  - repo_management.name
  - repo_management.expire_days
  - repo_management.revs
auto_inject_hint: true
delivery: lazy
---

# `repo_management` methodology

## Overview

`repo_management` manages the GitHub repositories of a `kind: github` workspace: it clones a repository and makes
it the active one, updates the active clone, lists the inventory, deletes a clone, or forces a rebuild of the
served graph. The source tools and the graph tools then serve the active checkout.

## Quick Reference

| task | call |
|---|---|
| start work on a repository | `repo_management(name="org/repo")` |
| see the inventory | `repo_management()` |
| pull the latest commits of the active clone | `repo_management(update=true)` |
| rebuild although nothing changed | `repo_management(force_rebuild=true)` |
| drop a clone to reclaim disk | `repo_management(name="org/repo", delete=true)` |
| load two revisions for a comparison | `repo_management(name="org/repo", revs=...)` |

## Workspace types: github vs. local

A `kind: github` workspace clones from GitHub and offers this tool. A `kind: local` workspace binds a directory
that is already on disk and offers `set_root_dir` instead; this tool is absent there, and absent in sessions
without a workspace.

## SHA-gating and the post-activate hook

Activating a repository whose last built commit equals its current commit reuses the graph already built; a new
commit triggers a build after the checkout. `force_rebuild` skips that check. The graph is replaced only when the
activation completes, so a failed build leaves the previous graph served.

## Loading multiple revisions (`revs`)

`revs` builds one graph from several revisions of the repository, so that a change can be compared structurally
between them; each revision is resolved and checked out before the build.

## TTL cleanup

Clones that have not been used for `expire_days` are removed from the workspace; the inventory records when each
clone was last used.

## Common patterns

1. A new question about another project → `repo_management(name="org/other")` → `graph_overview()`.
2. Stale answers after upstream changes → `repo_management(update=true)`.

## Common Pitfalls

- Activating a repository and reading results before the answer says the activation completed.
- Deleting the active repository leaves no active source root until another is set.

## When `repo_management` is the wrong tool

Reading code (use `read_source` or `grep`; this tool only chooses which checkout they see), one-off GitHub queries
(use `github_issues`), and directories that are not on GitHub (use a local workspace and `set_root_dir`).
)doc"},
};

}  // namespace

// Takes the layers by value and returns them extended, so a caller can move its own in and take
// the result back, while one that passes a copy keeps its original unchanged. Only the built_in
// layer is touched.
SkillLayers bundled_method_skills(SkillLayers layers) {
  // Appends in table order behind whatever built_in already holds, without looking for names that
  // are there before: calling this twice on the same layers adds each document twice. The loop
  // covers the whole table, so a new document needs only a new entry there. The table holds views
  // of string literals, and the explicit std::string conversions give the layers their own copies.
  for (const auto& [name, text] : kMethodSkills) layers.built_in.emplace_back(std::string(name), std::string(text));
  // Returning a by-value parameter moves it, so the document texts just added are not copied
  // again.
  return layers;
}

}  // namespace ferrule::skills
