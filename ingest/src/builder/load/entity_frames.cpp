/*
 * Turns columns of cells gathered from parse records into an engine DataFrame, and renders
 * list-valued record fields as single text cells. The typed add functions append to an
 * EntityFrame, which build_frame then uses up, moving the cells out in the order the columns were
 * added. The text functions share no state; they return no value where a record has nothing to
 * store, so a column added through text_if_any can be left out when no record fills it.
 */
#include "builder/load/entity_frames.hpp"

#include "codec/json/json_writer.hpp"
#include "error/internal_fault.hpp"

namespace vantrel::ingest::load {

using tessel::codec::json::append_json_string;

// The kind tag is set beside the cell list it describes, so callers cannot pair a column with the
// wrong kind.
void EntityFrame::add_text(std::string_view name, TextCells cells) {
  columns.push_back(FrameColumn{name, FrameColumnKind::String, std::move(cells)});
}

void EntityFrame::add_int(std::string_view name, IntCells cells) {
  columns.push_back(FrameColumn{name, FrameColumnKind::Int64, std::move(cells)});
}

void EntityFrame::add_bool(std::string_view name, BoolCells cells) {
  columns.push_back(FrameColumn{name, FrameColumnKind::Boolean, std::move(cells)});
}

DataFrame build_frame(EntityFrame frame) {
  DataFrame out = DataFrame::with_columns({});
  for (FrameColumn& column : frame.columns) {
    std::string name(column.name);
    // The cells are moved out, but the name is a separate copy, so it is still there for the fault
    // text.
    if (auto added = out.add_column(name, column.kind, std::move(column.cells)); !added) {
      tessel::error::raise_internal_fault("add_column(" + name + ") failed: " + added.error());
    }
  }
  return out;
}

std::optional<std::string> joined(std::span<const std::string> items, std::string_view separator) {
  if (items.empty()) return std::nullopt;
  std::size_t size = 0;
  // Counts one separator more than is written, so the reserve is an upper bound: "a" and "bc" with
  // "," reserve 5 for the 4 characters of "a,bc".
  for (const std::string& item : items) size += item.size() + separator.size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += separator;
    out += items[i];
  }
  return out;
}

std::string_view parameter_kind_name(ParameterKind kind) {
  switch (kind) {
    case ParameterKind::positional: return "positional";
    case ParameterKind::variadic: return "variadic";
    case ParameterKind::kw_variadic: return "kw_variadic";
    case ParameterKind::receiver: return "receiver";
  }
  // Reached only by a value outside the listed kinds.
  return "positional";
}

namespace {

// Appends `"key":` and the value, a JSON string or null.
void nullable_member(std::string& out, std::string_view key, const std::optional<std::string>& value) {
  append_json_string(out, key);
  out += ':';
  // An absent value becomes null while an empty text becomes "", so the two stay distinct in the
  // stored JSON.
  if (value) {
    append_json_string(out, *value);
  } else {
    out += "null";
  }
}

void member(std::string& out, std::string_view key, std::string_view value) {
  append_json_string(out, key);
  out += ':';
  append_json_string(out, value);
}

// "[" item "," item ... "]" with `write_item` appending one object.
template <class Items, class Write>
std::string json_list(const Items& items, Write write_item) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    // The braces are written here, so the callback appends only the members and the commas between
    // them.
    out += '{';
    write_item(out, item);
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace

std::optional<std::string> parameters_json(std::span<const ParsedParameter> parameters) {
  if (parameters.empty()) return std::nullopt;
  return json_list(parameters, [](std::string& out, const ParsedParameter& p) {
    member(out, "name", p.name);
    out += ',';
    nullable_member(out, "type_annotation", p.type_annotation);
    out += ',';
    nullable_member(out, "default", p.default_value);
    out += ',';
    member(out, "kind", parameter_kind_name(p.kind));
  });
}

std::optional<std::string> fields_json(std::span<const ParsedField* const> fields) {
  if (fields.empty()) return std::nullopt;
  // Each pointer is dereferenced unchecked, so the list must hold no null.
  return json_list(fields, [](std::string& out, const ParsedField* f) {
    member(out, "name", f->name);
    out += ',';
    nullable_member(out, "type", f->type);
    out += ',';
    member(out, "visibility", f->visibility);
    out += ',';
    nullable_member(out, "default", f->default_value);
  });
}

std::optional<std::string> annotations_json(const std::optional<std::vector<Annotation>>& annotations) {
  if (!annotations) return std::nullopt;
  return json_list(*annotations, [](std::string& out, const Annotation& a) {
    member(out, "kind", a.kind);
    out += ',';
    member(out, "text", a.text);
    out += ",\"line\":";
    out += std::to_string(a.line);
  });
}

std::optional<std::string> line_spans_text(std::span<const LineSpan> spans) {
  if (spans.empty()) return std::nullopt;
  std::string text;
  for (const LineSpan& span : spans) {
    // Each span writes at least one digit, so empty text marks the first one. Spans 3 to 5 and 9
    // to 9 give "3-5, 9"; input order is kept and nothing is merged.
    if (!text.empty()) text += ", ";
    text += std::to_string(span.first_line);
    if (span.last_line != span.first_line) text += '-' + std::to_string(span.last_line);
  }
  return text;
}

std::vector<std::pair<std::string, std::string>> procedure_pairs(std::span<const ParsedFunction> functions) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const ParsedFunction& function : functions) {
    // Repeated names stay as separate pairs; load_procedures removes duplicates for its nodes but
    // makes an edge row from every pair.
    for (const std::string& procedure : function.procedures) pairs.emplace_back(procedure, function.qualified_name);
  }
  return pairs;
}

}  // namespace vantrel::ingest::load
