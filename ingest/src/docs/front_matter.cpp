#include "docs/front_matter.hpp"

#include <algorithm>
#include <map>
#include <sstream>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include "datatypes/prop_map.hpp"
#include "docs/plain_front_matter.hpp"
#include "docs/yaml_scalars.hpp"

namespace vantrel::ingest::docs {
namespace {

using tessel::datatypes::Value;

// Front matter is a handful of keys; anything nested deeper is not metadata a graph property can use, and the
// conversion below recurses once per level.
constexpr int kMaxNesting = 64;
// The YAML library shares an aliased node instead of copying it, so a few lines of aliases to aliases name
// billions of values; the conversion copies, and stops at this many.
constexpr std::size_t kMaxValues = kMaxYamlValues;

std::string_view line_text(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

struct Conversion {
  std::string_view what;  // the text's name in messages: "front matter", "the YAML text"
  DateScalars dates;
  std::size_t values = 0;
};

std::expected<Value, std::string> to_value(const YAML::Node& node, int depth, Conversion& conversion) {
  if (depth > kMaxNesting) {
    return std::unexpected(std::string(conversion.what) + " is nested deeper than " + std::to_string(kMaxNesting) +
                           " levels");
  }
  if (++conversion.values > kMaxValues) {
    return std::unexpected(std::string(conversion.what) + " holds more than " + std::to_string(kMaxValues) +
                           " values (aliases count once per use)");
  }
  switch (node.Type()) {
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
      return Value::null();
    case YAML::NodeType::Scalar:
      // "!" is the tag of a quoted scalar: it is a text whatever it spells.
      return node.Tag() == "!" ? Value::string(node.Scalar()) : plain_scalar(node.Scalar(), conversion.dates);
    case YAML::NodeType::Sequence: {
      Value::List items;
      for (const YAML::Node& item : node) {
        auto value = to_value(item, depth + 1, conversion);
        if (!value) return value;
        items.push_back(std::move(*value));
      }
      return Value::list(std::move(items));
    }
    case YAML::NodeType::Map: {
      tessel::datatypes::PropMap::Entries entries;
      for (const auto& entry : node) {
        if (!entry.first.IsScalar()) {
          return std::unexpected(std::string(conversion.what) + " has a key that is not a text");
        }
        auto value = to_value(entry.second, depth + 1, conversion);
        if (!value) return value;
        entries.emplace_back(entry.first.Scalar(), std::move(*value));
      }
      return Value::map(tessel::datatypes::PropMap::from_entries(std::move(entries)));
    }
  }
  return Value::null();
}

// Counts nothing: the parse below only needs the position where each document starts.
class DocumentStarts : public YAML::EventHandler {
 public:
  std::optional<YAML::Mark> start;
  void OnDocumentStart(const YAML::Mark& mark) override { start = mark; }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

// The YAML library reads a first value and silently leaves what follows it ("[a], b" reads as [a]); asked for
// the documents after it, it never reaches the end of such a text. A second document must begin with "---",
// "..." or a directive; anything else after the first value is what a stricter reader refuses.
std::optional<std::string> text_after_first_document(const std::string& source) {
  std::istringstream in(source);
  YAML::Parser parser(in);
  DocumentStarts starts;
  if (!parser.HandleNextDocument(starts)) return std::nullopt;
  starts.start.reset();
  try {
    if (!parser.HandleNextDocument(starts) || !starts.start) return std::nullopt;
  } catch (const YAML::Exception&) {
    return std::nullopt;  // a later document that does not parse is ignored, as every later document is
  }
  const YAML::Mark at = *starts.start;
  std::size_t pos = std::min(static_cast<std::size_t>(std::max(at.pos, 0)), source.size());
  // The document's start is where its first token is; blanks and comment lines before a marker are allowed.
  while (pos < source.size()) {
    const char c = source[pos];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++pos;
    } else if (c == '#') {
      pos = std::min(source.find('\n', pos), source.size());
    } else {
      break;
    }
  }
  const std::string_view rest = std::string_view(source).substr(pos);
  if (rest.empty() || rest.starts_with("---") || rest.starts_with("...") || rest.starts_with('%')) return std::nullopt;
  return "the text goes on after its first value at line " + std::to_string(at.line + 1) + ", column " +
         std::to_string(at.column + 1);
}

}  // namespace

FrontMatterSplit split_front_matter(std::string_view text) {
  const std::size_t first_end = text.find('\n');
  if (first_end == std::string_view::npos || line_text(text.substr(0, first_end)) != "---") return {std::nullopt, text};
  const std::size_t yaml_start = first_end + 1;
  for (std::size_t start = yaml_start; start < text.size();) {
    std::size_t end = text.find('\n', start);
    const bool has_feed = end != std::string_view::npos;
    if (!has_feed) end = text.size();
    if (line_text(text.substr(start, end - start)) == "---") {
      return {text.substr(yaml_start, start - yaml_start), has_feed ? text.substr(end + 1) : std::string_view()};
    }
    start = end + 1;
  }
  return {std::nullopt, text};
}

std::expected<std::vector<std::pair<std::string, Value>>, std::string> parse_front_matter(std::string_view yaml) {
  if (auto plain = read_plain_front_matter(yaml)) return std::move(*plain);
  return parse_front_matter_yaml(yaml);
}

std::expected<std::vector<std::pair<std::string, Value>>, std::string> parse_front_matter_yaml(std::string_view yaml) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(yaml));
  } catch (const YAML::Exception& error) {
    return std::unexpected("front matter is not valid YAML: " + error.msg);
  }
  if (root.IsNull()) return std::vector<std::pair<std::string, Value>>{};
  if (!root.IsMap()) return std::unexpected(std::string("front matter is not a mapping"));
  std::map<std::string, Value> by_key;
  Conversion conversion{"front matter", DateScalars::Dates};
  try {
    for (const auto& entry : root) {
      if (!entry.first.IsScalar()) return std::unexpected(std::string("front matter has a key that is not a text"));
      auto value = to_value(entry.second, 1, conversion);
      if (!value) return std::unexpected(std::move(value.error()));
      by_key.insert_or_assign(entry.first.Scalar(), std::move(*value));
    }
  } catch (const YAML::Exception& error) {
    return std::unexpected("front matter is not valid YAML: " + error.msg);
  }
  return std::vector<std::pair<std::string, Value>>(std::make_move_iterator(by_key.begin()),
                                                    std::make_move_iterator(by_key.end()));
}

std::expected<Value, std::string> parse_yaml_value(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Value::null();
  Conversion conversion{"the YAML text", DateScalars::Texts};
  try {
    const std::string source(text);
    if (auto trailing = text_after_first_document(source)) return std::unexpected("invalid YAML: " + *trailing);
    auto value = to_value(YAML::Load(source), 0, conversion);
    if (!value) return std::unexpected("invalid YAML: " + value.error());
    return value;
  } catch (const YAML::Exception& error) {
    return std::unexpected("invalid YAML: " + error.msg);
  }
}

}  // namespace vantrel::ingest::docs
