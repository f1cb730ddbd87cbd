/*
 * Turns the decorators of parsed functions into Flask and FastAPI routes, then adds the Django
 * ones. The set of files that import fastapi is built first and shared by both decorator passes,
 * which use it with the receiver's name to decide whose route a call such as `@app.get("/x")` is.
 * The passes only append; duplicates are removed once at the end, where the order of the passes
 * settles which record survives. The framework is part of the route id, so routes of different
 * frameworks do not displace each other.
 */
#include "builder/routes/web_routes.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "builder/routes/django_routes.hpp"
#include "builder/routes/route_text.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::routes {
namespace {

using FileSet = hashing::FlatHashSet<std::string_view>;

constexpr std::array<std::string_view, 7> kFlaskMethods = {"get", "post", "put", "delete", "patch", "head", "options"};
// Lower case like the Flask list, because decorator_call lowers the method segment before the
// lookup. "trace" is the one name the Flask list lacks.
constexpr std::array<std::string_view, 8> kFastApiMethods = {"get",   "put",    "post",   "head",
                                                             "patch", "trace",  "delete", "options"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view text) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

// Both passes ask this: the Flask pass skips such receivers and the FastAPI pass takes them
// whatever the file imports, so a decorator on a router is not recorded twice.
bool is_router(std::string_view receiver) { return receiver == "router" || receiver == "api_router"; }

// Files that import the fastapi package or one of its modules (fastapi_utils is another package).
FileSet fastapi_files(std::span<const ParsedFile> files) {
  // The entries are views, so the parsed files must outlive the set.
  FileSet out;
  for (const ParsedFile& file : files) {
    for (const std::string& import : file.imports) {
      if (std::string_view(import).substr(0, import.find('.')) == "fastapi") {
        out.insert(file.path);
        break;
      }
    }
  }
  return out;
}

// Where a "methods=" keyword starts in the arguments: at their start or after a blank or comma, so that
// other_methods= is not taken for it.
std::size_t methods_keyword(std::string_view arguments) {
  static constexpr std::string_view kKeyword = "methods=";
  for (std::size_t at = arguments.find(kKeyword); at != std::string_view::npos;
       at = arguments.find(kKeyword, at + 1)) {
    if (at == 0 || arguments[at - 1] == ' ' || arguments[at - 1] == ',') return at;
  }
  return std::string_view::npos;
}

// Takes `route(...)` calls even in files that import fastapi, but verb decorators such as
// `@app.get("/x")` only in files that do not. Decorators without a leading string literal declare
// nothing here.
void flask_pass(const FileSet& fastapi, std::span<const ParsedFunction> functions, WebRoutes& out) {
  for (const ParsedFunction& function : functions) {
    for (const std::string& decorator : function.decorators) {
      const auto call = decorator_call(decorator);
      if (!call || is_router(call->receiver)) continue;
      if (call->method == "route") {
        const auto path = first_string_literal(call->arguments);
        if (!path) continue;
        // `route("/a", methods=["GET", "POST"])` pushes two routes with the same path, each with
        // its own id and its own link to the function.
        for (const std::string& method : flask_methods(call->arguments)) push_flask_route(out, function, *path, method);
        continue;
      }
      if (fastapi.contains(function.file_path) || !one_of(kFlaskMethods, call->method)) continue;
      if (call->arguments.empty()) continue;
      if (const auto path = first_string_literal(call->arguments)) {
        push_flask_route(out, function, *path, ascii_upper(call->method));
      }
    }
  }
}

// A router receiver is enough on its own, while "app" also needs the fastapi import, as Flask code
// uses that name too. With any other receiver, as in `@users.get("/x")`, a file that imports
// fastapi gets a route from neither pass.
void fastapi_pass(const FileSet& fastapi, std::span<const ParsedFunction> functions, WebRoutes& out) {
  for (const ParsedFunction& function : functions) {
    for (const std::string& decorator : function.decorators) {
      const auto call = decorator_call(decorator);
      if (!call || !one_of(kFastApiMethods, call->method)) continue;
      const bool app_in_fastapi_file = call->receiver == "app" && fastapi.contains(function.file_path);
      if (!app_in_fastapi_file && !is_router(call->receiver)) continue;
      if (call->arguments.empty()) continue;
      if (const auto path = first_string_literal(call->arguments)) {
        push_route(out, "fastapi", ascii_upper(call->method), *path, function.file_path, function.line_number,
                   function.qualified_name);
      }
    }
  }
}

void append(WebRoutes& into, WebRoutes&& from) {
  std::move(from.routes.begin(), from.routes.end(), std::back_inserter(into.routes));
  std::move(from.handlers.begin(), from.handlers.end(), std::back_inserter(into.handlers));
}

// Keeps the first route of each id and the first link of each (route, function) pair, in order.
void deduplicate(WebRoutes& all) {
  hashing::FlatHashSet<std::string> ids;
  // insert reports false for an id already in the set, which marks this later record for removal.
  std::erase_if(all.routes, [&](const RouteRecord& r) { return !ids.insert(r.route_id).second; });
  hashing::FlatHashSet<std::pair<std::string, std::string>> links;
  // Links are compared by function as well: two functions in one file that both declare GET "/x"
  // for the same framework leave one route with two links.
  std::erase_if(all.handlers,
                [&](const RouteHandler& h) { return !links.insert({h.route_id, h.function_qname}).second; });
}

}  // namespace

// For `"/a", methods=["get", 'POST']` the value is `["get", 'POST']`; without its brackets it
// splits at the comma, and the pieces lose their blanks and quotes to give "GET" and "POST".
std::vector<std::string> flask_methods(std::string_view arguments) {
  const std::size_t keyword = methods_keyword(arguments);
  if (keyword == std::string_view::npos) return {"ANY"};
  const std::size_t start = keyword + std::string_view("methods=").size();
  std::string_view value = trim_unicode_space(arguments.substr(start, argument_end(arguments, start) - start));
  // The size test comes first because front() and back() need a character, and the cut below
  // subtracts 2 from the length.
  if (value.size() >= 2 && ((value.front() == '(' && value.back() == ')') || (value.front() == '[' && value.back() == ']'))) {
    value = value.substr(1, value.size() - 2);
  }
  std::vector<std::string> methods;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = value.find(',', from);
    std::string_view piece = trim_unicode_space(value.substr(from, comma == std::string_view::npos ? value.npos : comma - from));
    while (!piece.empty() && (piece.front() == '"' || piece.front() == '\'')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == '"' || piece.back() == '\'')) piece.remove_suffix(1);
    // A trailing comma, as in `("GET",)`, leaves an empty last piece, which is no method.
    if (!piece.empty()) methods.push_back(ascii_upper(piece));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return methods;
}

void push_flask_route(WebRoutes& out, const ParsedFunction& function, std::string_view path, std::string_view method) {
  push_route(out, "flask", method, path, function.file_path, function.line_number, function.qualified_name);
}

WebRoutes extract_web_routes(std::span<const ParsedFile> files, std::span<const ParsedFunction> functions,
                             std::span<const ParsedConstant> constants) {
  const FileSet fastapi = fastapi_files(files);
  WebRoutes all;
  flask_pass(fastapi, functions, all);
  fastapi_pass(fastapi, functions, all);
  append(all, extract_django_routes(functions, constants));
  // Must follow all three passes, since it keeps the earliest record of each id.
  deduplicate(all);
  return all;
}

}  // namespace vantrel::ingest::routes
