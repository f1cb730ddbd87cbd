/*
 * Validates skills and renders them as markdown with YAML front matter. The delivery names written
 * by skill_delivery_name are the two that parse_skill_delivery accepts, so a delivery survives a
 * round trip through text. Rendering does not validate; it relies on yaml_quote to keep arbitrary
 * field text inside its scalar.
 */
#include "graph/recipes/skill_record.hpp"

#include <cstdio>
#include <vector>

#include <unicode/uchar.h>

#include "datatypes/text_trim.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::recipes {
namespace {

error::EngineError invalid(std::string argument, std::string expected, std::string found) {
  return error::variant::InvalidArgument{std::move(argument), std::move(expected), std::move(found)};
}

// A name that could not stand as one path component: white space, separators, control characters, "." or "..".
bool is_path_safe(std::string_view name) {
  // Just these two exact names are refused for their dots; "..." or ".hidden" passes.
  if (name == "." || name == "..") return false;
  std::vector<char32_t> scalars;
  text::utf8_decode(name, scalars);
  for (const char32_t c : scalars) {
    // The test runs on decoded scalars, not bytes: the range 0x7F to 0x9F overlaps UTF-8
    // continuation bytes, so a byte test would refuse ordinary accented letters, and white space
    // such as U+3000 would go unseen.
    if (c == U'/' || c == U'\\' || c == U':' || c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
        u_isUWhiteSpace(static_cast<UChar32>(c)))
      return false;
  }
  return true;
}

}  // namespace

std::string_view skill_delivery_name(SkillDelivery delivery) noexcept {
  return delivery == SkillDelivery::Eager ? "eager" : "lazy";
}

std::expected<SkillDelivery, error::EngineError> parse_skill_delivery(std::string_view text) {
  if (text == "eager") return SkillDelivery::Eager;
  if (text == "lazy") return SkillDelivery::Lazy;
  return std::unexpected(invalid("delivery", "'eager' or 'lazy'", std::string(text)));
}

std::expected<void, error::EngineError> validate_skill(const SkillRecord& record) {
  // The blank test is what refuses an empty name, since is_path_safe finds nothing wrong with one.
  if (datatypes::is_unicode_blank(record.name)) return std::unexpected(invalid("name", "a non-empty skill name", "empty"));
  if (!is_path_safe(record.name))
    return std::unexpected(invalid("name", "a single path-safe token (no whitespace, '/', '\\' or ':')", record.name));
  if (datatypes::is_unicode_blank(record.description))
    return std::unexpected(
        invalid("description", "a non-empty description \u2014 it is all an agent sees before asking for the body",
                "empty"));
  // The limit counts UTF-8 bytes, not characters: 16384 bytes pass and 16385 fail.
  if (record.body.size() > kMaxSkillBodyBytes)
    return std::unexpected(invalid("body", "at most " + std::to_string(kMaxSkillBodyBytes) + " bytes",
                                   std::to_string(record.body.size()) + " bytes"));
  return {};
}

std::string yaml_quote(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\b': quoted += "\\b"; break;
      case '\f': quoted += "\\f"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default:
        // The cast matters where char is signed: without it bytes from 0x80 up would be negative,
        // fall below 0x20 and be escaped, breaking multi-byte characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          // Backslash, "u", four hex digits and the terminator take seven bytes, so eight are
          // enough.
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          quoted += escape;
        } else {
          quoted.push_back(c);
        }
    }
  }
  quoted.push_back('"');
  return quoted;
}

std::string render_skill_markdown(const SkillRecord& record) {
  std::string document;
  document.reserve(record.body.size() + 256);
  document += "---\nname: ";
  document += yaml_quote(record.name);
  document += "\ndescription: ";
  document += yaml_quote(record.description);
  document += "\nreferences_tools:\n";
  for (const auto& tool : record.references_tools) {
    document += "  - ";
    document += yaml_quote(tool);
    document += '\n';
  }
  document += "delivery: ";
  document += yaml_quote(skill_delivery_name(record.delivery));
  document += "\n---\n";
  // The body follows unquoted and without an added final newline.
  document += record.body;
  return document;
}

}  // namespace tessel::graph::recipes
