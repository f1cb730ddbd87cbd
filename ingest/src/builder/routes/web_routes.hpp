#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builder/routes/route_records.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::routes {

// The routes that FastAPI and Flask decorators and Django "urlpatterns" declare, read from the decorator,
// import and constant texts of the parse (no code is evaluated): Flask routes, then FastAPI routes, then
// Django routes; a route id seen before is dropped (its handler links stay), and handler links are kept once
// per (route, function).
WebRoutes extract_web_routes(std::span<const ParsedFile> files, std::span<const ParsedFunction> functions,
                             std::span<const ParsedConstant> constants);

// The methods a Flask route(...) declares through its methods= argument, upper case, in order; "ANY" when it
// has none. May be empty (methods=[]), and the decorator then declares no route.
std::vector<std::string> flask_methods(std::string_view arguments);

// One Flask route of `function` and its handler link.
void push_flask_route(WebRoutes& out, const ParsedFunction& function, std::string_view path, std::string_view method);

}  // namespace vantrel::ingest::routes
