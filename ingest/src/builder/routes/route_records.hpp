#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ingest::routes {

// One declared HTTP route; becomes a Route node. Its id joins framework, method, path and file with "::", so
// the same path and method declared in two files are two routes.
struct RouteRecord {
  std::string route_id;
  std::string name;  // the path again: the node's title
  std::string path;  // as written in the literal: no prefix joined, parameters in their source form
  std::string method;     // upper case, or "ANY"
  std::string framework;  // "fastapi", "flask" or "django"
  std::string file_path;
  std::uint32_t line_number = 0;

  friend bool operator==(const RouteRecord&, const RouteRecord&) = default;
};

// A route served by a function; becomes a HANDLES edge.
struct RouteHandler {
  std::string route_id;
  std::string function_qname;

  friend bool operator==(const RouteHandler&, const RouteHandler&) = default;
};

struct WebRoutes {
  std::vector<RouteRecord> routes;
  std::vector<RouteHandler> handlers;
};

// "framework::method::path::file".
std::string route_id(std::string_view framework, std::string_view method, std::string_view path,
                     std::string_view file_path);

// Appends the route and its handler link.
void push_route(WebRoutes& out, std::string_view framework, std::string_view method, std::string_view path,
                std::string_view file_path, std::uint32_t line_number, std::string_view handler);

}  // namespace vantrel::ingest::routes
