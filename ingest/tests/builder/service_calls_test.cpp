/*
 * Checks the search that links HTTP client calls in source text to routes held in a graph. The
 * parameterised suites cover the pieces: cutting a written URL to its path, fitting a call path to
 * a route by segments, and pulling literal URLs out of one line. The ServiceCalls tests run the
 * whole search: graph_with supplies Route and Function nodes, a TempTree supplies the files those
 * functions name, and find_service_calls pairs function ids with route ids. File paths in the
 * graph are relative to the tree's root, so the two must agree.
 */
#include "builder/service_calls/service_calls.hpp"

#include <gtest/gtest.h>

#include "builder/service_calls/client_calls.hpp"
#include "builder/service_calls/service_paths.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/mutation/node_batch.hpp"
#include "support/param_names.hpp"
#include "support/temp_tree.hpp"

namespace vantrel::ingest::service_calls {
namespace {

using Strings = std::vector<std::string>;
using tessel::datatypes::DataFrame;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;

struct PathCase {
  std::string name;
  std::string text;
  // nullopt means that the text has no usable path, which differs from the root path "/".
  std::optional<std::string> path;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of the
// case type; a failure then shows the case name instead of raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
class NormalizePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(NormalizePath, KeepsThePathPartOnly) {
  const auto found = normalize_service_path(GetParam().text);
  // The result is copied into an optional of std::string so that both sides have one type and an
  // absent path compares equal to nullopt.
  EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NormalizePath,
    ::testing::Values(PathCase{"plain path", "/api/users", "/api/users"},
                      PathCase{"url with scheme and host", "https://example.test:8080/api/users?x=1", "/api/users"},
                      PathCase{"url without a path is the root", "http://example.test", "/"},
                      PathCase{"fragment cut", "/a#top", "/a"}, PathCase{"blanks trimmed", "  /a  ", "/a"},
                      PathCase{"relative path", "api/users", std::nullopt},
                      PathCase{"template expression first", "${base}/users", std::nullopt},
                      PathCase{"empty", "", std::nullopt}, PathCase{"query only", "?x=1", std::nullopt}),
    tessel::test_support::CaseName{});

struct FitCase {
  std::string name;
  std::string route;
  std::string call;
  bool fits;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }
class RouteFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(RouteFit, ComparesSegmentsWithParametersAsPlaceholders) {
  const std::string route = GetParam().route;
  // A route that does not normalise is split as written. "users/<int:pk>/" has no leading slash
  // and would otherwise be lost, yet it has to fit "/users/7".
  const auto segments = route_segments(normalize_service_path(route).value_or(route));
  // The call goes straight to call_segments, so the cases must give it as a path, without host or
  // query.
  EXPECT_EQ(route_fits(segments, call_segments(GetParam().call)), GetParam().fits);
}

// Segment counts must agree: "/users/{user_id}" has two, so "/users" and "/users/42/posts" both
// fail while "/users/42/" passes, its last slash adding no segment. Literal segments are
// case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Paths, RouteFit,
    ::testing::Values(FitCase{"brace parameter", "/users/{user_id}", "/users/42", true},
                      FitCase{"trailing slash ignored", "/users/{user_id}", "/users/42/", true},
                      FitCase{"too short", "/users/{user_id}", "/users", false},
                      FitCase{"too long", "/users/{user_id}", "/users/42/posts", false},
                      FitCase{"angle parameter without leading slash", "users/<int:pk>/", "/users/7", true},
                      FitCase{"colon parameter", "/users/:id", "/users/7", true},
                      FitCase{"literal segment differs", "/users/{id}", "/groups/7", false},
                      FitCase{"root fits root", "/", "/", true}, FitCase{"root does not fit a segment", "/", "/a", false},
                      FitCase{"segments compared as written", "/Users", "/users", false}),
    tessel::test_support::CaseName{});

struct LineCase {
  std::string name;
  std::string line;
  Strings urls;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
class ClientCalls : public ::testing::TestWithParam<LineCase> {};

TEST_P(ClientCalls, CaptureTheLiteralUrlOfEachShape) {
  Strings urls;
  // Comment lines are filtered here, before the search, so their expected list is empty whatever
  // URLs they contain.
  if (!is_comment_line(GetParam().line)) {
    // The callback receives a view, so each URL is copied into a string before it is kept.
    for_each_client_url(GetParam().line, [&](std::string_view url) { urls.emplace_back(url); });
  }
  EXPECT_EQ(urls, GetParam().urls);
}

// The order of results follows the client shapes, not the columns: in "httpx.get('/h');
// fetch('/f'); fetch('/g')" both fetch URLs come before "/h". Template text inside a literal is
// returned untouched; judging whether it holds a path is left to normalisation.
INSTANTIATE_TEST_SUITE_P(
    Lines, ClientCalls,
    ::testing::Values(
        LineCase{"fetch with backtick", "  const r = await fetch(`/api/users/${id}`);", {"/api/users/${id}"}},
        LineCase{"fetch with blanks before the quote", "fetch(  '/a')", {"/a"}},
        LineCase{"axios with blanks around the dot", "axios . post(\"/orders\", body)", {"/orders"}},
        LineCase{"requests rejects a backtick", "requests.get(`/a`)", {}},
        LineCase{"httpx", "r = httpx.delete('/items/3')", {"/items/3"}},
        LineCase{"reqwest blocking", "let r = reqwest::blocking::get(\"http://h/a\")?;", {"http://h/a"}},
        LineCase{"reqwest async", "reqwest::get(\"/b\")", {"/b"}},
        LineCase{"go post form needs backtracking past post", "http.PostForm(\"/form\", v)", {"/form"}},
        LineCase{"go lower case is not the go client", "http.get(\"/a\")", {}},
        LineCase{"unclosed literal runs to the end of the line", "fetch('/a/b", {"/a/b"}},
        LineCase{"empty literal is no call", "fetch('')", {}},
        LineCase{"two calls in shape order", "httpx.get('/h'); fetch('/f'); fetch('/g')", {"/f", "/g", "/h"}},
        LineCase{"unicode blank before the quote", "fetch(\xC2\xA0'/nb')", {"/nb"}},
        LineCase{"slash comment line", "   // fetch('/a')", {}}, LineCase{"hash comment line", "# requests.get('/a')", {}},
        LineCase{"star comment line", " * fetch('/a')", {}},
        LineCase{"call before a comment is kept", "fetch('/a') // note", {"/a"}}),
    tessel::test_support::CaseName{});

// Route and Function nodes as the loader writes them: Route by "id" with "path"; Function by
// "qualified_name" with "file_path", "line_number" and, where known, "end_line".
DirGraph graph_with(std::vector<std::pair<std::string, std::string>> routes,
                    std::vector<std::tuple<std::string, std::string, std::int64_t, std::optional<std::int64_t>>> functions) {
  DirGraph graph = DirGraph::new_empty();
  std::vector<std::vector<Value>> route_rows;
  for (auto& [id, path] : routes) route_rows.push_back({Value::string(id), Value::string(path)});
  // An empty list adds no batch, so the graph then has no nodes of that type at all.
  // NoRoutesOrNoFunctionsGiveNothing depends on this.
  if (!route_rows.empty()) {
    auto frame = DataFrame::from_rows({"id", "path"}, std::move(route_rows));
    EXPECT_TRUE(frame.has_value());
    EXPECT_TRUE(tessel::graph::mutation::add_nodes_batch(graph, std::move(*frame), "Route", "id", std::nullopt,
                                                         std::nullopt)
                    .has_value());
  }
  std::vector<std::vector<Value>> function_rows;
  for (auto& [id, file, first, last] : functions) {
    // An unknown end line is stored as null rather than as a number, which keeps it distinct from
    // a real one-line range.
    function_rows.push_back({Value::string(id), Value::string(file), Value::int64(first),
                             last ? Value::int64(*last) : Value::null()});
  }
  if (!function_rows.empty()) {
    auto frame = DataFrame::from_rows({"qualified_name", "file_path", "line_number", "end_line"}, std::move(function_rows));
    EXPECT_TRUE(frame.has_value());
    EXPECT_TRUE(tessel::graph::mutation::add_nodes_batch(graph, std::move(*frame), "Function", "qualified_name",
                                                         std::nullopt, std::nullopt)
                    .has_value());
  }
  return graph;
}

// The order of the pairs is kept, so comparisons against these lines check order as well as
// content.
Strings pair_lines(const std::vector<ServiceCallPair>& pairs) {
  Strings out;
  for (const auto& [function, route] : pairs) out.push_back(function + " -> " + route);
  return out;
}

TEST(ServiceCalls, ClientModuleCallsMatchTheRoutesOfTheGraph) {
  testing_support::TempTree tree;
  // Line numbers in the graph rows below refer to this text and count from 1, so adding or
  // removing a line here means changing those ranges too.
  tree.write("client/api.py",
             "import requests\n"                                          // 1
             "BASE = 'http://backend.test'\n"                             // 2
             "def get_user(uid):\n"                                       // 3
             "    return requests.get(f'{BASE}/users/{uid}')\n"           // 4: template first, no path
             "def list_users():\n"                                        // 5
             "    requests.get('http://backend.test/users/42?full=1')\n"  // 6
             "    requests.get('/users/42')\n"                            // 7: same pair again
             "    # requests.get('/orders')\n"                            // 8: comment
             "    return requests.post('/orders')\n"                      // 9: method not compared
             "def one_line(): return httpx.get('/users/7/posts')\n"       // 10
             "def relative():\n"                                          // 11
             "    return requests.get('users/1')\n");                     // 12
  // The CRLF endings check that a carriage return neither shifts the line count nor ends up in the
  // URL.
  tree.write("web/app.js", "function load() {\r\n  return fetch('/items/5');\r\n}\r\n");
  // The last route is stored as a full URL and has to be cut to its path before it can fit
  // "/users/7/posts". The last two functions name lines beyond the end of a file and a file that
  // does not exist; both must yield no pair and leave the others intact.
  const DirGraph graph = graph_with(
      {{"fastapi::GET::/users/{user_id}::api/main.py", "/users/{user_id}"},
       {"flask::GET::/orders::web/views.py", "/orders"},
       {"flask::POST::/orders::web/views.py", "/orders"},
       {"django::ANY::items/<int:pk>/::shop/urls.py", "items/<int:pk>/"},
       {"fastapi::GET::/users/{user_id}/posts::api/main.py", "https://h/users/{user_id}/posts"}},
      {{"client.api.get_user", "client/api.py", 3, 4},
       {"client.api.list_users", "client/api.py", 5, 9},
       {"client.api.one_line", "client/api.py", 10, std::nullopt},
       {"client.api.relative", "client/api.py", 11, 12},
       {"web.app.load", "web/app.js", 1, 3},
       {"client.api.past_the_end", "client/api.py", 40, 50},
       {"missing.file", "nowhere.py", 1, 9}});
  // "/users/42" occurs on two lines of list_users but gives one pair, while its single "/orders"
  // call gives two, one for each route with that path. get_user and relative give none, since
  // neither of their URLs normalises to a path.
  EXPECT_EQ(pair_lines(find_service_calls(graph, tree.root())),
            (Strings{"client.api.list_users -> fastapi::GET::/users/{user_id}::api/main.py",
                     "client.api.list_users -> flask::GET::/orders::web/views.py",
                     "client.api.list_users -> flask::POST::/orders::web/views.py",
                     "client.api.one_line -> fastapi::GET::/users/{user_id}/posts::api/main.py",
                     "web.app.load -> django::ANY::items/<int:pk>/::shop/urls.py"}));
}

TEST(ServiceCalls, AFunctionWithoutAnEndLineIsSearchedOnItsFirstLineOnly) {
  testing_support::TempTree tree;
  tree.write("a.py", "def f():\n    fetch('/x')\n");
  const DirGraph graph = graph_with({{"r", "/x"}}, {{"a.f", "a.py", 1, std::nullopt}, {"a.g", "a.py", 0, 2}});
  EXPECT_EQ(pair_lines(find_service_calls(graph, tree.root())), (Strings{"a.g -> r"}));
}

TEST(ServiceCalls, NoRoutesOrNoFunctionsGiveNothing) {
  testing_support::TempTree tree;
  // The file holds a call that would match "/x", so an empty result can come only from the missing
  // nodes.
  tree.write("a.py", "fetch('/x')\n");
  EXPECT_TRUE(find_service_calls(graph_with({}, {{"a.f", "a.py", 1, 1}}), tree.root()).empty());
  EXPECT_TRUE(find_service_calls(graph_with({{"r", "/x"}}, {}), tree.root()).empty());
}

TEST(ServiceCalls, AFileThatIsNotUtf8IsPassedOver) {
  testing_support::TempTree tree;
  // The byte 0xFF cannot occur in UTF-8. It stands on the line after a valid call, so the empty
  // result shows that the whole file is dropped, not just the bad line.
  tree.write("a.py", "fetch('/x')\n\xFF\n");
  EXPECT_TRUE(find_service_calls(graph_with({{"r", "/x"}}, {{"a.f", "a.py", 1, 2}}), tree.root()).empty());
}

TEST(ServiceCalls, TheEdgeTableAndTheSummaryLine) {
  const std::vector<ServiceCallPair> pairs = {{"f", "r1"}, {"g", "r2"}, {"g", "r3"}};
  const auto frame = service_call_frame(pairs);
  // ASSERT stops the test here on failure, before the frame is dereferenced below.
  ASSERT_TRUE(frame.has_value()) << frame.error();
  EXPECT_EQ(frame->column_names(), (Strings{"source_id", "target_id", "confidence"}));
  EXPECT_EQ(frame->row_count(), 3u);
  EXPECT_EQ(service_call_summary(pairs.size()), "[cross-lang] 3 CALLS_SERVICE edge(s)");
}

}  // namespace
}  // namespace vantrel::ingest::service_calls
