/*
 * Builds route ids and appends each route together with its handler link, so that both records
 * carry the same id string.
 */
#include "builder/routes/route_records.hpp"

namespace vantrel::ingest::routes {

std::string route_id(std::string_view framework, std::string_view method, std::string_view path,
                     std::string_view file_path) {
  std::string id;
  // The 6 covers the three "::" separators, so the appends fit the reserved space.
  id.reserve(framework.size() + method.size() + path.size() + file_path.size() + 6);
  id.append(framework).append("::").append(method).append("::").append(path).append("::").append(file_path);
  return id;
}

void push_route(WebRoutes& out, std::string_view framework, std::string_view method, std::string_view path,
                std::string_view file_path, std::uint32_t line_number, std::string_view handler) {
  std::string id = route_id(framework, method, path, file_path);
  // The link copies the id before the route takes it by move; in the reverse order the link would
  // read a moved-from string.
  out.handlers.push_back({id, std::string(handler)});
  out.routes.push_back({std::move(id), std::string(path), std::string(path), std::string(method),
                        std::string(framework), std::string(file_path), line_number});
}

}  // namespace vantrel::ingest::routes
