#include "builder/routes/django_routes.hpp"

#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/visible_function.hpp"
#include "builder/routes/route_text.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::routes {
namespace {

// The index of the ")" that closes a call whose arguments start at `start`, or none when the text ends first.
// Only parentheses count; quotes open strings in which a backslash escapes the next character.
std::optional<std::size_t> closing_paren(std::string_view text, std::size_t start) {
  std::size_t depth = 1;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      i = closing_quote(text, i);
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i;
    }
  }
  return std::nullopt;
}

// The view expression after the pattern literal: the pattern must open the arguments after blanks and tabs
// only, and an include() names another configuration, not a view.
std::optional<std::string_view> view_of(std::string_view arguments) {
  std::size_t i = 0;
  while (i < arguments.size() && (arguments[i] == ' ' || arguments[i] == '\t')) ++i;
  if (i == arguments.size() || (arguments[i] != '"' && arguments[i] != '\'')) return std::nullopt;
  i = closing_quote(arguments, i);
  if (i == arguments.size()) return std::nullopt;
  ++i;
  while (i < arguments.size() && (arguments[i] == ' ' || arguments[i] == ',')) ++i;
  if (i == arguments.size()) return std::nullopt;
  const std::string_view view = trim_unicode_space(arguments.substr(i, argument_end(arguments, i) - i));
  if (view.starts_with("include(")) return std::nullopt;
  return view;
}

// The function name a view expression calls for: before its first "(", after its last ".".
std::string_view view_name(std::string_view view) {
  view = view.substr(0, view.find('('));
  const std::size_t dot = view.rfind('.');
  return dot == std::string_view::npos ? view : view.substr(dot + 1);
}

}  // namespace

std::vector<UrlEntry> scan_url_entries(std::string_view value) {
  static constexpr std::string_view kCalls[] = {"path(", "re_path(", "url("};
  std::vector<UrlEntry> entries;
  std::size_t at = 0;
  while (at < value.size()) {
    std::size_t open = std::string_view::npos;
    for (const std::string_view call : kCalls) {
      if (value.substr(at).starts_with(call)) {
        open = at + call.size();
        break;
      }
    }
    if (open == std::string_view::npos) {
      ++at;
      continue;
    }
    if (open >= value.size()) break;
    const auto close = closing_paren(value, open);
    if (!close) break;
    const std::string_view arguments = value.substr(open, *close - open);
    if (const auto pattern = first_string_literal(arguments)) entries.push_back({*pattern, view_of(arguments)});
    at = *close + 1;
  }
  return entries;
}

WebRoutes extract_django_routes(std::span<const ParsedFunction> functions, std::span<const ParsedConstant> constants) {
  WebRoutes out;
  const call_edges::FunctionNameIndex index = call_edges::build_function_name_index(functions);
  for (const ParsedConstant& constant : constants) {
    if (constant.name != "urlpatterns" || !constant.value_preview) continue;
    const call_edges::NameLists* nested = index.nested(constant.file_path);
    for (const UrlEntry& entry : scan_url_entries(*constant.value_preview)) {
      std::string id = route_id("django", "ANY", entry.pattern, constant.file_path);
      if (entry.view) {
        if (const auto handler = call_edges::unique_visible_function(index, nested, view_name(*entry.view))) {
          out.handlers.push_back({id, std::string(*handler)});
        }
      }
      out.routes.push_back({std::move(id), std::string(entry.pattern), std::string(entry.pattern), "ANY", "django",
                            constant.file_path, constant.line_number});
    }
  }
  return out;
}

}  // namespace vantrel::ingest::routes
