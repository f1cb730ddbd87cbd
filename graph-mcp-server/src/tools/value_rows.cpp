#include "tools/value_rows.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

#include "param/json_form.hpp"
#include "server/core/json_length.hpp"
#include "text/utf8.hpp"
#include "tools/cypher_text.hpp"

namespace tessel::mcp::tools {

namespace {

void append_dump(std::string& out, const nlohmann::json& value) {
  out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ASCII without a control character, a quote or a backslash is its own JSON text; anything else is escaped
// by the library, as the answer writer escapes it.
[[gnu::always_inline]] inline bool plain_text(const std::string& text) { return ferrule::core::json_plain_text(text); }

// Compact, as the answer writer gives the cell's tagged form.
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

// Copies `size` bytes, at least one word's and at most two words', as a word read from each end and written
// back to the same end (the bytes where they overlap twice): each read and write stays inside the text and the
// room it goes to.
template <class Word>
[[gnu::always_inline]] inline void copy_as_two_words(char* to, const char* from, std::size_t size) {
  Word head;
  Word last;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&last, from + size - sizeof(Word), sizeof(Word));
  std::memcpy(to, &head, sizeof(Word));
  std::memcpy(to + size - sizeof(Word), &last, sizeof(Word));
}

// Copies `text` to `to`. Most cells are texts of 4 to 16 bytes, and a call to memcpy per cell costs more than
// the copy itself.
[[gnu::always_inline]] inline void copy_text(char* to, std::string_view text) {
  const std::size_t size = text.size();
  if (size >= 8 && size <= 16) copy_as_two_words<std::uint64_t>(to, text.data(), size);
  else if (size >= 4 && size < 8) copy_as_two_words<std::uint32_t>(to, text.data(), size);
  else if (size != 0) std::memcpy(to, text.data(), size);
}

// A row's brackets and the commas between its cells.
std::uint64_t row_frame_length(std::size_t cells) { return cells == 0 ? 2 : 1 + cells; }

// The length of the cell's text in `form` found by writing it.
[[gnu::noinline]] std::uint64_t written_cell_length(const datatypes::Value& cell, ferrule::core::TextForm form) {
  std::string text;
  append_cell(text, cell);
  // Embedded: the text inside a string literal, less the literal's quotes.
  return form == ferrule::core::TextForm::embedded
             ? ferrule::core::json_form_string_len(text, ferrule::core::TextForm::compact) - 2
             : text.size();
}

// The exact length of the cell's text in `form`: compact, as append_cell writes it, or inside a string literal,
// as append_embedded_cell does. Told without writing it for integers and plain text, of which an embedding
// escapes only a text's two quotes: in line, as it is asked once for every cell of a result.
[[gnu::always_inline]] inline std::uint64_t cell_length(const datatypes::Value& cell,
                                                        ferrule::core::TextForm form = ferrule::core::TextForm::compact) {
  const datatypes::ValueKind kind = cell.kind();
  if (kind == datatypes::ValueKind::String) {
    const std::string& text = cell.as_string();
    if (plain_text(text)) return text.size() + (form == ferrule::core::TextForm::embedded ? 4 : 2);
  } else if (kind == datatypes::ValueKind::Int64) {
    return ferrule::core::json_signed_len(cell.as_int64());
  }
  return written_cell_length(cell, form);
}

// The row's text in `form` written in one piece, where every cell is an integer or a plain text (most rows of
// a result are): its length is added up first, and the cells are copied straight into the room taken for it. A
// preview writes every row it shows this way. False, and `out` as it was, where a cell needs the library's
// writer.
bool append_plain_row(std::string& out, const std::vector<datatypes::Value>& row, ferrule::core::TextForm form) {
  const bool embedded = form == ferrule::core::TextForm::embedded;
  std::uint64_t length = row_frame_length(row.size());
  for (const datatypes::Value& cell : row) {
    const datatypes::ValueKind kind = cell.kind();
    if (kind == datatypes::ValueKind::String && plain_text(cell.as_string())) {
      length += cell.as_string().size() + (embedded ? 4 : 2);
    } else if (kind == datatypes::ValueKind::Int64) {
      length += ferrule::core::json_signed_len(cell.as_int64());
    } else {
      return false;
    }
  }
  const std::size_t at = out.size();
  const std::size_t size = at + static_cast<std::size_t>(length);
  out.resize_and_overwrite(size, [&](char* buffer, std::size_t) {
    char* to = buffer + at;
    const auto quote = [&] {
      if (embedded) *to++ = '\\';
      *to++ = '"';
    };
    *to++ = '[';
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0) *to++ = ',';
      const datatypes::Value& cell = row[k];
      if (cell.kind() == datatypes::ValueKind::Int64) {
        to = std::to_chars(to, buffer + size, cell.as_int64()).ptr;
        continue;
      }
      const std::string& text = cell.as_string();
      quote();
      copy_text(to, text);
      to += text.size();
      quote();
    }
    *to++ = ']';
    return size;
  });
  return true;
}

void append_row(std::string& out, const std::vector<datatypes::Value>& row) {
  out += '[';
  for (std::size_t k = 0; k < row.size(); ++k) {
    if (k > 0) out += ',';
    append_cell(out, row[k]);
  }
  out += ']';
}

// A preview's rows go inside the string literal of its text block. Escaping a text for the inside of a literal
// goes character by character, and a cell's text is whole characters, so a row's embedded text is its cells'
// embedded texts between the brackets and commas, which need no escape. A plain text and an integer are
// written straight from the value: only the text's quotes take a backslash.
void append_embedded_cell(std::string& out, const datatypes::Value& cell) {
  switch (cell.kind()) {
    case datatypes::ValueKind::String:
      if (plain_text(cell.as_string())) {
        out += "\\\"";
        out += cell.as_string();
        out += "\\\"";
        return;
      }
      break;
    case datatypes::ValueKind::Int64: return append_cell(out, cell);
    default: break;
  }
  std::string text;
  append_cell(text, cell);
  ferrule::core::append_json_literal_inside(out, text);
}

}  // namespace

namespace {

// Each row's cells are a block of their own somewhere on the heap, so a walk over the rows waits on memory at
// every row unless the cells of a row some way ahead are asked for while this one is read.
constexpr std::size_t kRowsAhead = 16;

void fetch_ahead(const std::vector<datatypes::Value>* rows, std::size_t row, std::size_t end) {
  if (row + kRowsAhead < end) __builtin_prefetch(rows[row + kRowsAhead].data());
}

// The compact length of a row's text, as row_frame_length and cell_length add it up: counted cell by cell, each
// cell with the comma or bracket after it, rather than from the row's size (a division by the size of a value).
[[gnu::always_inline]] inline std::uint64_t measured_row_length(const std::vector<datatypes::Value>& row) {
  std::uint64_t length = 1;  // the opening bracket
  for (const datatypes::Value& cell : row) length += cell_length(cell) + 1;
  return length == 1 ? 2 : length;  // an empty row is its two brackets
}

// The lengths of rows [begin, end) into `length_at`, and their sum. Read through plain pointers: a length
// stored through a vector could, for all the compiler knows, change where the vectors point, and each row would
// load them again.
std::uint64_t measure_rows(const std::vector<std::vector<datatypes::Value>>& rows, std::uint64_t* const length_at,
                           std::size_t begin, std::size_t end) {
  const std::vector<datatypes::Value>* const row_at = rows.data();
  std::uint64_t sum = 0;
  for (std::size_t i = begin; i < end; ++i) {
    fetch_ahead(row_at, i, end);
    const std::uint64_t length = measured_row_length(row_at[i]);
    length_at[i] = length;
    sum += length;
  }
  return sum;
}

constexpr std::size_t kMaxParts = 4;

}  // namespace

ValueRows::ValueRows(std::vector<std::vector<datatypes::Value>> rows, std::optional<std::uint64_t> repeated_text_head,
                     std::size_t rows_per_part)
    : rows_(std::move(rows)),
      lengths_(std::make_unique_for_overwrite<std::uint64_t[]>(rows_.size())),
      repeated_text_head_(repeated_text_head) {
  // The brackets of the array and the commas between its rows, then the rows.
  rows_length_ = rows_.empty() ? 2 : 1 + rows_.size();
  const std::size_t count = rows_.size();
  const std::size_t parts = std::min(kMaxParts, count / std::max<std::size_t>(rows_per_part, 1));
  if (parts < 2) {
    rows_length_ += measure_rows(rows_, lengths_.get(), 0, count);
    return;
  }
  // Each part writes only its own rows' lengths. A part whose thread cannot be had is measured here.
  const std::size_t per_part = (count + parts - 1) / parts;
  std::uint64_t sums[kMaxParts] = {};
  std::vector<std::thread> workers;
  workers.reserve(parts - 1);
  std::size_t here_from = 0;
  for (std::size_t part = 1; part < parts; ++part) {
    const std::size_t begin = part * per_part;
    const std::size_t end = std::min(count, begin + per_part);
    try {
      workers.emplace_back([this, &sums, part, begin, end] { sums[part] = measure_rows(rows_, lengths_.get(), begin, end); });
    } catch (const std::exception&) {  // no thread (a ceiling on threads or memory): the rest is measured here
      here_from = begin;
      break;
    }
  }
  sums[0] = measure_rows(rows_, lengths_.get(), 0, std::min(count, per_part));
  if (here_from > 0) sums[0] += measure_rows(rows_, lengths_.get(), here_from, count);
  for (auto& worker : workers) worker.join();
  for (const std::uint64_t sum : sums) rows_length_ += sum;
}

nlohmann::json ValueRows::row(std::uint64_t index) const {
  nlohmann::json cells = nlohmann::json::array();
  cells.get_ref<nlohmann::json::array_t&>().reserve(rows_[index].size());
  for (const auto& cell : rows_[index]) cells.push_back(param::value_to_tagged_json(cell));
  return cells;
}

std::uint64_t ValueRows::row_form_length(std::uint64_t index, ferrule::core::TextForm form) const {
  if (form == ferrule::core::TextForm::compact) return lengths_[index];
  const auto& row = rows_[index];
  std::uint64_t length = row_frame_length(row.size());
  for (const auto& cell : row) length += cell_length(cell, form);
  return length;
}

void ValueRows::append_row_text(std::string& out, std::uint64_t index, ferrule::core::TextForm form) const {
  const auto& row = rows_[index];
  if (append_plain_row(out, row, form)) return;
  if (form == ferrule::core::TextForm::compact) return append_row(out, row);
  out += '[';
  for (std::size_t k = 0; k < row.size(); ++k) {
    if (k > 0) out += ',';
    append_embedded_cell(out, row[k]);
  }
  out += ']';
}

std::shared_ptr<const ferrule::core::DeferredRows> ValueRows::retained_form() const {
  return RowTexts::written(rows_, std::span<const std::uint64_t>(lengths_.get(), rows_.size()), repeated_text_head_);
}

namespace {

// As append_cell, and whether the cell's text reads otherwise in the row table than its value does (a node
// reference, a float that is not finite, a text that is not UTF-8). A plain text is ASCII, so only a text that
// needs escaping is checked for UTF-8: each cell is read once.
bool append_held_cell(std::string& out, const datatypes::Value& cell) {
  switch (cell.kind()) {
    case datatypes::ValueKind::String: {
      const std::string& text = cell.as_string();
      if (plain_text(text)) {
        out += '"';
        out += text;
        out += '"';
        return false;
      }
      append_dump(out, nlohmann::json(text));
      return !text::is_valid_utf8(text);
    }
    case datatypes::ValueKind::Int64: append_cell(out, cell); return false;
    case datatypes::ValueKind::NodeRef: append_cell(out, cell); return true;
    case datatypes::ValueKind::Float64: append_cell(out, cell); return !std::isfinite(cell.as_float64());
    default: append_cell(out, cell); return false;
  }
}

}  // namespace

RowTexts::RowTexts(std::optional<std::uint64_t> repeated_text_head) : repeated_text_head_(repeated_text_head) {}

std::shared_ptr<const RowTexts> RowTexts::written(const std::vector<std::vector<datatypes::Value>>& rows,
                                                  std::span<const std::uint64_t> lengths,
                                                  std::optional<std::uint64_t> repeated_text_head) {
  std::shared_ptr<RowTexts> held(new RowTexts(repeated_text_head));
  if (!held->write(rows, lengths)) return nullptr;
  return held;
}

namespace {

// The buffer of a held form, taken at the size the measured lengths add up to. Every piece is checked against
// the room left before it goes in, so a length measured short stops the writing at the buffer's end instead of
// running past it.
class HeldText {
 public:
  HeldText(char* begin, std::size_t room) : at_(begin), end_(begin + room) {}

  char* at() const { return at_; }
  bool put(char c) {
    if (at_ == end_) return false;
    *at_++ = c;
    return true;
  }
  bool put(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(end_ - at_)) return false;
    copy_text(at_, text);
    at_ += text.size();
    return true;
  }
  bool put_quoted(std::string_view text) {
    if (text.size() + 2 > static_cast<std::size_t>(end_ - at_)) return false;
    *at_++ = '"';
    copy_text(at_, text);
    at_ += text.size();
    *at_++ = '"';
    return true;
  }

 private:
  char* at_;
  char* end_;
};

// As append_held_cell, into the held form's buffer; false where the room left does not hold the cell. A plain
// text and an integer are copied straight in, any other cell is written by append_held_cell first.
bool put_held_cell(HeldText& out, const datatypes::Value& cell, bool& reads_otherwise) {
  switch (cell.kind()) {
    case datatypes::ValueKind::String:
      if (plain_text(cell.as_string())) return out.put_quoted(cell.as_string());
      break;
    case datatypes::ValueKind::Int64: {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, cell.as_int64()).ptr;
      return out.put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    default: break;
  }
  std::string text;
  reads_otherwise |= append_held_cell(text, cell);
  return out.put(text);
}

}  // namespace

bool RowTexts::write(const std::vector<std::vector<datatypes::Value>>& rows, std::span<const std::uint64_t> lengths) {
  const std::size_t count = rows.size();
  if (lengths.size() != count) return false;
  count_ = count;
  ends_ = std::make_unique_for_overwrite<std::uint64_t[]>(count);
  // The brackets, the commas between rows, and the rows.
  std::uint64_t size = count == 0 ? 2 : 1 + count;
  for (const std::uint64_t length : lengths) size += length;
  bool fits = true;
  bool reads_otherwise = false;
  // Read and written through plain pointers: a byte stored into the text could, for all the compiler knows,
  // change where the vectors point, and each row would load them again.
  const std::vector<datatypes::Value>* const row_at = rows.data();
  const std::uint64_t* const length_at = lengths.data();
  std::uint64_t* const end_at = ends_.get();
  text_.resize_and_overwrite(static_cast<std::size_t>(size), [&](char* buffer, std::size_t room) {
    HeldText out(buffer, room);
    fits = out.put('[');
    for (std::size_t i = 0; i < count && fits; ++i) {
      fetch_ahead(row_at, i, count);
      const datatypes::Value* cell = row_at[i].data();
      const datatypes::Value* const cells_end = cell + row_at[i].size();
      if (i > 0) fits = out.put(',');
      const std::uint64_t start = static_cast<std::uint64_t>(out.at() - buffer);
      fits = fits && out.put('[');
      for (; cell != cells_end && fits; ++cell) {
        fits = (cell == row_at[i].data() || out.put(',')) && put_held_cell(out, *cell, reads_otherwise);
      }
      fits = fits && out.put(']');
      const std::uint64_t end = static_cast<std::uint64_t>(out.at() - buffer);
      end_at[i] = end;
      // Each row must take the length it was measured at: the first preview of a result measured its rows
      // by those lengths, and every later page measures them by this text.
      fits = fits && end - start == length_at[i];
    }
    fits = fits && out.put(']');
    return static_cast<std::size_t>(out.at() - buffer);
  });
  table_from_text_ = !reads_otherwise;
  return fits && text_.size() == size;
}

// The text was written from values by the library's own writer, so it reads back; no exception leaves here.
nlohmann::json RowTexts::row(std::uint64_t index) const {
  const std::string_view text = row_text(index);
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

std::uint64_t RowTexts::row_form_length(std::uint64_t index, ferrule::core::TextForm form) const {
  if (form == ferrule::core::TextForm::compact) return row_length(index);
  // The row's text inside a string literal (its compact text as a string), less the literal's quotes.
  const std::string_view text = row_text(index);
  return ferrule::core::json_form_string_len(text, ferrule::core::TextForm::compact) - 2;
}

void RowTexts::append_row_text(std::string& out, std::uint64_t index, ferrule::core::TextForm form) const {
  const std::string_view text = row_text(index);
  if (form == ferrule::core::TextForm::embedded) return ferrule::core::append_json_literal_inside(out, text);
  out += text;
}

nlohmann::json RowTexts::all() const { return nlohmann::json::parse(text_, nullptr, false); }

namespace {

// The text at the head of a result and the column names of its envelope; none for a result of another shape.
struct ResultText {
  std::string* text = nullptr;
  nlohmann::json* structured = nullptr;
  std::vector<std::string> names;
};

std::optional<ResultText> result_text(nlohmann::json& result) {
  const auto content = result.find("content");
  const auto structured = result.find("structuredContent");
  if (content == result.end() || !content->is_array() || content->empty() || structured == result.end() ||
      !structured->is_object()) {
    return std::nullopt;
  }
  nlohmann::json& text = (*content)[0]["text"];
  const auto columns = structured->find("columns");
  if (!text.is_string() || columns == structured->end() || !columns->is_array()) return std::nullopt;
  ResultText found{&text.get_ref<std::string&>(), &*structured, {}};
  for (const auto& name : *columns) {
    if (!name.is_string()) return std::nullopt;
    found.names.push_back(name.get<std::string>());
  }
  return found;
}

void say_text_complete(nlohmann::json& structured, std::size_t count) {
  nlohmann::json& representation = structured["representation"];
  representation["text_complete"] = true;
  representation["text_rows"] = count;
}

// Gives the inline CSV at the head of the result's text, cut at its inline rows as the text was written, every
// row; a text of any other shape stays as it is.
void complete_result_csv(nlohmann::json& result, const std::vector<std::vector<datatypes::Value>>& rows) {
  auto found = result_text(result);
  if (!found || rows.size() <= kInlineCsvRowLimit) return;
  graph::engine::QueryResult whole;
  whole.columns = found->names;
  whole.rows = rows;
  const std::string csv = graph::engine::result_csv(whole);
  const std::string cut = inline_csv_text(csv);
  if (!found->text->starts_with(cut)) return;
  found->text->replace(0, cut.size(), csv);
  say_text_complete(*found->structured, rows.size());
}

// The inline CSV at the head of the result's text, of `count` rows, cut at the most rows that leave its compact
// JSON text at least `excess` bytes shorter; never below the rows the row table shows, which is what the same
// rows would show as a row table. The cut replaces the 200-row notice where the CSV had one.
bool cut_result_csv(nlohmann::json& result, std::size_t count, std::uint64_t excess) {
  auto found = result_text(result);
  if (!found || count <= kTextRowLimit) return false;
  std::string& text = *found->text;
  const std::size_t in_text = std::min(count, kInlineCsvRowLimit);
  std::size_t region = csv_head_bytes(text, 1 + in_text);
  static constexpr std::string_view kRowCapNotice = "\nFORMAT CSV truncated:";
  if (std::string_view(text).substr(region).starts_with(kRowCapNotice)) {
    const std::size_t line_end = text.find('\n', region + 1);
    region = line_end == std::string::npos ? text.size() : line_end + 1;
  }
  const auto form_len = [](std::string_view part) {
    return ferrule::core::json_form_string_len(part, ferrule::core::TextForm::compact) - 2;
  };
  const std::uint64_t old_len = form_len(std::string_view(text).substr(0, region));
  const auto cut_at = [&](std::size_t rows) {
    std::string head = text.substr(0, csv_head_bytes(text, 1 + rows));
    if (!head.ends_with('\n') && !head.ends_with('\r')) head += '\n';
    head += "\nFORMAT CSV cut to fit the response budget: showing the first " + std::to_string(rows) + " of " +
            std::to_string(count) +
            " row(s). Every row is in this answer's structured content (`rows`); `_response: {\"mode\": "
            "\"full\"}` writes them all into this text as well.\n";
    return head;
  };
  // One more byte than asked: the representation's `text_complete` may turn from true to false.
  const auto saves_enough = [&](std::size_t rows) { return old_len >= form_len(cut_at(rows)) + excess + 1; };
  if (!saves_enough(kTextRowLimit)) return false;
  std::size_t low = kTextRowLimit;  // saves enough
  std::size_t high = in_text;       // does not (it is the text as it stands)
  while (high - low > 1) {
    const std::size_t mid = low + (high - low) / 2;
    (saves_enough(mid) ? low : high) = mid;
  }
  text.replace(0, region, cut_at(low));
  nlohmann::json& representation = (*found->structured)["representation"];
  representation["text_complete"] = false;
  representation["text_rows"] = low;
  if (auto targets = found->structured->find("navigation"); targets != found->structured->end()) {
    for (auto& target : (*targets)["targets"]) {
      if (target.value("json_pointer", "") == "/rows") target["offset"] = low;
    }
  }
  return true;
}

// Gives the row table at the head of the result's text every one of its `count` rows, and the envelope's
// representation says so; a result of any other shape stays as it is.
void complete_result_text(nlohmann::json& result, std::size_t count, const RowLineWriter& append_line) {
  auto found = result_text(result);
  if (!found || !complete_row_table(*found->text, found->names, count, append_line)) return;
  say_text_complete(*found->structured, count);
}

}  // namespace

void ValueRows::complete_text(nlohmann::json& result) const {
  if (repeated_text_head_) return complete_result_csv(result, rows_);
  complete_result_text(result, rows_.size(), [this](std::string& out, std::size_t i) {
    const std::vector<datatypes::Value>& row = rows_[i];
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0) out += '\t';
      append_cell_text(out, row[k]);
    }
    out += '\n';
  });
}

bool ValueRows::shorten_repeated_text(nlohmann::json& result, std::uint64_t excess) const {
  return repeated_text_head_ && cut_result_csv(result, rows_.size(), excess);
}

bool RowTexts::shorten_repeated_text(nlohmann::json& result, std::uint64_t excess) const {
  return repeated_text_head_ && cut_result_csv(result, count_, excess);
}

void RowTexts::complete_text(nlohmann::json& result) const {
  if (repeated_text_head_) {
    if (count_ <= kInlineCsvRowLimit) return;
    // The values again, from their text: a text or an integer reads back as the value it was written from; a
    // row with a cell of another kind leaves the CSV as it was cut.
    std::vector<std::vector<datatypes::Value>> values;
    values.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) {
      const nlohmann::json cells = row(i);
      std::vector<datatypes::Value>& read = values.emplace_back();
      read.reserve(cells.size());
      for (const auto& cell : cells) {
        if (cell.is_string()) read.push_back(datatypes::Value::string(cell.get<std::string>()));
        else if (cell.is_number_integer()) read.push_back(datatypes::Value::int64(cell.get<std::int64_t>()));
        else return;
      }
    }
    return complete_result_csv(result, values);
  }
  if (!table_from_text_) return;
  complete_result_text(result, count_, [this](std::string& out, std::size_t i) {
    const nlohmann::json cells = row(i);
    for (std::size_t k = 0; k < cells.size(); ++k) {
      if (k > 0) out += '\t';
      append_json_cell_text(out, cells[k]);
    }
    out += '\n';
  });
}

}  // namespace tessel::mcp::tools
