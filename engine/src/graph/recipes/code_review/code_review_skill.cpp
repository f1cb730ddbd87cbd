/*
 * Holds the code-review skill as two constant texts, a short description that says when to use it
 * and a long Markdown guide, and assembles them into a record with the skill's name, tool list and
 * delivery mode. The texts are instructions to an agent, so an edit to them changes behaviour just
 * as an edit to code does. No state is kept between calls.
 */
#include "graph/recipes/code_review/code_review_skill.hpp"

namespace tessel::graph::recipes {
namespace {

// The adjacent literals are joined with nothing between them, so each line but the last ends in
// its own space: without it "who calls " and "what" would run together. The quotes around
// code_review are escaped because this is an ordinary literal, unlike the body.
constexpr std::string_view kDescription =
    "TRIGGER when reviewing a change to an indexed codebase or answering a structural question about it: who calls "
    "what, what a change would break, which tests reach a symbol, bounded call paths, type consumers, trait "
    "implementors. Call skill(\"code_review\") before your first cypher_query \u2014 it names the run_recipe_query "
    "recipes that answer these exactly. SKIP for literal text search (use grep) and for whole-file reads that need "
    "no structure (read_code_source directly).";

// The raw literal runs to the closing parenthesis followed by md and a quote, so quotes, backticks
// and line breaks inside it are kept as written, and a C++ comment placed there would become part
// of the guide. The text starts right after the opening parenthesis, which keeps a blank line from
// preceding the heading. Nothing in this code compares the guide with the recipe document: a
// renamed recipe or variable, or a changed page size such as the 25 rows or ten paths, has to be
// changed here by hand, in the sequence, the recipe list and the notes on results.
constexpr std::string_view kBody = R"md(# Reviewing a vantrel code graph

vantrel built every graph this server serves, so the shapes are fixed: `Function`, `Struct`, `Class`, `Trait`,
`Interface`, `Protocol`, `Enum`, `Module`, `File` and `Doc` nodes keyed by `qualified_name`; `CALLS`, `USES_TYPE`,
`IMPLEMENTS`, `EXTENDS`, `HAS_METHOD`, `IMPORTS`, `DEFINES` and `HAS_FILE` edges; functions carry `file_path`,
`line_number` and `is_test`. The graph is structural evidence beside the diff and the source: use it only as far as
the question requires.

## Sequence

1. **Resolve targets first**: run `run_recipe_query` with recipe "code_review", query "target_coverage" and the
   variable `requested` (a list of qualified or plain names). A plain name that several functions bear gives a
   null `target` and their qualified names in `candidates`: pick one and ask again. A null `target` without
   candidates means the name is not in this graph (typo, macro-generated, other revision). Zero `callers` for an existing target is a real absence. Never read an empty
   result as an absence until the target has resolved.
2. **Count before paging.** `caller_coverage` splits one target's callers into production and test counts. Ask for
   one target per call: a shared page can fill with one target and hide another.
3. **Page callers by kind.** `callers_page` with `is_test` false gives the production callers, with `is_test` true
   the tests that would notice, 25 at a time with file and line. Each row carries the `CALLS` edge's evidence:
   `resolution`, `candidates` (more than 1 means the call site fanned out), `import_backed` (false is unconfirmed,
   not refuted) and `call_lines`.
4. **Walk the other way**: `direct_callees`, with the same evidence columns. An unresolved source call has no
   `CALLS` edge at all, so read the source before concluding that a call is absent.
5. **Witness reachability, do not explore it.** `bounded_call_path` returns up to ten paths of at most four hops
   between two resolved functions.
6. **Type and trait impact.** `type_consumers` lists functions that take a struct as an explicit parameter;
   `trait_implementations` lists structs with an `IMPLEMENTS` edge to a trait. Macro-generated or heuristic
   structure may be missing, so a missing edge is a reason to read source.
7. **Read the selected source**: `read_code_source` (by qualified name) or `read_source` (by path), bounded by
   `start_line` and `end_line`.
8. **Write Cypher last.** Use `cypher_query` only for questions no recipe shapes (imports, module structure, docs
   links, `CALL rev_diff({from, to})` on a multi-revision graph), and check the shape with `graph_overview` first.

## Recipes served for this graph

- `code_review/target_coverage`: does each requested function exist, and how many callers does it have.
- `code_review/caller_coverage`: one function's callers counted as production and test.
- `code_review/callers_page`: 25 direct callers of one kind, with location and edge evidence.
- `code_review/direct_callees`: 25 functions one function calls, with edge evidence.
- `code_review/bounded_call_path`: up to ten call paths of one to four hops between two functions.
- `code_review/type_consumers`: 25 functions that take a struct as a parameter.
- `code_review/trait_implementations`: 25 structs that implement a trait.

For a review scoped to a diff, start from the functions whose `file_path` the diff touched, resolve them, then run
steps 2 to 4 on each.

## Reading results

A page is complete only up to its literal size (25 rows, 10 paths), and a full page proves nothing about other
targets or about edges the builder never emitted. Follow a retained result's advertised expansion, but it cannot
recover rows that a `LIMIT` excluded: narrow the target instead. A warning about an unknown property or a reversed
relationship means the query shape is wrong, not that the result is empty.

## Findings and honesty

A finding names a concrete failure (the input or state and the wrong outcome), verified against exact source lines
at the reviewed revision. "No findings" is a valid review. Design preferences are not findings, and an edge that
shows coupling is a fact, not a defect. Never invent labels, properties, edge types or recipe names. A missing edge
is absence of evidence, not proof of absence. Never build or execute a repository's code merely to review it.
)md";

}  // namespace

// The steps of the guide are also referred to by number: the advice for a diff says to run steps 2
// to 4, so a step inserted before them shifts that reference.
SkillRecord code_review_skill() {
  SkillRecord skill;
  // The description tells the agent to call the skill by exactly this name, so the two have to
  // change together.
  skill.name = "code_review";
  // The record gets its own copy of each text, so a caller can alter or move from it without
  // touching the constants.
  skill.description = std::string(kDescription);
  skill.body = std::string(kBody);
  // The list is written by hand, not drawn from the texts. All three names also occur in the
  // description and in the body, so a renamed tool means an edit in three places.
  skill.references_tools = {"cypher_query", "run_recipe_query", "read_code_source"};
  skill.delivery = SkillDelivery::Lazy;
  return skill;
}

}  // namespace tessel::graph::recipes
