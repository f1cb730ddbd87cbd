#include "tools/value_rows.hpp"

#include <charconv>

#include "param/json_form.hpp"

namespace tessel::mcp::tools {

namespace {

void append_dump(std::string& out, const nlohmann::json& value) {
  out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Printable ASCII without a quote or a backslash is its own JSON text; anything else is escaped by the
// library, as the answer writer escapes it.
bool plain_text(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

void append_cell(std::string& out, const datatypes::Value& cell) {
  switch (cell.kind()) {
    case datatypes::ValueKind::String: {
      const std::string& text = cell.as_string();
      if (!plain_text(text)) return append_dump(out, nlohmann::json(text));
      out += '"';
      out += text;
      out += '"';
      return;
    }
    case datatypes::ValueKind::Int64: {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, cell.as_int64()).ptr;
      out.append(digits, end);
      return;
    }
    default:
      return append_dump(out, param::value_to_tagged_json(cell));
  }
}

}  // namespace

ValueRows::ValueRows(const std::vector<std::vector<datatypes::Value>>& rows) {
  ends_.reserve(rows.size());
  for (const auto& row : rows) {
    text_ += '[';
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0) text_ += ',';
      append_cell(text_, row[k]);
    }
    text_ += ']';
    ends_.push_back(text_.size());
  }
  text_.shrink_to_fit();
}

nlohmann::json ValueRows::row(std::uint64_t index) const {
  const char* begin = text_.data() + start_of(index);
  // The text was written by the library from values, so it reads back; no exception can leave here.
  return nlohmann::json::parse(begin, text_.data() + ends_[index], nullptr, false);
}

}  // namespace tessel::mcp::tools
