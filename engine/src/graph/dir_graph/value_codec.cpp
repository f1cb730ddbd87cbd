#include "graph/dir_graph/value_codec.hpp"

#include <re2/re2.h>

#include <cctype>
#include <charconv>
#include <vector>

#include "datatypes/float_text.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using datatypes::ValueKind;

std::optional<std::string> stored_text(ValueCodec::StoredType type, const Value& value) {
  switch (type) {
    case ValueCodec::StoredType::Int:
      if (value.is(ValueKind::UniqueId)) return std::to_string(value.as_unique_id());
      if (value.is(ValueKind::Int64)) return std::to_string(value.as_int64());
      return std::nullopt;
    case ValueCodec::StoredType::Float:
      if (value.is(ValueKind::Float64)) return datatypes::shortest_float(value.as_float64());
      return std::nullopt;
    case ValueCodec::StoredType::Str:
      if (value.is(ValueKind::String)) return value.as_string();
      return std::nullopt;
  }
  return std::nullopt;
}

bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The group a template reference names: a decimal number is a group index, anything else a group name.
std::optional<int> group_of(const re2::RE2& re, std::string_view name) {
  int index = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
  if (error == std::errc() && end == name.data() + name.size()) return index;
  const auto& named = re.NamedCapturingGroups();
  auto found = named.find(std::string(name));
  if (found == named.end()) return std::nullopt;
  return found->second;
}

// The replacement template: "$$" is a dollar sign; "$name" takes the longest run of letters, digits and
// underscores; "${name}" is braced. A reference to a group that does not exist or did not take part in the
// match gives the empty text; a "$" that starts no reference stays as written.
std::string expand(const re2::RE2& re, std::string_view tmpl, const std::vector<re2::StringPiece>& groups) {
  std::string out;
  std::size_t i = 0;
  while (i < tmpl.size()) {
    const char c = tmpl[i];
    if (c != '$' || i + 1 >= tmpl.size()) {
      out += c;
      ++i;
      continue;
    }
    std::string_view name;
    std::size_t next = i + 1;
    if (tmpl[next] == '$') {
      out += '$';
      i = next + 1;
      continue;
    }
    if (tmpl[next] == '{') {
      const std::size_t close = tmpl.find('}', next + 1);
      if (close == std::string_view::npos || close == next + 1) {
        out += '$';
        ++i;
        continue;
      }
      name = tmpl.substr(next + 1, close - next - 1);
      next = close + 1;
    } else {
      std::size_t end = next;
      while (end < tmpl.size() && name_char(tmpl[end])) ++end;
      if (end == next) {
        out += '$';
        ++i;
        continue;
      }
      name = tmpl.substr(next, end - next);
      next = end;
    }
    if (auto group = group_of(re, name); group && *group >= 0 && static_cast<std::size_t>(*group) < groups.size()) {
      const re2::StringPiece& piece = groups[static_cast<std::size_t>(*group)];
      if (piece.data() != nullptr) out.append(piece.data(), piece.size());
    }
    i = next;
  }
  return out;
}

}  // namespace

ValueCodec ValueCodec::prefix(std::string prefix, StoredType stored_type) {
  return ValueCodec(Prefix{std::move(prefix), stored_type});
}

ValueCodec ValueCodec::map(Table table) { return ValueCodec(std::move(table)); }

std::expected<ValueCodec, std::string> ValueCodec::regex(std::string_view match, std::string decode) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  auto compiled = std::make_shared<const re2::RE2>(re2::StringPiece(match.data(), match.size()), options);
  if (!compiled->ok()) return std::unexpected(compiled->error());
  return ValueCodec(Regex{std::move(compiled), std::move(decode)});
}

std::optional<Value> apply_value_codec(const ValueCodec& codec, const Value& value) {
  if (const auto* prefix = std::get_if<ValueCodec::Prefix>(&codec.kind_)) {
    auto text = stored_text(prefix->stored_type, value);
    if (!text) return std::nullopt;
    return Value::string(prefix->prefix + *text);
  }
  if (const auto* table = std::get_if<ValueCodec::Table>(&codec.kind_)) {
    auto found = table->find(value);
    if (found == table->end()) return std::nullopt;
    return Value::string(found->second);
  }
  const auto& regex = std::get<ValueCodec::Regex>(codec.kind_);
  if (!value.is(ValueKind::String)) return std::nullopt;
  const std::string& text = value.as_string();
  const re2::RE2& re = *regex.match;
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(re.NumberOfCapturingGroups()) + 1);
  // The leftmost-first match must cover the whole text; a match of a part of it does not convert.
  if (!re.Match(text, 0, text.size(), re2::RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size()))) {
    return std::nullopt;
  }
  if (groups[0].data() != text.data() || groups[0].size() != text.size()) return std::nullopt;
  return Value::string(expand(re, regex.decode, groups));
}

}  // namespace tessel::graph::dir_graph
