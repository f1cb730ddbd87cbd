#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "builder/routes/route_records.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::routes {

// One path(), re_path() or url() call of a "urlpatterns" value: its leading pattern literal and the view
// expression, absent for an include() or when the call names none.
struct UrlEntry {
  std::string_view pattern;
  std::optional<std::string_view> view;

  friend bool operator==(const UrlEntry&, const UrlEntry&) = default;
};

// The calls of a "urlpatterns" value text in order. Calls nested in another call's parentheses are not
// entries; a text that ends inside a call yields the entries before it.
std::vector<UrlEntry> scan_url_entries(std::string_view value);

// Routes of every module-level "urlpatterns" constant, method "ANY", at the constant's file and line; a view
// becomes the route's handler when its function name denotes exactly one function seen from that file.
WebRoutes extract_django_routes(std::span<const ParsedFunction> functions, std::span<const ParsedConstant> constants);

}  // namespace vantrel::ingest::routes
