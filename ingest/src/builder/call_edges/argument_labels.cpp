#include "builder/call_edges/argument_labels.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::call_edges {
namespace {

// The most parameters a head is read for; a longer list is taken as unreadable.
constexpr std::size_t kMostParameters = 256;

struct LabelledParameter {
  std::string_view label;  // empty: written without a label (`_`)
  std::string_view type;   // as written, without its default
  bool has_default = false;
  bool variadic = false;
};

// Whether an argument of the type its text states (see CallSite::argument_types) can fill a parameter of a
// written type: a text literal makes no array or dictionary (`[String]`), a collection literal no text, number
// or truth value. Anything else may fill it, as far as the head's text tells.
bool literal_fits(std::string_view stated, std::string_view type) {
  std::string_view written = type;
  while (!written.empty() && (written.back() == '?' || written.back() == '!')) written.remove_suffix(1);
  if (stated == "String") return !written.starts_with('[');
  if (stated == "Array" || stated == "Dictionary") {
    return written != "String" && written != "Int" && written != "Bool" && written != "Double" &&
           written != "Character";
  }
  return true;
}

bool is_name_char(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Where the parameter list of a head begins: the first '(' after the declaring word (`func name`, `init`),
// so that an attribute's parentheses before it (`@available(macOS 10, *)`) are not taken for it.
std::optional<std::size_t> parameter_list_start(std::string_view head, std::string_view name) {
  std::size_t from = 0;
  for (std::size_t at = head.find(name); at != std::string_view::npos; at = head.find(name, at + 1)) {
    const bool starts = at == 0 || !is_name_char(head[at - 1]);
    const bool ends = at + name.size() >= head.size() || !is_name_char(head[at + name.size()]);
    if (starts && ends && (at == 0 || head[at - 1] != '@')) {
      from = at + name.size();
      const std::size_t open = head.find('(', from);
      if (open == std::string_view::npos) return std::nullopt;
      return open;
    }
  }
  return std::nullopt;
}

// The parameters of the list opening at `head[open]`, or none when it does not close within the head.
std::optional<std::vector<LabelledParameter>> read_parameters(std::string_view head, std::size_t open) {
  std::vector<LabelledParameter> parameters;
  int depth = 0;
  int angles = 0;  // type arguments (`Dictionary<String, Int>`), whose commas part no parameters
  std::size_t start = open + 1;
  const auto add = [&](std::string_view item) {
    item = trim_unicode_space(item);
    if (item.empty()) return true;
    if (parameters.size() == kMostParameters) return false;
    // A label or name holds no ':', so the first one ends them.
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view names = trim_unicode_space(item.substr(0, colon));
    const std::string_view type = item.substr(colon + 1);
    LabelledParameter parameter;
    const std::size_t space = names.find_first_of(" \t\r\n");
    parameter.label = space == std::string_view::npos ? names : names.substr(0, space);
    if (parameter.label == "_") parameter.label = {};
    // A type writes no '=' outside brackets, so one there begins the default.
    int inside = 0;
    std::size_t end = type.size();
    for (std::size_t i = 0; i < type.size(); ++i) {
      const char c = type[i];
      if (c == '(' || c == '[') ++inside;
      if (c == ')' || c == ']') --inside;
      if (c == '=' && inside == 0 && !parameter.has_default) {
        parameter.has_default = true;
        end = i;
      }
    }
    parameter.type = trim_unicode_space(type.substr(0, end));
    parameter.variadic = !parameter.has_default && parameter.type.ends_with("...");
    parameters.push_back(parameter);
    return true;
  };
  for (std::size_t i = open; i < head.size(); ++i) {
    const char c = head[i];
    if (c == '"') {
      const std::size_t end = head.find('"', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      i = end;
      continue;
    }
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    if (c == '<') ++angles;
    if (c == '>' && head[i - 1] != '-' && angles > 0) --angles;
    if ((c == ',' && depth == 1 && angles == 0) || depth == 0) {
      if (!add(head.substr(start, i - start))) return std::nullopt;
      start = i + 1;
      if (depth == 0) return parameters;
    }
  }
  return std::nullopt;
}

}  // namespace

bool takes_labels(const ParsedFunction& function, std::span<const std::string> labels,
                  std::span<const std::string> argument_types) {
  const std::string_view head = function.signature;
  const std::optional<std::size_t> open = parameter_list_start(head, function.name);
  if (!open) return true;
  const std::optional<std::vector<LabelledParameter>> parameters = read_parameters(head, *open);
  if (!parameters) return true;
  std::size_t next = 0;
  for (const LabelledParameter& parameter : *parameters) {
    if (next < labels.size() && labels[next] == parameter.label) {
      if (next < argument_types.size() && !parameter.variadic && !literal_fits(argument_types[next], parameter.type)) {
        return false;
      }
      ++next;
      if (parameter.variadic) {
        while (next < labels.size() && labels[next].empty()) ++next;
      }
    } else if (!parameter.has_default && !parameter.variadic) {
      return false;
    }
  }
  return next == labels.size();
}

}  // namespace vantrel::ingest::call_edges
