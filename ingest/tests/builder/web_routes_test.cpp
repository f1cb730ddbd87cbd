/*
 * Checks how web routes are read from Python decorators and from Django `urlpatterns` values, and
 * how they are linked to their handler functions. Tables of cases feed in one decorator, one
 * argument text or one URL list at a time, the latter two straight to the text helpers
 * `first_string_literal` and `scan_url_entries`. Further tests combine files, functions and
 * constants to fix the ids, the order and the treatment of duplicates. The last one starts from
 * source files on disk and runs parsing, deduplication and extraction in sequence.
 */
#include "builder/routes/web_routes.hpp"

#include <gtest/gtest.h>

#include "builder/dedup_parse_result.hpp"
#include "builder/parse_source_tree.hpp"
#include "builder/routes/django_routes.hpp"
#include "builder/routes/route_text.hpp"
#include "resolution_fixture.hpp"
#include "support/param_names.hpp"
#include "support/temp_tree.hpp"

namespace vantrel::ingest::routes {
namespace {

using Strings = std::vector<std::string>;
using test_fixture::fn;

// "framework method path" of each route, and "route id -> function" of each handler link.
Strings route_lines(const WebRoutes& r) {
  Strings out;
  for (const RouteRecord& route : r.routes) out.push_back(route.framework + " " + route.method + " " + route.path);
  return out;
}
Strings handler_lines(const WebRoutes& r) {
  Strings out;
  for (const RouteHandler& h : r.handlers) out.push_back(h.route_id + " -> " + h.function_qname);
  return out;
}

// Decorator texts are passed without the leading `@`, as in `app.get('/x')`. The line given here
// is the one the resulting routes carry.
ParsedFunction decorated(std::string qualified_name, std::string file, Strings decorators, std::uint32_t line = 1) {
  ParsedFunction f = fn(std::move(qualified_name), std::move(file));
  f.decorators = std::move(decorators);
  f.line_number = line;
  return f;
}

struct DecoratorCase {
  std::string name;
  std::string decorator;
  // Whether the file's module list holds a fastapi entry. The same `app.get('/x')` is a fastapi
  // route with it and a flask route without it.
  bool fastapi_file;
  Strings expected;  // "framework method path"
};
void PrintTo(const DecoratorCase& c, std::ostream* os) { *os << c.name; }
class DecoratorRoute : public ::testing::TestWithParam<DecoratorCase> {};

TEST_P(DecoratorRoute, YieldsTheRoutesOfItsFrameworkAndNothingElse) {
  const DecoratorCase& c = GetParam();
  // The fastapi entry is a submodule and stands between two others, so neither an exact `fastapi`
  // nor the first place in the list is required.
  const std::vector<ParsedFile> files = {
      test_fixture::file("app/api.py", "python", c.fastapi_file ? Strings{"typing", "fastapi.routing", "os"} : Strings{"flask"})};
  const std::vector<ParsedFunction> functions = {decorated("app.api.handler", "app/api.py", {c.decorator}, 7)};
  const WebRoutes routes = extract_web_routes(files, functions, {});
  EXPECT_EQ(route_lines(routes), c.expected);
  // Stops the test before the loop, which reads both lists at the same index. With a single
  // decorated function there is one handler link per route, so `methods=['GET', 'post']` gives two
  // routes and two links to the same function.
  ASSERT_EQ(routes.handlers.size(), routes.routes.size());
  for (std::size_t i = 0; i < routes.routes.size(); ++i) {
    EXPECT_EQ(routes.handlers[i].route_id, routes.routes[i].route_id);
    EXPECT_EQ(routes.handlers[i].function_qname, "app.api.handler");
    // Routes take the line of the decorated function, also where one decorator yields several of
    // them.
    EXPECT_EQ(routes.routes[i].line_number, 7u);
  }
}

// Receiver, method and imports decide the framework together. `router.get` is fastapi even without
// the import, `app.get` is fastapi only with it, `app.route` stays flask even with it, and
// `bp.get` then yields nothing. A missing `methods` gives ANY, whereas an empty list gives no
// route. The path has to be a plain quoted first argument: keyword, f-string, raw-string and
// variable paths are skipped. Methods are upper-cased, but the path is kept as written,
// backslashes included.
INSTANTIATE_TEST_SUITE_P(
    Decorators, DecoratorRoute,
    ::testing::Values(
        DecoratorCase{"app get in fastapi file is fastapi", "app.get('/items/{item_id}')", true,
                      {"fastapi GET /items/{item_id}"}},
        DecoratorCase{"app get elsewhere is flask", "app.get('/items/{item_id}')", false, {"flask GET /items/{item_id}"}},
        DecoratorCase{"route methods list in order upper cased", "app.route('/x', methods=['GET', 'post'])", false,
                      {"flask GET /x", "flask POST /x"}},
        DecoratorCase{"route methods tuple", "app.route('/x', methods=('GET',))", false, {"flask GET /x"}},
        DecoratorCase{"route empty methods list declares nothing", "app.route('/x', methods=[])", false, {}},
        DecoratorCase{"route without methods is ANY", "app.route('/x')", false, {"flask ANY /x"}},
        DecoratorCase{"methods keyword after underscore is not the keyword", "route('/x', other_methods=['GET'])",
                      false, {"flask ANY /x"}},
        DecoratorCase{"router get in any file", "router.get('/x')", false, {"fastapi GET /x"}},
        DecoratorCase{"api router post in fastapi file", "api_router.post(\"/x\")", true, {"fastapi POST /x"}},
        DecoratorCase{"router route is nothing", "router.route('/x')", false, {}},
        DecoratorCase{"app route in fastapi file is flask", "app.route('/x')", true, {"flask ANY /x"}},
        DecoratorCase{"blueprint get without fastapi is flask", "bp.get('/x')", false, {"flask GET /x"}},
        DecoratorCase{"blueprint get in fastapi file is nothing", "bp.get('/x')", true, {}},
        DecoratorCase{"trace in fastapi file", "app.trace('/x')", true, {"fastapi TRACE /x"}},
        DecoratorCase{"trace elsewhere is nothing", "app.trace('/x')", false, {}},
        DecoratorCase{"no parentheses", "app.get", false, {}},
        DecoratorCase{"keyword path", "app.get(path='/x')", false, {}},
        DecoratorCase{"f string path", "app.get(f'/x')", false, {}},
        DecoratorCase{"raw string path", "app.get(r'/x')", false, {}},
        DecoratorCase{"variable path", "app.get(PATH)", false, {}},
        DecoratorCase{"escaped quote kept verbatim", R"(app.get('/it\'s'))", false, {R"(flask GET /it\'s)"}},
        DecoratorCase{"upper case names are recognised", "APP.GET('/x')", true, {"fastapi GET /x"}},
        DecoratorCase{"bare get without fastapi is flask", "get('/x')", false, {"flask GET /x"}},
        DecoratorCase{"bare get in fastapi file is nothing", "get('/x')", true, {}},
        DecoratorCase{"unknown method", "app.fetch('/x')", false, {}},
        DecoratorCase{"closing paren before opening", "app.get)'/x'(", false, {}},
        DecoratorCase{"nested receiver uses the last segment", "api.v1.router.get('/x')", false, {"fastapi GET /x"}},
        DecoratorCase{"methods value with double quotes", "bp.route(\"/x\", methods=[\"PUT\"])", false,
                      {"flask PUT /x"}}),
    tessel::test_support::CaseName{});

TEST(WebRoutes, OneRoutePerIdWithTheFirstLineAndEveryHandler) {
  const std::vector<ParsedFile> files = {test_fixture::file("a.py", "python", {"fastapi"}),
                                         test_fixture::file("b.py", "python", {"fastapi"})};
  // Three functions declare the same method and path, two of them in one file, to separate what is
  // merged from what is kept.
  const std::vector<ParsedFunction> functions = {decorated("a.first", "a.py", {"app.get('/x')"}, 3),
                                                 decorated("a.second", "a.py", {"app.get('/x')"}, 9),
                                                 decorated("b.other", "b.py", {"app.get('/x')"}, 4)};
  const WebRoutes routes = extract_web_routes(files, functions, {});
  ASSERT_EQ(routes.routes.size(), 2u);
  EXPECT_EQ(routes.routes[0], (RouteRecord{"fastapi::GET::/x::a.py", "/x", "/x", "GET", "fastapi", "a.py", 3}));
  EXPECT_EQ(routes.routes[1].route_id, "fastapi::GET::/x::b.py");
  // Merging routes does not merge their handlers: both functions of a.py stay linked to the one
  // remaining id.
  EXPECT_EQ(handler_lines(routes), (Strings{"fastapi::GET::/x::a.py -> a.first", "fastapi::GET::/x::a.py -> a.second",
                                            "fastapi::GET::/x::b.py -> b.other"}));
}

TEST(WebRoutes, FlaskRoutesComeFirstThenFastApiThenDjango) {
  const std::vector<ParsedFile> files = {test_fixture::file("api.py", "python", {"fastapi"}),
                                         test_fixture::file("views.py", "python", {"flask"})};
  ParsedConstant urls;
  urls.name = "urlpatterns";
  urls.file_path = "urls.py";
  urls.line_number = 5;
  urls.value_preview = "[path('d/', home)]";
  // The fastapi function is listed before the flask one, so the order expected below follows from
  // the framework and not from the input.
  const std::vector<ParsedFunction> functions = {decorated("api.items", "api.py", {"router.get('/f')"}),
                                                 decorated("views.page", "views.py", {"app.route('/l')"}),
                                                 fn("views.home", "views.py")};
  const WebRoutes routes = extract_web_routes(files, functions, std::vector{urls});
  EXPECT_EQ(route_lines(routes), (Strings{"flask ANY /l", "fastapi GET /f", "django ANY d/"}));
  // The view is written as the bare name `home` in urls.py, yet it is linked to a function of
  // another file, as it is the only one that fits.
  EXPECT_EQ(handler_lines(routes).back(), "django::ANY::d/::urls.py -> views.home");
}

struct LiteralCase {
  std::string name;
  std::string text;
  // The text between the quotes with its escapes untouched, or nullopt when the text does not
  // begin with a complete literal.
  std::optional<std::string> literal;
};
void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.name; }
class FirstLiteral : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(FirstLiteral, ReadsOnlyALeadingUnprefixedClosedLiteral) {
  const auto found = first_string_literal(GetParam().text);
  // Converted to an optional of an owning string for the comparison. Presence is compared as well
  // as content, so a literal with nothing between its quotes is not mistaken for a missing one.
  EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, GetParam().literal);
}

// A quote of the other kind does not close the literal, and a backslash takes the following
// character with it. So `'a\'b'` is read up to its last quote and keeps the backslash, whereas
// `'/a\` runs out of text before any closing quote and gives nothing. Blanks and line breaks
// before the opening quote are skipped, but a prefix letter is not.
INSTANTIATE_TEST_SUITE_P(
    Texts, FirstLiteral,
    ::testing::Values(LiteralCase{"leading blanks and line breaks", " \n\t'/a', x", "/a"},
                      LiteralCase{"double quotes", "\"/a'b\"", "/a'b"}, LiteralCase{"empty literal", "''", ""},
                      LiteralCase{"unclosed", "'/a", std::nullopt},
                      LiteralCase{"backslash at the end", "'/a\\", std::nullopt},
                      LiteralCase{"escaped closing quote", R"('a\'b')", R"(a\'b)"},
                      LiteralCase{"prefix letter", "b'/a'", std::nullopt},
                      LiteralCase{"blank text", "   ", std::nullopt}),
    tessel::test_support::CaseName{});

struct UrlCase {
  std::string name;
  std::string value;
  Strings expected;  // "pattern => view" ("-" for no view)
};
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }
class UrlScan : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlScan, FindsTheTopLevelCallsAndTheirViews) {
  Strings entries;
  for (const UrlEntry& e : scan_url_entries(GetParam().value)) {
    entries.push_back(std::string(e.pattern) + " => " + (e.view ? std::string(*e.view) : "-"));
  }
  EXPECT_EQ(entries, GetParam().expected);
}

// Only calls at the top level of the list count: `path('inner/', v)` is passed over with the
// `include` around it, and scanning resumes at `b/`. Parentheses inside quotes do not affect the
// nesting, as `'a(/'` shows. A call still open when the text ends is dropped, even with pattern
// and view readable. Names are matched by their ending, so `mypath(` counts. A line break between
// the parenthesis and the pattern keeps the entry but loses its view.
INSTANTIATE_TEST_SUITE_P(
    Values, UrlScan,
    ::testing::Values(
        UrlCase{"path with view and name", "[path('users/', views.user_list, name='users')]",
                {"users/ => views.user_list"}},
        UrlCase{"include has no view and inner calls are not seen",
                "[path('api/', include([path('inner/', v)])), path('b/', w)]", {"api/ => -", "b/ => w"}},
        UrlCase{"include of a module", "[path('api/', include('shop.urls'))]", {"api/ => -"}},
        UrlCase{"prefixed re_path pattern yields nothing", "[re_path(r'^a/$', v)]", {}},
        UrlCase{"plain re_path and url", "[re_path('^a/$', v), url('^b/$', w)]", {"^a/$ => v", "^b/$ => w"}},
        UrlCase{"class based view", "[path('x/', views.UserView.as_view())]", {"x/ => views.UserView.as_view()"}},
        UrlCase{"line break before pattern means no view", "[path(\n 'x/', v)]", {"x/ => -"}},
        UrlCase{"no view argument", "[path('x/')]", {"x/ => -"}},
        UrlCase{"parenthesis inside a string does not close", "[path('a(/', v), path('b/', w)]",
                {"a(/ => v", "b/ => w"}},
        UrlCase{"text ends inside a call", "[path('a/', v), path('b/', w", {"a/ => v"}},
        UrlCase{"name ending in path counts", "[mypath('a/', v)]", {"a/ => v"}},
        UrlCase{"non ascii text", "[path('caf\xC3\xA9/', v\xC3\xA9), path('b/', w)]",
                {"caf\xC3\xA9/ => v\xC3\xA9", "b/ => w"}},
        UrlCase{"keyword at the very end", "[path(", {}}),
    tessel::test_support::CaseName{});

TEST(DjangoRoutes, ViewsResolveToExactlyOneVisibleFunction) {
  ParsedConstant urls;
  urls.name = "urlpatterns";
  urls.file_path = "shop/urls.py";
  urls.line_number = 12;
  // The entries cover, in turn, a unique view, an ambiguous one, a method call, a nested function
  // of the same file, a nested function of another file, and an include.
  urls.value_preview =
      "[path('list/', views.user_list), path('home/', views.index), path('cls/', views.UserView.as_view()), "
      "path('loc/', local), path('far/', far_nested), path('api/', include('x.urls'))]";
  // `views.index` fits a function in shop and one in blog, so it gets no handler.
  // `shop.urls.f.local` and `blog.views.g.far_nested` are both nested under another name, but only
  // the first is linked, because it lives in the file that holds `urlpatterns`.
  const std::vector<ParsedFunction> functions = {
      fn("shop.views.user_list", "shop/views.py"),  fn("shop.views.index", "shop/views.py"),
      fn("blog.views.index", "blog/views.py"),      fn("shop.views.UserView.as_view", "shop/views.py"),
      fn("shop.urls.f.local", "shop/urls.py", 1),   fn("blog.views.g.far_nested", "blog/views.py", 1)};
  const WebRoutes routes = extract_django_routes(functions, std::vector{urls});
  // A pattern becomes a route whether or not its view is resolved: six routes in the order of the
  // text, against three handler links.
  EXPECT_EQ(route_lines(routes),
            (Strings{"django ANY list/", "django ANY home/", "django ANY cls/", "django ANY loc/", "django ANY far/",
                     "django ANY api/"}));
  // The line is that of the `urlpatterns` constant, since single entries have no line of their own
  // here. Path and id use the pattern as written, without a leading slash.
  EXPECT_EQ(routes.routes[0], (RouteRecord{"django::ANY::list/::shop/urls.py", "list/", "list/", "ANY", "django",
                                           "shop/urls.py", 12}));
  // The call parentheses are dropped before the lookup, so `views.UserView.as_view()` finds the
  // function `shop.views.UserView.as_view`.
  EXPECT_EQ(handler_lines(routes), (Strings{"django::ANY::list/::shop/urls.py -> shop.views.user_list",
                                            "django::ANY::cls/::shop/urls.py -> shop.views.UserView.as_view",
                                            "django::ANY::loc/::shop/urls.py -> shop.urls.f.local"}));
}

TEST(DjangoRoutes, OnlyConstantsNamedExactlyUrlpatternsWithAValueCount) {
  // The two constants are left out for different reasons: this one has a readable value but a name
  // in the wrong case, the other has the right name but no value.
  ParsedConstant upper;
  upper.name = "URLPATTERNS";
  upper.value_preview = "[path('a/', v)]";
  ParsedConstant empty;
  empty.name = "urlpatterns";
  EXPECT_TRUE(extract_django_routes({}, std::vector{upper, empty}).routes.empty());
}

TEST(DjangoRoutes, ARepeatedPatternIsOneRouteButKeepsBothHandlers) {
  ParsedConstant urls;
  urls.name = "urlpatterns";
  urls.file_path = "urls.py";
  urls.value_preview = "[path('a/', one), path('a/', two)]";
  const std::vector<ParsedFunction> functions = {fn("v.one", "v.py"), fn("v.two", "v.py")};
  // No file records are passed: Django routes come from the constants and functions alone.
  const WebRoutes routes = extract_web_routes({}, functions, std::vector{urls});
  // Both entries produce the id `django::ANY::a/::urls.py`, so one route remains, and the links to
  // `one` and `two` both point to it.
  EXPECT_EQ(route_lines(routes), (Strings{"django ANY a/"}));
  EXPECT_EQ(handler_lines(routes), (Strings{"django::ANY::a/::urls.py -> v.one", "django::ANY::a/::urls.py -> v.two"}));
}

// A small FastAPI + Flask + Django project parsed by the real Python parser: the routes come out of the
// records the parser writes, not out of hand-made ones.
TEST(WebRoutes, FixtureAppsParsedFromSource) {
  testing_support::TempTree tree;
  tree.write("api/main.py",
             "from fastapi import FastAPI, APIRouter\n"
             "app = FastAPI()\n"
             "router = APIRouter()\n"
             "\n"
             "@app.get('/items/{item_id}')\n"
             "def read_item(item_id: int):\n"
             "    return item_id\n"
             "\n"
             "@router.post(\"/orders\")\n"
             "async def create_order():\n"
             "    return 1\n");
  // The receiver is called `app` here as well as in api/main.py, so only the imports tell flask
  // from fastapi. `user_list` has no decorator and becomes a handler solely through shop/urls.py.
  tree.write("web/views.py",
             "from flask import Flask\n"
             "app = Flask(__name__)\n"
             "\n"
             "@app.route('/users/<int:user_id>', methods=['GET', 'DELETE'])\n"
             "def user(user_id):\n"
             "    return ''\n"
             "\n"
             "def user_list(request):\n"
             "    return ''\n");
  tree.write("shop/urls.py",
             "from django.urls import path, include\n"
             "from web import views\n"
             "urlpatterns = [path('users/', views.user_list), path('api/', include('api.urls'))]\n");
  const std::filesystem::path roots[] = {tree.root()};
  ParseResult parse = parse_source_tree(roots, tree.root(), false, std::nullopt);
  // Works on the parse result in place, so it has to come before the files, functions and
  // constants are passed on.
  dedup_parse_result(parse);
  const WebRoutes routes = extract_web_routes(parse.files, parse.functions, parse.constants);
  Strings ids;
  for (const RouteRecord& r : routes.routes) ids.push_back(r.route_id + " @" + std::to_string(r.line_number));
  EXPECT_EQ(ids, (Strings{"flask::GET::/users/<int:user_id>::web/views.py @5",
                          "flask::DELETE::/users/<int:user_id>::web/views.py @5",
                          "fastapi::GET::/items/{item_id}::api/main.py @6",
                          "fastapi::POST::/orders::api/main.py @10", "django::ANY::users/::shop/urls.py @3",
                          "django::ANY::api/::shop/urls.py @3"}));
  // Module names start with the name of the parsed root directory.
  const std::string m = tree.root().filename().string() + ".";
  Strings handlers = handler_lines(routes);
  // Sorted so that this check does not depend on the order in which the parser returned the
  // functions; the order of the routes is already checked above.
  std::sort(handlers.begin(), handlers.end());
  // Six routes but five links, because the `include` entry has no view.
  EXPECT_EQ(handlers, (Strings{"django::ANY::users/::shop/urls.py -> " + m + "web.views.user_list",
                               "fastapi::GET::/items/{item_id}::api/main.py -> " + m + "api.main.read_item",
                               "fastapi::POST::/orders::api/main.py -> " + m + "api.main.create_order",
                               "flask::DELETE::/users/<int:user_id>::web/views.py -> " + m + "web.views.user",
                               "flask::GET::/users/<int:user_id>::web/views.py -> " + m + "web.views.user"}));
}

}  // namespace
}  // namespace vantrel::ingest::routes
