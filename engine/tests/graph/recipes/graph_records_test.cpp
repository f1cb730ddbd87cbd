/*
 * Drives skill and recipe records into graph nodes and back: embedding the code review set, single
 * writes, listings, lookups by key, and the catalogue built from the stored nodes. The fixture
 * gives its tests a fresh engine and an empty graph, and raw Cypher is used beside the record
 * functions to plant property values those functions would not write, or to inspect what is really
 * stored. Refused records are tried on a graph of their own, so that the absence of a node can be
 * checked afterwards. The last test leaves the graph aside and fixes how two catalogues in memory
 * are merged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/engine/graph_writes.hpp"
#include "graph/recipes/code_review/code_review_skill.hpp"
#include "graph/recipes/graph_recipe_catalogue.hpp"
#include "graph/recipes/recipe_record.hpp"
#include "graph/recipes/skill_store.hpp"
#include "recipe_test_support.hpp"

namespace tessel::graph::recipes {
namespace {

using testing::kNoParameters;

// Builds a record that passes validation as it stands, so a test can spoil one field and know the
// error comes from that field. `tool` is left unset, which means a query without a tool name.
RecipeRecord recipe(std::string group, std::string name, std::string group_description = "Group") {
  RecipeRecord record;
  record.recipe = std::move(group);
  record.name = std::move(name);
  record.description = "Counts nodes";
  record.cypher = "MATCH (n) RETURN count(n) AS n";
  record.recipe_description = std::move(group_description);
  record.parameters = nlohmann::json::parse(kNoParameters);
  return record;
}

// GoogleTest builds a new fixture object for each test, so nothing written by one test can be seen
// by another.
class GraphRecords : public ::testing::Test {
 protected:
  // A failed ASSERT leaves only this helper, not the calling test; the test is still marked as
  // failed but runs on.
  void run(const std::string& text) {
    auto written = engine::execute_write(engine_, graph_, text, engine::QueryOptions{});
    ASSERT_TRUE(written.has_value()) << written.error().message();
  }
  // Uses EXPECT because ASSERT needs a function returning void. A failed query gives an empty
  // list, so callers that index `[0][0]` count on the query having produced a row.
  std::vector<std::vector<datatypes::Value>> rows(const std::string& text) {
    auto result = engine_.query(*graph_, text, engine::QueryOptions{});
    EXPECT_TRUE(result.has_value()) << result.error().message();
    return result ? result->rows : std::vector<std::vector<datatypes::Value>>{};
  }

  engine::Engine engine_;
  // Writes take this handle itself, reads go through `*graph_`; using the one handle for both is
  // what lets a query see the earlier writes of its test.
  engine::Graph graph_ = engine::new_empty_graph();
};

TEST_F(GraphRecords, EmbeddingWritesTheSkillAndSevenQueriesOnce) {
  const auto embedded = embed_code_review_skill(engine_, graph_);
  ASSERT_TRUE(embedded.has_value()) << embedded.error().message();
  EXPECT_EQ(embedded->skills, 1u);
  EXPECT_EQ(embedded->recipes, 7u);
  // A second embedding replaces in place: MERGE on the keys keeps one node per skill and per query.
  ASSERT_TRUE(embed_code_review_skill(engine_, graph_).has_value());
  EXPECT_EQ(rows("MATCH (s:TesselSkill) RETURN count(s)")[0][0], datatypes::Value::int64(1));
  EXPECT_EQ(rows("MATCH (r:TesselRecipe) RETURN count(r)")[0][0], datatypes::Value::int64(7));

  // Read the skill back through the lookup and compare it with the compiled-in record, so a field
  // lost or altered on the way into the node shows up here.
  const auto skill = find_skill_nodes(engine_, graph_, "code_review");
  ASSERT_TRUE(skill.has_value()) << skill.error().message();
  const SkillRecord expected = code_review_skill();
  EXPECT_EQ(skill->description, expected.description);
  EXPECT_EQ(skill->body, expected.body);
  EXPECT_EQ(skill->references_tools, expected.references_tools);
  EXPECT_EQ(skill->delivery, SkillDelivery::Lazy);

  // The stored records form exactly the catalogue the program serves.
  const auto layer = graph_recipe_catalogue(engine_, graph_);
  ASSERT_TRUE(layer.has_value());
  EXPECT_TRUE(layer->skipped.empty());
  const auto served = code_review_recipes_json();
  ASSERT_TRUE(served.has_value()) << served.error();
  ASSERT_EQ(layer->catalogue.size(), 1u);
  const auto& stored = layer->catalogue.at("code_review");
  const auto& compiled = served->at("code_review");
  EXPECT_EQ(stored.description, compiled.description);
  ASSERT_EQ(stored.queries.size(), compiled.queries.size());
  // With equal sizes checked above, finding each compiled name among the stored ones proves that
  // both sets of names are the same. The parameter declarations are compared too, since they pass
  // through the graph as well.
  for (const auto& [name, query] : compiled.queries) {
    ASSERT_TRUE(stored.queries.contains(name)) << name;
    EXPECT_EQ(stored.queries.at(name).cypher, query.cypher);
    EXPECT_EQ(stored.queries.at(name).parameters.declaration, query.parameters.declaration) << name;
  }
}

TEST_F(GraphRecords, RecordsComeOutInKeyOrderWhateverTheOrderOfTheDocument) {
  const auto records = parse_recipe_catalog();
  ASSERT_TRUE(records.has_value());
  std::vector<std::string> names;
  for (const auto& record : *records) names.push_back(record.recipe + "." + record.name);
  // Plain byte order decides: `caller_coverage` precedes `callers_page` because at the seventh
  // character `_` (0x5F) is less than `s` (0x73).
  EXPECT_EQ(names, (std::vector<std::string>{"code_review.bounded_call_path", "code_review.caller_coverage",
                                             "code_review.callers_page", "code_review.direct_callees",
                                             "code_review.target_coverage", "code_review.trait_implementations",
                                             "code_review.type_consumers"}));
}

// A rewrite must set the record's own fields one by one on the existing node; replacing the whole
// property map would drop `owner`, which the record knows nothing about.
TEST_F(GraphRecords, RewritingASkillReplacesItsFieldsAndKeepsOtherProperties) {
  SkillRecord record = code_review_skill();
  record.name = "triage";
  // The bool in the result tells whether a node with this key was already there: false for this
  // first write, true for the rewrite below.
  ASSERT_EQ(write_skills(engine_, graph_, record), false);
  run("MATCH (s:TesselSkill {name: 'triage'}) SET s.owner = 'ops', s.delivery = 'LAZY'");
  // An unknown delivery stored by another writer reads back as lazy.
  EXPECT_EQ(find_skill_nodes(engine_, graph_, "triage")->delivery, SkillDelivery::Lazy);
  record.description = "Second description";
  record.delivery = SkillDelivery::Eager;
  ASSERT_EQ(write_skills(engine_, graph_, record), true);
  // `owner` survives, the description is the new one, and the delivery is stored as the lower-case
  // word, overwriting the 'LAZY' set by hand.
  EXPECT_EQ(rows("MATCH (s:TesselSkill {name: 'triage'}) RETURN s.owner, s.description, s.delivery")[0],
            (std::vector<datatypes::Value>{datatypes::Value::string("ops"), datatypes::Value::string("Second description"),
                                           datatypes::Value::string("eager")}));
}

TEST_F(GraphRecords, ListingsSortByNameWithoutBodiesAndLookupsNameTheMissingKey) {
  // Both nodes are irregular on purpose: `zeta` has no delivery and holds its tools as a bare
  // string instead of a list, `alpha` has a number as its delivery and no tools at all. They are
  // also created in reverse name order, so the sort has work to do.
  run("CREATE (:TesselSkill {name: 'zeta', description: 'z', body: 'b', references_tools: 'grep'}), "
      "(:TesselSkill {name: 'alpha', description: 'a', body: 'b', delivery: 3})");
  const auto skills = read_skills(engine_, graph_);
  ASSERT_TRUE(skills.has_value());
  ASSERT_EQ(skills->size(), 2u);
  EXPECT_EQ((*skills)[0].name, "alpha");
  // The stored 3 is not a string, and it reads as lazy instead of failing the whole listing.
  EXPECT_EQ((*skills)[0].delivery, SkillDelivery::Lazy);
  // The bare string 'grep' reads as a list of one tool.
  EXPECT_EQ((*skills)[1].references_tools, std::vector<std::string>{"grep"});
  // The node does have the body 'b'; the listing leaves it out, and a caller who needs it looks
  // the skill up by name.
  EXPECT_TRUE((*skills)[1].body.empty());

  EXPECT_EQ(find_skill_nodes(engine_, graph_, "missing").error().message(),
            "Node not found: TesselSkill with id \"missing\"");
  // A recipe has two keys, and the error joins them with a slash: group `review` and query
  // `callers` become `review/callers`.
  EXPECT_EQ(find_recipe(engine_, graph_, "review", "callers").error().message(),
            "Node not found: TesselRecipe with id \"review/callers\"");
}

// The key is the pair of group and query name. Writes go in as b/x, a/z, a/y and must come out
// sorted by group first, then by name.
TEST_F(GraphRecords, RecipesAreFoundByBothKeysAndRewrittenInPlace) {
  ASSERT_EQ(write_recipes(engine_, graph_, recipe("b", "x")), false);
  ASSERT_EQ(write_recipes(engine_, graph_, recipe("a", "z")), false);
  RecipeRecord tooled = recipe("a", "y");
  tooled.tool = "count_nodes";
  ASSERT_EQ(write_recipes(engine_, graph_, tooled), false);
  // Same pair as the first write, so this replaces that node and reports true; the listing below
  // still holds three records, not four.
  ASSERT_EQ(write_recipes(engine_, graph_, recipe("b", "x", "Renamed group")), true);

  const auto records = read_recipes(engine_, graph_);
  ASSERT_TRUE(records.has_value());
  std::vector<std::string> keys;
  for (const auto& record : *records) keys.push_back(record.recipe + "/" + record.name);
  EXPECT_EQ(keys, (std::vector<std::string>{"a/y", "a/z", "b/x"}));
  EXPECT_EQ((*records)[0].tool, std::optional<std::string>("count_nodes"));
  EXPECT_EQ((*records)[1].tool, std::nullopt);
  EXPECT_EQ((*records)[2].recipe_description, "Renamed group");
  EXPECT_EQ((*records)[2].parameters, nlohmann::json::parse(kNoParameters));
  // A missing tool is stored as an empty string, yet reads back as `nullopt` above. Code that
  // queries the nodes directly has to treat "" as no tool.
  EXPECT_EQ(rows("MATCH (r:TesselRecipe {recipe: 'a', name: 'z'}) RETURN r.tool")[0][0], datatypes::Value::string(""));
}

// One record that must be refused, with the complete message expected for it.
struct RefusedRecipe {
  const char* label;
  RecipeRecord record;
  std::string error;
};
// GoogleTest finds this by argument-dependent lookup and prints the label when a case fails, in
// place of the raw bytes of the struct.
void PrintTo(const RefusedRecipe& c, std::ostream* os) { *os << ::testing::PrintToString(c.label); }

// Takes the record by value and returns the altered copy, so a case fits into one expression. The
// plain function pointer accepts only lambdas without captures.
RecipeRecord changed(RecipeRecord record, void (*change)(RecipeRecord&)) {
  change(record);
  return record;
}

class RecipeValidation : public ::testing::TestWithParam<RefusedRecipe> {};

TEST_P(RecipeValidation, IsRefusedBeforeAnythingIsWritten) {
  engine::Engine engine;
  engine::Graph graph = engine::new_empty_graph();
  const auto written = write_recipes(engine, graph, GetParam().record);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(), GetParam().error);
  // The label must not exist at all, which shows that validation comes before the first write and
  // leaves no half-made node behind.
  EXPECT_FALSE(engine::has_node_of_type(*graph, "TesselRecipe"));
}

// Each case breaks one field of a valid record. Tool names follow a looser pattern than recipe and
// query names, since a dash is allowed, but they have a length limit: one leading character plus
// up to 63 more makes 64, so 65 is the shortest refused length. The generator returns the label as
// the test name suffix, so labels must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Records, RecipeValidation,
    ::testing::Values(
        RefusedRecipe{"query_name_with_leading_digit", changed(recipe("r", "x"), [](RecipeRecord& r) { r.name = "2x"; }),
                      "Invalid argument: query identifier \"2x\" must match ^[A-Za-z_][A-Za-z0-9_]*$"},
        RefusedRecipe{"recipe_name_with_dash", changed(recipe("r", "x"), [](RecipeRecord& r) { r.recipe = "code-review"; }),
                      "Invalid argument: recipe identifier \"code-review\" must match ^[A-Za-z_][A-Za-z0-9_]*$"},
        RefusedRecipe{"blank_description", changed(recipe("r", "x"), [](RecipeRecord& r) { r.description = "  "; }),
                      "Invalid argument 'description': expected a non-empty description \u2014 it is what an agent "
                      "reads before calling the query, found empty"},
        RefusedRecipe{"blank_group_description",
                      changed(recipe("r", "x"), [](RecipeRecord& r) { r.recipe_description = ""; }),
                      "Invalid argument 'recipe_description': expected a non-empty group description \u2014 the "
                      "catalogue requires one per recipe, found empty"},
        RefusedRecipe{"blank_cypher", changed(recipe("r", "x"), [](RecipeRecord& r) { r.cypher = "\n"; }),
                      "Invalid argument 'cypher': expected a non-empty Cypher statement, found empty"},
        RefusedRecipe{"tool_name_of_65", changed(recipe("r", "x"), [](RecipeRecord& r) { r.tool = std::string(65, 't'); }),
                      "Invalid argument: tool name \"" + std::string(65, 't') +
                          "\" must match ^[A-Za-z_][A-Za-z0-9_-]{0,63}$"},
        RefusedRecipe{"writing_statement", changed(recipe("r", "x"), [](RecipeRecord& r) { r.cypher = "CREATE (n) RETURN n"; }),
                      "Invalid argument: cypher must be read-only; mutation clauses are not allowed"},
        RefusedRecipe{"reserved_limit",
                      changed(recipe("r", "x"), [](RecipeRecord& r) { r.cypher = "MATCH (n) RETURN n LIMIT 200"; }),
                      "Invalid argument: literal LIMIT 200 is reserved for the recipe result payload cap; stored "
                      "queries must not hide overflow from the server"}),
    [](const auto& info) { return std::string(info.param.label); });

// The other side of the boundary tested above with 65 characters; validation alone is called,
// without a write.
TEST_F(GraphRecords, AToolNameOfSixtyFourCharactersIsAccepted) {
  RecipeRecord record = recipe("r", "x");
  record.tool = std::string(64, 't');
  EXPECT_TRUE(validate_recipe_record(record).has_value());
}

TEST_F(GraphRecords, BadStoredRecordsAreSkippedAndTheRestServed) {
  // `b_query` is written first, so a group description taken in write order would be the second
  // one and fail the check at the end.
  ASSERT_TRUE(write_recipes(engine_, graph_, recipe("g", "b_query", "Second description")).has_value());
  ASSERT_TRUE(write_recipes(engine_, graph_, recipe("g", "a_query", "First description")).has_value());
  // Records written by another writer, around the checks.
  run("CREATE (:TesselRecipe {recipe: 'g', name: 'c_query', description: ' ', cypher: 'RETURN 1', "
      "recipe_description: 'd', tool: ''}), "
      "(:TesselRecipe {recipe: 'h', name: 'only', description: 'd', cypher: 'CREATE (n)', recipe_description: 'd', "
      "tool: '', parameters: {type: 'object', properties: {}, additionalProperties: false}})");
  const auto layer = graph_recipe_catalogue(engine_, graph_);
  ASSERT_TRUE(layer.has_value());
  // A bad record costs only itself: it is listed with its keys and a message while the call as a
  // whole succeeds. `c_query` also lacks `parameters`, but its blank description is what gets
  // reported.
  ASSERT_EQ(layer->skipped.size(), 2u);
  EXPECT_EQ(layer->skipped[0].name, "c_query");
  EXPECT_NE(layer->skipped[0].message.find("Invalid argument 'description'"), std::string::npos);
  EXPECT_EQ(layer->skipped[1].recipe, "h");
  EXPECT_EQ(layer->skipped[1].message, "Invalid argument: cypher must be read-only; mutation clauses are not allowed");
  // The group exists only through its valid records, with the description of the first of them by name.
  ASSERT_EQ(layer->catalogue.size(), 1u);
  EXPECT_EQ(layer->catalogue.at("g").description, "First description");
  EXPECT_EQ(layer->catalogue.at("g").queries.size(), 2u);
}

TEST(MergeRecipeCatalogues, TheOverlayWinsQueryByQueryAndBaseQueriesStay) {
  // Builds a query through the same function that checks it, so the catalogues below hold only
  // valid queries. The two arguments after the statement are its parameter schema and the absent
  // tool name.
  const auto query = [](std::string name, std::string cypher) {
    auto built = build_recipe_query(name, "d", cypher, nlohmann::json::parse(kNoParameters), std::nullopt);
    EXPECT_TRUE(built.has_value());
    return std::move(*built);
  };
  RecipeCatalogue base;
  recipe_catalogue_insert(base, "g", "base group", query("p", "RETURN 1 AS p"));
  // Inserting into an existing group adds the query but keeps the group's first description, as
  // checked on `base` below.
  recipe_catalogue_insert(base, "g", "ignored: the group exists", query("q", "RETURN 1 AS q"));
  recipe_catalogue_insert(base, "kept", "kept group", query("k", "RETURN 1 AS k"));
  RecipeCatalogue overlay;
  recipe_catalogue_insert(overlay, "g", "overlay group", query("q", "RETURN 2 AS q"));
  recipe_catalogue_insert(overlay, "new", "new group", query("n", "RETURN 1 AS n"));
  EXPECT_EQ(base.at("g").description, "base group");

  // Group `g` is in both: its description and `q` come from the overlay, while `p`, known only to
  // the base, stays. Groups found on one side only, `kept` and `new`, are carried over.
  const RecipeCatalogue merged = merge_recipe_catalogues(base, overlay);
  EXPECT_EQ(merged.at("g").description, "overlay group");
  EXPECT_EQ(merged.at("g").queries.at("p").cypher, "RETURN 1 AS p");
  EXPECT_EQ(merged.at("g").queries.at("q").cypher, "RETURN 2 AS q");
  EXPECT_EQ(merged.at("kept").description, "kept group");
  EXPECT_EQ(merged.at("new").queries.size(), 1u);
  // An empty overlay must not drop any group of the base.
  EXPECT_EQ(merge_recipe_catalogues(base, {}).size(), base.size());
}

}  // namespace
}  // namespace tessel::graph::recipes
