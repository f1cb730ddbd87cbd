/*
 * Reads one YAML document with yaml-cpp, checks its size and shape, and turns its nodes into JSON
 * or into a diagnostic text. load_one_document parses the text and runs Walk over the tree before
 * handing it out. After that the type questions, to_json and diagnostic_form work on single nodes.
 * They share two decisions: has_explicit_tag separates tagged values from ordinary ones, and
 * scalar_kind types an untagged scalar by its spelling. Both rest on the tags yaml-cpp gives
 * untagged scalars, "?" for a plain one and "!" for a quoted one. Failures travel back as text in
 * std::expected.
 */
#include "server/manifest/yaml_tree.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace ferrule::manifest {
namespace {

// Empty text is refused, so a bare "0x" or a lone "-" does not pass as a number once its prefix or
// sign is cut off.
bool all_of(std::string_view text, bool (*accept)(char)) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!accept(c)) return false;
  }
  return true;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Removes one sign at most: "+-5" becomes "-5", which the digit tests then refuse. The result
// points into the caller's text.
std::string_view without_sign(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  return text;
}

// A sign is accepted on decimal numbers only. "-0x1F" misses the prefix tests, loses its sign and
// then fails at the "x", so it ends up as text. Leading zeros stay decimal: "012" is twelve, while
// octal needs the "0o" prefix.
bool is_core_integer(std::string_view text) {
  if (text.starts_with("0o")) return all_of(text.substr(2), is_octal);
  if (text.starts_with("0x")) return all_of(text.substr(2), is_hex);
  return all_of(without_sign(text), is_digit);
}

// Accepts digits with an optional point and exponent, plus the infinity and NaN words. Plain
// integers such as "42" pass as well, so scalar_kind has to ask is_core_integer before this.
bool is_core_float(std::string_view text) {
  const std::string_view body = without_sign(text);
  if (body == ".inf" || body == ".Inf" || body == ".INF") return true;
  // Compares the whole text, not the body without its sign: "-.inf" is a float, but "-.nan" stays
  // text.
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return true;
  std::size_t i = 0;
  // Counts digits on both sides of the point together, so "5." and ".5" each have one and are
  // accepted, while "." has none.
  std::size_t digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  }
  // Refuses a point or an exponent without any digit before it, such as "." or ".e5".
  if (digits == 0) return false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '-' || body[i] == '+')) ++i;
    // Remembers where the exponent's digits begin. For "1e+" the index has not moved past this
    // place after the loop, so the text is refused.
    const std::size_t start = i;
    while (i < body.size() && is_digit(body[i])) ++i;
    if (i == start) return false;
  }
  // Anything left over makes it text. "1.2.3" stops at the second point, index 3 of 5, so a
  // version number written without quotes stays a string.
  return i == body.size();
}

// Expects text that has already been typed as a number; it reports no error of its own. The
// infinity and NaN words are matched by hand, because their leading point is not a form strtod
// reads.
double float_value(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view body = without_sign(text);
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (body == ".nan" || body == ".NaN" || body == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  // strtod needs a terminated string, which a string_view does not promise, hence the copy. A
  // number too large for a double, such as "1e999", comes back as infinity, so callers test the
  // result with std::isfinite where that matters.
  return std::strtod(std::string(text).c_str(), nullptr);
}

// Escapes quotes, backslashes and line feeds, which keeps a multi-line scalar on one line of a
// message. Other control characters pass through unchanged.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Checks a parsed tree against the limits before anyone else walks it. It keeps a reference to the
// limits, so they must outlive it.
struct Walk {
  const YamlLimits& limits;
  bool refuse_duplicates;
  // One running count for the whole recursion, so a fresh Walk is needed for each document. In
  // "[&a [1, 2], *a]" the outer list costs 1 and the inner one 3 for each of its two uses, 7 in
  // all.
  std::size_t visited = 0;

  // Goes depth first and stops at the first error, which each level hands up unchanged. The root
  // has depth 0, so with max_depth 64 a node at depth 64 is accepted and one at depth 65 refused.
  std::expected<void, std::string> visit(const YAML::Node& node, std::size_t depth) {
    // Counts before looking inside the node, so the walk ends at the first node over the ceiling
    // instead of expanding the remaining aliases. Exactly max_nodes visits are still accepted.
    if (++visited > limits.max_nodes) {
      return std::unexpected("document holds more than " + std::to_string(limits.max_nodes) +
                             " values (an alias counts once per use)");
    }
    if (depth > limits.max_depth) return std::unexpected(std::string("recursion limit exceeded"));
    if (node.IsSequence()) {
      for (const auto& item : node) {
        if (auto ok = visit(item, depth + 1); !ok) return ok;
      }
    } else if (node.IsMap()) {
      // A new set for each mapping, so a nested mapping may repeat a key of its parent.
      std::set<std::string> keys;
      for (const auto& entry : node) {
        // Compares the keys' text, not their typed value: 1 and "1" clash, while 1 and 0x1 do not.
        // Keys that are not scalars are not compared. The order of the tests matters, because
        // insert both records the key and tells whether it was there before.
        if (refuse_duplicates && entry.first.IsScalar() && !keys.insert(entry.first.Scalar()).second) {
          // yaml-cpp counts lines and columns from zero; the message adds one to match what an
          // editor shows.
          const YAML::Mark mark = entry.first.Mark();
          return std::unexpected("duplicate key " + quoted_text(entry.first.Scalar()) + " at line " +
                                 std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1));
        }
        // Keys are visited like values, since a key may itself be a sequence or a mapping. "{a:
        // 1}" therefore costs three visits.
        if (auto ok = visit(entry.first, depth + 1); !ok) return ok;
        if (auto ok = visit(entry.second, depth + 1); !ok) return ok;
      }
    }
    return {};
  }
};

// Gives the tag with exactly one leading "!", however many it had: "foo", "!foo" and "!!foo" all
// become "!foo". to_json uses it as an object key and diagnostic_form as a label, so both name a
// tag alike.
std::string tag_key(const YAML::Node& node) {
  std::string_view tag = node.Tag();
  while (tag.starts_with('!')) tag.remove_prefix(1);
  return "!" + std::string(tag);
}

// JSON keys are strings, so a scalar key is turned into one here. Booleans and integers keep their
// spelling ("True", "0x10"), while floats are rewritten in JSON form. Null, tagged, sequence and
// mapping keys are refused.
std::expected<std::string, std::string> json_key(const YAML::Node& key) {
  if (!key.IsScalar() || has_explicit_tag(key)) return std::unexpected(std::string("key must be a string"));
  switch (scalar_kind(key)) {
    case ScalarKind::null: return std::unexpected(std::string("key must be a string"));
    case ScalarKind::floating: {
      const double value = float_value(key.Scalar());
      // An infinite or NaN key is an error, whereas Convert::value turns such a value into null.
      // As a key, null would have no JSON form.
      if (!std::isfinite(value)) return std::unexpected(std::string("float key must be finite (got NaN or +/-inf)"));
      // Writing the number through the JSON library normalises it: "1.50" becomes "1.5" and "1e3"
      // becomes "1000.0".
      return nlohmann::json(value).dump();
    }
    default: return key.Scalar();
  }
}

// Builds the JSON form of a node recursively. Only the node ceiling is checked here; the depth
// ceiling is tested by Walk when the document is loaded.
struct Convert {
  const YamlLimits& limits;
  // Counts differently from Walk: mapping keys are free, and a tagged value costs two, once for
  // its wrapper and once for its content. A tree that passed load_one_document can therefore still
  // exceed max_nodes here if it has many tags.
  std::size_t made = 0;

  std::expected<nlohmann::json, std::string> value(const YAML::Node& node) {
    if (++made > limits.max_nodes) {
      return std::unexpected("value holds more than " + std::to_string(limits.max_nodes) +
                             " items (an alias counts once per use)");
    }
    // Tested before the node's type, so that tagged sequences and mappings are wrapped like tagged
    // scalars.
    if (has_explicit_tag(node)) {
      // Copies of a YAML::Node share the same underlying node, so changing the tag on a plain copy
      // would change the caller's document. Clone makes a separate tree.
      YAML::Node inner = YAML::Clone(node);
      // With "?" the clone no longer counts as tagged, which ends the recursion on this node, and
      // scalar_kind types it as a plain scalar. "!foo 3" thus becomes an object with the key
      // "!foo" and the number 3.
      inner.SetTag("?");
      auto converted = value(inner);
      if (!converted) return converted;
      return nlohmann::json{{tag_key(node), std::move(*converted)}};
    }
    if (node.IsSequence()) {
      // Created as an array explicitly: a default json value is null, and an empty sequence must
      // give [].
      nlohmann::json array = nlohmann::json::array();
      for (const auto& item : node) {
        auto converted = value(item);
        if (!converted) return converted;
        array.push_back(std::move(*converted));
      }
      return array;
    }
    if (node.IsMap()) {
      // Created as an object explicitly, so that an empty mapping gives {} and not null.
      nlohmann::json object = nlohmann::json::object();
      for (const auto& entry : node) {
        auto key = json_key(entry.first);
        if (!key) return std::unexpected(std::move(key.error()));
        auto converted = value(entry.second);
        if (!converted) return converted;
        // A later entry replaces an earlier one with the same JSON key. This can happen even when
        // duplicates were refused at loading: the keys 1.0 and 1.00 differ as text but both become
        // "1.0".
        object[*key] = std::move(*converted);
      }
      return object;
    }
    switch (scalar_kind(node)) {
      case ScalarKind::null: return nlohmann::json(nullptr);
      // Only the six spellings accepted by scalar_kind get here, so the first letter decides.
      case ScalarKind::boolean: return nlohmann::json(node.Scalar().front() == 't' || node.Scalar().front() == 'T');
      // Tries signed 64 bits, then unsigned, then a double, so that an integer stays exact as long
      // as one of the two integer types can hold it.
      case ScalarKind::integer: {
        const std::string& text = node.Scalar();
        int base = 10;
        std::string_view digits = text;
        // std::from_chars does not understand a base prefix, so the prefix selects the base and is
        // cut off: "0o17" is read as "17" in base 8, giving 15, and "0x1F" as "1F" in base 16,
        // giving 31.
        if (text.starts_with("0o")) base = 8, digits.remove_prefix(2);
        if (text.starts_with("0x")) base = 16, digits.remove_prefix(2);
        // std::from_chars accepts a leading minus for signed types but never a plus, so "+5" has
        // to be passed as "5".
        if (digits.starts_with('+')) digits.remove_prefix(1);
        std::int64_t signed_value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), signed_value, base);
        if (error == std::errc() && end == digits.data() + digits.size()) return nlohmann::json(signed_value);
        // Reached when the signed read failed. 9223372036854775808 is one too large for it and
        // fits here. A number below the signed minimum fails here too, because the unsigned read
        // takes no minus sign.
        std::uint64_t unsigned_value = 0;
        auto [uend, uerror] = std::from_chars(digits.data(), digits.data() + digits.size(), unsigned_value, base);
        if (uerror == std::errc() && uend == digits.data() + digits.size()) return nlohmann::json(unsigned_value);
        // A decimal number beyond both integer types loses precision here: 18446744073709551616
        // becomes about 1.8446744073709552e19.
        return nlohmann::json(float_value(text));
      }
      case ScalarKind::floating: {
        const double number = float_value(node.Scalar());
        // JSON has no infinity or NaN, so ".inf", ".nan" and an overflowing "1e999" all become
        // null.
        if (!std::isfinite(number)) return nlohmann::json(nullptr);
        return nlohmann::json(number);
      }
      case ScalarKind::text: return nlohmann::json(node.Scalar());
    }
    return nlohmann::json(nullptr);
  }
};

}  // namespace

// Parses first and checks afterwards, so a caller receives a tree only when the whole of it is
// within the limits.
std::expected<YAML::Node, std::string> load_one_document(std::string_view text, const YamlLimits& limits,
                                                         bool refuse_duplicate_keys) {
  std::vector<YAML::Node> documents;
  // Only yaml-cpp's own exceptions become an error text; others, such as a failed allocation, pass
  // through to the caller.
  try {
    // LoadAll instead of Load, because Load would return the first document and say nothing of
    // those after it, and the count is needed below.
    documents = YAML::LoadAll(std::string(text));
  } catch (const YAML::Exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (documents.size() > 1) {
    return std::unexpected("the stream holds " + std::to_string(documents.size()) +
                           " documents; a single document is expected");
  }
  // Text without a document, such as an empty file, becomes a null node, so callers handle one
  // kind of result. front is never asked of an empty vector.
  YAML::Node root = documents.empty() ? YAML::Node(YAML::NodeType::Null) : documents.front();
  Walk walk{limits, refuse_duplicate_keys};
  if (auto ok = walk.visit(root, 0); !ok) return std::unexpected(std::move(ok.error()));
  return root;
}

// "?" and "!" are yaml-cpp's marks for untagged plain and quoted scalars, and an empty tag means
// that none was set. A value written with a bare "!" therefore counts as untagged too.
bool has_explicit_tag(const YAML::Node& node) {
  const std::string& tag = node.Tag();
  return !tag.empty() && tag != "?" && tag != "!";
}

// Answers text for sequences and mappings as well, so callers test the node's type first. The
// order of the tests matters: null nodes come first, because they are not scalars and would
// otherwise end up as text.
ScalarKind scalar_kind(const YAML::Node& node) {
  if (node.IsNull()) return ScalarKind::null;
  // Only a "?" tag lets the spelling decide. This is what keeps a quoted "true" or "42" a string.
  if (!node.IsScalar() || node.Tag() != "?") return ScalarKind::text;
  const std::string& text = node.Scalar();
  // Covers a key with nothing after it. Spellings outside these lists stay text, among them "yes",
  // "no", "on" and "nUlL".
  if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") return ScalarKind::null;
  if (text == "true" || text == "True" || text == "TRUE" || text == "false" || text == "False" || text == "FALSE") {
    return ScalarKind::boolean;
  }
  // Must come before the float test, which would accept "42" as well and turn integers into
  // doubles.
  if (is_core_integer(text)) return ScalarKind::integer;
  if (is_core_float(text)) return ScalarKind::floating;
  return ScalarKind::text;
}

// A tagged null such as "!foo null" does not count as null, because its tag carries meaning.
bool is_null(const YAML::Node& node) {
  return !has_explicit_tag(node) && (node.IsNull() || (node.IsScalar() && scalar_kind(node) == ScalarKind::null));
}

// Each test is needed: scalar_kind also answers text for sequences, mappings and tagged scalars.
bool is_text(const YAML::Node& node) {
  return node.IsScalar() && !has_explicit_tag(node) && scalar_kind(node) == ScalarKind::text;
}

// Writes to value only when it returns true, so a default set by the caller survives a node that
// is not a boolean.
bool is_bool(const YAML::Node& node, bool& value) {
  if (!node.IsScalar() || has_explicit_tag(node) || scalar_kind(node) != ScalarKind::boolean) return false;
  value = node.Scalar().front() == 't' || node.Scalar().front() == 'T';
  return true;
}

// Follows the same order as Convert::value: tag, sequence, mapping, scalar. The text shows how a
// value was typed, so that "3" and 3 can be told apart: the node {a: [1, "b"]} gives Mapping
// {String("a"): Sequence [Number(1), String("b")]}.
std::string diagnostic_form(const YAML::Node& node) {
  if (has_explicit_tag(node)) {
    // Cloned and retagged for the same reasons as in Convert::value: the caller's node must keep
    // its tag, and the recursion must end.
    YAML::Node inner = YAML::Clone(node);
    inner.SetTag("?");
    return "Tagged(" + tag_key(node) + ", " + diagnostic_form(inner) + ")";
  }
  if (node.IsSequence()) {
    std::string out = "Sequence [";
    bool first = true;
    for (const auto& item : node) {
      out += first ? "" : ", ";
      first = false;
      out += diagnostic_form(item);
    }
    return out + "]";
  }
  if (node.IsMap()) {
    std::string out = "Mapping {";
    bool first = true;
    for (const auto& entry : node) {
      out += first ? "" : ", ";
      first = false;
      out += diagnostic_form(entry.first) + ": " + diagnostic_form(entry.second);
    }
    return out + "}";
  }
  switch (scalar_kind(node)) {
    case ScalarKind::null: return "Null";
    // Booleans are written in one form, so TRUE gives Bool(true).
    case ScalarKind::boolean: return "Bool(" + std::string(node.Scalar().front() == 't' || node.Scalar().front() == 'T' ? "true" : "false") + ")";
    case ScalarKind::integer:
    // Numbers keep their source spelling: 0x10 gives Number(0x10), not Number(16).
    case ScalarKind::floating: return "Number(" + node.Scalar() + ")";
    case ScalarKind::text: return "String(" + quoted_text(node.Scalar()) + ")";
  }
  return "Null";
}

// A new Convert for each call, so the item count starts at zero and calls do not use up each
// other's allowance.
std::expected<nlohmann::json, std::string> to_json(const YAML::Node& node, const YamlLimits& limits) {
  Convert convert{limits};
  return convert.value(node);
}

}  // namespace ferrule::manifest
