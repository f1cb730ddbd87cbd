/*
 * Runs catalogue queries end to end against a graph built from a generated Python file. The shared
 * fixture builds and saves the graph once per suite and parses the catalogue before each test,
 * while loading the graph is left to the tests, so that some can run without one. The tests go
 * through run_catalogue_query for results, failures and the valid_at prefix, and through the two
 * tool handlers for the final MCP shape. Derived fixtures add a case table each and reuse that
 * setup.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "builder/working_tree_build.hpp"
#include "graph/engine/graphs.hpp"
#include "recipe_queries/recipe_query_run.hpp"
#include "recipe_queries/recipe_tools.hpp"

namespace tessel::mcp::recipes {
namespace {

using nlohmann::json;

// The four queries have separate roles. functions_named has a required name and a limit with
// default 10; all_functions has no LIMIT and so returns more rows than are allowed; broken calls a
// function that does not exist; zero_step calls a real function with a step it rejects while
// running. Tests depend on these names and on there being four.
constexpr const char* kCatalogue = R"({"review":{"description":"Code review","queries":{
  "functions_named":{"description":"Functions by name",
    "cypher":"MATCH (f:Function) WHERE f.name = $name RETURN f.name AS name ORDER BY name LIMIT $limit",
    "parameters":{"type":"object","additionalProperties":false,
      "properties":{"name":{"type":"string"},"limit":{"type":"integer","minimum":1,"maximum":50,"default":10}},
      "required":["name"]}},
  "all_functions":{"description":"Every function",
    "cypher":"MATCH (f:Function) RETURN f.name AS name",
    "parameters":{"type":"object","properties":{},"additionalProperties":false}},
  "broken":{"description":"Fails when run",
    "cypher":"RETURN no_such_function(1) AS x",
    "parameters":{"type":"object","properties":{},"additionalProperties":false}},
  "zero_step":{"description":"Fails on an argument once rows run",
    "cypher":"UNWIND [0] AS step RETURN range(1, 5, step) AS x",
    "parameters":{"type":"object","properties":{},"additionalProperties":false}}}}})";

// A code graph built from a small tree by the build road, saved and served as the server serves it.
class RecipeQueryRun : public ::testing::Test {
 protected:
  // GoogleTest runs this once per test suite, and the derived fixtures are suites of their own, so
  // each gets a fresh scratch directory and graph.
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "recipe-run-XXXXXX").string();
    scratch_ = new std::filesystem::path(std::filesystem::canonical(::mkdtemp(pattern.data())));
    std::filesystem::create_directories(*scratch_ / "proj");
    std::ofstream source(*scratch_ / "proj" / "many.py", std::ios::binary);
    // The file ends up with 206 functions: parse and f0 to f204. That is 6 above the cap of 200
    // that the OverTheCap case reports.
    source << "def parse():\n    return 1\n";
    // More functions than the result cap, so that an uncapped recipe overflows.
    for (int i = 0; i < 205; ++i) source << "\n\ndef f" << i << "():\n    return " << i << "\n";
    // Closing flushes the text to disk before the build reads the tree; the stream object itself
    // lives until the end of the function.
    source.close();
    vantrel::ingest::TreeBuildRequest request;
    request.source = *scratch_ / "proj";
    auto graph = vantrel::ingest::build_working_tree(request);
    ASSERT_TRUE(graph) << graph.error();
    ASSERT_TRUE(graph::engine::save_graph(*graph, *scratch_ / "proj.tsl"));
  }
  static void TearDownTestSuite() {
    // Errors go into ec and are dropped, so a cleanup that fails does not fail the suite.
    std::error_code ec;
    std::filesystem::remove_all(*scratch_, ec);
    delete scratch_;
  }
  // No graph is loaded here. Tests that need rows call load_file themselves, and
  // WithoutAGraphNoActiveGraph depends on the state still being empty.
  void SetUp() override {
    auto parsed = parse_recipe_catalogue(json::parse(kCatalogue));
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    catalogue_ = std::move(*parsed);
  }

  // The recipe is fixed to "review"; a test of another recipe name has to fill RunRecipeQueryArgs
  // itself. On failure the result holds the envelope and not a JSON body, so callers pass it
  // through recipe_error_body.
  std::expected<json, RecipeErrorEnvelope> run(const std::string& query, const json& variables,
                                               bool include_cypher = false) {
    RunRecipeQueryArgs args;
    args.recipe = "review";
    args.query = query;
    args.variables = variables;
    args.include_cypher = include_cypher;
    return run_catalogue_query(state_, catalogue_, args);
  }

  static std::filesystem::path* scratch_;
  tools::ServedGraphState state_;
  RecipeCatalogue catalogue_;
};

std::filesystem::path* RecipeQueryRun::scratch_ = nullptr;

TEST_F(RecipeQueryRun, AnswersRowsWithDefaultsAppliedAndTheAuditPairWhenAsked) {
  ASSERT_TRUE(state_.load_file(*scratch_ / "proj.tsl"));
  // The clock is read before and after the call, so measured_ms is an upper bound for the elapsed
  // time the engine reports for the statement.
  const auto started = std::chrono::steady_clock::now();
  const auto body = run("functions_named", json::parse(R"({"name":"parse"})"), true);
  const double measured_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(body.has_value()) << recipe_error_body(body.error()).dump();
  // A copy, because elapsed_ms has to be removed before the exact comparison and the body is
  // const.
  json result = (*body)["result"];
  // The one member that differs from run to run: how long the statement took.
  ASSERT_TRUE(result["diagnostics"]["elapsed_ms"].is_number()) << result.dump();
  // The statement's time lies within the time the call took, as a clock read around it sees it.
  EXPECT_GT(result["diagnostics"]["elapsed_ms"].get<double>(), 0.0);
  EXPECT_LE(result["diagnostics"]["elapsed_ms"].get<double>(), measured_ms);
  result["diagnostics"].erase("elapsed_ms");
  EXPECT_EQ(result, json::parse(R"({"columns":["name"],"rows":[["parse"]],"row_count":1,
                                    "diagnostics":{"retrieval":[],"timeout_ms":180000,"warnings":[],
                                                   "row_limit":null,"total_rows":null}})"));
  // The audit holds the variables as given: the default for limit is not added, although the query
  // that ran refers to $limit.
  EXPECT_EQ((*body)["parameters"], json::parse(R"({"name":"parse"})"));
  EXPECT_TRUE((*body)["cypher"].get<std::string>().starts_with("MATCH (f:Function)"));
  // Without include_cypher the body drops both audit members, the query text and the parameters.
  const auto quiet = run("functions_named", json::parse(R"({"name":"parse"})"));
  ASSERT_TRUE(quiet.has_value());
  EXPECT_FALSE(quiet->contains("cypher"));
  EXPECT_FALSE(quiet->contains("parameters"));
}

// The variables and details are JSON texts, parsed in the test. The details name just the members
// to compare.
struct FailureCase {
  const char* name;
  const char* query;
  const char* variables;
  const char* code;
  const char* details;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class RecipeQueryRunFailures : public RecipeQueryRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RecipeQueryRunFailures, AnswerTheEnvelopeOfTheirCode) {
  ASSERT_TRUE(state_.load_file(*scratch_ / "proj.tsl"));
  const auto body = run(GetParam().query, json::parse(GetParam().variables));
  ASSERT_FALSE(body.has_value());
  const json envelope = recipe_error_body(body.error());
  EXPECT_EQ(envelope["code"], GetParam().code);
  const json expected = json::parse(GetParam().details);
  // Members of details that a case does not name go unchecked. IntegerBeyondRange uses this: it
  // asserts that missing and unknown are empty and says nothing about the issues.
  for (const auto& [key, value] : expected.items())
    EXPECT_EQ(envelope["details"][key], value) << key;
}

// In SchemaErrorsNamedPerField the limit 0 is below the minimum 1, name is absent and extra is
// undeclared, and all three are reported in one answer. IntegerBeyondRange sends 2^64 - 1, which
// does not fit a signed 64-bit integer, and expects an ordinary validation error. Both engine
// failures share the code query_failed; the zero_step case also pins the cause, including the
// class of the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecipeQueryRunFailures,
    ::testing::Values(
        FailureCase{"UnknownQuery", "nope", "{}", "unknown_query", R"({"recipe":"review","query":"nope"})"},
        FailureCase{"SchemaErrorsNamedPerField", "functions_named", R"({"limit":0,"extra":true})",
                    "invalid_variables",
                    R"({"missing":["name"],"unknown":["extra"],"issues":[
                        {"path":"$.name","category":"missing","message":"$.name is required"},
                        {"path":"$.extra","category":"unknown","message":"$.extra is not an allowed property"},
                        {"path":"$.limit","category":"minimum","message":"$.limit is below minimum"}]})"},
        FailureCase{"IntegerBeyondRange", "functions_named", R"({"name":"x","limit":18446744073709551615})",
                    "invalid_variables", R"({"missing":[],"unknown":[]})"},
        FailureCase{"OverTheCap", "all_functions", "{}", "result_limit_exceeded", R"({"limit":200,"observed_count":206})"},
        FailureCase{"EngineFailure", "broken", "{}", "query_failed", R"({"recipe":"review","query":"broken"})"},
        FailureCase{"EngineFailureWithItsClass", "zero_step", "{}", "query_failed",
                    R"({"cause":{"category":"cypher_execution","tessel_code":"CypherExecution",
                        "message":"Cypher execution error: range() step must not be zero","class":"ArgumentError"}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// The query exists and its variables are valid, so the absent graph is the one thing left to
// report.
TEST_F(RecipeQueryRun, WithoutAGraphNoActiveGraph) {
  const auto body = run("all_functions", json::object());
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().code, RecipeErrorCode::NoActiveGraph);
}

// No graph is loaded here either, yet the answer names the recipe: the catalogue lookup is
// reported ahead of the missing graph.
TEST_F(RecipeQueryRun, UnknownRecipe) {
  RunRecipeQueryArgs args;
  args.recipe = "missing";
  args.query = "q";
  const auto body = run_catalogue_query(state_, catalogue_, args);
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(recipe_error_body(body.error())["message"], "Unknown recipe \"missing\".");
}

// The context in own_context is written in lower case, so recognising it cannot depend on the
// upper-case spelling that valid_at puts in front.
constexpr const char* kContextCatalogue = R"({"review":{"description":"Code review","queries":{
  "plain":{"description":"One function",
    "cypher":"MATCH (f:Function) WHERE f.name = 'parse' RETURN f.name AS name",
    "parameters":{"type":"object","properties":{},"additionalProperties":false}},
  "own_context":{"description":"One function in every version",
    "cypher":"for valid_time all MATCH (f:Function) WHERE f.name = 'parse' RETURN f.name AS name",
    "parameters":{"type":"object","properties":{},"additionalProperties":false}}}}})";

struct ValidAtCase {
  const char* name;
  const char* query;
  std::optional<std::string> valid_at;
  // A nullptr selects the refusal branch of the test.
  const char* cypher_run;  // the text as run, or none when the run is refused
};
void PrintTo(const ValidAtCase& c, std::ostream* os) { *os << c.name; }

class RecipeQueryValidAt : public RecipeQueryRun, public ::testing::WithParamInterface<ValidAtCase> {};

// valid_at puts the stored query under its instant unless the query sets its own context, which the served
// engine reads from the query's parse.
TEST_P(RecipeQueryValidAt, PrefixesTheStoredQueryOrRefusesASecondContext) {
  ASSERT_TRUE(state_.load_file(*scratch_ / "proj.tsl"));
  // Replaces the fixture's catalogue for this test, since the queries with and without a context
  // of their own are declared in kContextCatalogue.
  const auto catalogue = parse_recipe_catalogue(json::parse(kContextCatalogue));
  ASSERT_TRUE(catalogue.has_value()) << catalogue.error();
  RunRecipeQueryArgs args;
  args.recipe = "review";
  args.query = GetParam().query;
  args.variables = json::object();
  // Needed for the comparison below: the text that was run is returned in the body only on
  // request.
  args.include_cypher = true;
  args.valid_at = GetParam().valid_at;
  const auto body = run_catalogue_query(state_, *catalogue, args);
  if (GetParam().cypher_run == nullptr) {
    ASSERT_FALSE(body.has_value()) << body->dump();
    const json envelope = recipe_error_body(body.error());
    EXPECT_EQ(envelope["code"], "invalid_request");
    EXPECT_EQ(envelope["details"]["reason"],
              "the query already has a FOR … context and valid_at= adds another (FOR VALID_TIME ALL); a statement "
              "takes one context, so drop one of them");
    // A refused run has no body, so the checks below, which dereference it, must not be reached.
    return;
  }
  ASSERT_TRUE(body.has_value()) << recipe_error_body(body.error()).dump();
  // For "all" the stored text comes back with "FOR VALID_TIME ALL " in front; without valid_at it
  // comes back unchanged, lower case included.
  EXPECT_EQ((*body)["cypher"], GetParam().cypher_run);
  EXPECT_EQ((*body)["result"]["rows"], json::parse(R"([["parse"]])"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecipeQueryValidAt,
    ::testing::Values(
        ValidAtCase{"Prefixed", "plain", "all",
                    "FOR VALID_TIME ALL MATCH (f:Function) WHERE f.name = 'parse' RETURN f.name AS name"},
        ValidAtCase{"OwnContextAlone", "own_context", std::nullopt,
                    "for valid_time all MATCH (f:Function) WHERE f.name = 'parse' RETURN f.name AS name"},
        ValidAtCase{"OwnContextAndValidAt", "own_context", "all", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct HandlerCase {
  const char* name;
  const char* tool;
  const char* arguments;
  bool is_error;
  // An empty object compares no members, so ListOneWithQueries checks just the error flag and that
  // the text matches the structured body.
  const char* expected_body_part;  // a member of the structured body, as JSON
};
void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.name; }

class RecipeToolHandlers : public RecipeQueryRun, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(RecipeToolHandlers, AnswerTheBodyAsTextAndStructuredContent) {
  ASSERT_TRUE(state_.load_file(*scratch_ / "proj.tsl"));
  const json arguments = json::parse(GetParam().arguments);
  // Comparing through string_view compares the characters; two const char pointers would compare
  // addresses. Any tool name other than "list" goes to the run handler.
  const json result = std::string_view(GetParam().tool) == "list"
                          ? list_recipe_queries_call(catalogue_, arguments)
                          : run_recipe_query_call(state_, catalogue_, arguments);
  EXPECT_EQ(result["isError"], GetParam().is_error);
  const json& body = result["structuredContent"];
  // The same body is sent twice, as structured content and as its serialised text, and the two
  // must not drift apart.
  EXPECT_EQ(result["content"][0]["text"], body.dump());
  const json expected = json::parse(GetParam().expected_body_part);
  json compared = body;
  // List and error bodies have no result, and operator[] on a non-const json would insert one,
  // hence the check first.
  if (compared.contains("result")) compared["result"]["diagnostics"].erase("elapsed_ms");
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(compared[key], value) << key;
}

// Argument errors and variable errors have different codes. An undeclared argument, a missing
// query or variables given as an array are invalid_request, while a variables object that breaks
// the query's schema, such as a number for name, is invalid_variables. RunSuccess also shows that
// recipe and query are repeated in the body.
INSTANTIATE_TEST_SUITE_P(
    Calls, RecipeToolHandlers,
    ::testing::Values(
        HandlerCase{"ListAll", "list", "{}", false,
                    R"({"recipes":[{"name":"review","description":"Code review","query_count":4}]})"},
        HandlerCase{"ListOneWithQueries", "list", R"({"recipe":"review"})", false, "{}"},
        HandlerCase{"ListUnknownRecipe", "list", R"({"recipe":"x"})", true, R"({"code":"unknown_recipe"})"},
        HandlerCase{"RunUndeclaredArgument", "run", R"({"recipe":"review","query":"all_functions","params":{}})",
                    true, R"({"code":"invalid_request","details":{"reason":"unknown argument `params`"}})"},
        HandlerCase{"RunMissingQuery", "run", R"({"recipe":"review"})", true,
                    R"({"code":"invalid_request","details":{"reason":"missing argument `query`"}})"},
        HandlerCase{"RunVariablesOfWrongType", "run", R"({"recipe":"review","query":"all_functions","variables":[]})",
                    true, R"({"code":"invalid_request"})"},
        HandlerCase{"RunInvalidVariables", "run",
                    R"({"recipe":"review","query":"functions_named","variables":{"name":7}})", true,
                    R"({"code":"invalid_variables"})"},
        HandlerCase{"RunSuccess", "run",
                    R"({"recipe":"review","query":"functions_named","variables":{"name":"f3"}})", false,
                    R"({"recipe":"review","query":"functions_named",
                        "result":{"columns":["name"],"rows":[["f3"]],"row_count":1,
                                  "diagnostics":{"retrieval":[],"timeout_ms":180000,"warnings":[],
                                                 "row_limit":null,"total_rows":null}}})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecipeQueryRun, ListingOneRecipeShowsDeclarationsAsWritten) {
  // Held by value, because the call returns a temporary and a reference into it would dangle.
  const json body = list_recipe_queries_call(catalogue_, json::parse(R"({"recipe":"review"})"))["structuredContent"];
  const json& queries = body["recipes"][0]["queries"];
  ASSERT_EQ(queries.size(), 4U);
  // Queries are listed by name and not in the order of kCatalogue, where functions_named comes
  // first. Sorted, they are all_functions, broken, functions_named and zero_step, so index 2 is
  // the one with a limit.
  EXPECT_EQ(queries[0]["name"], "all_functions");
  EXPECT_EQ(queries[2]["parameters"]["properties"]["limit"]["default"], 10);
}

}  // namespace
}  // namespace tessel::mcp::recipes
