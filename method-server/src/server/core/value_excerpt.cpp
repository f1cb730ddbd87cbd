#include "server/core/value_excerpt.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "server/core/json_length.hpp"
#include "server/core/send_ledger.hpp"

namespace ferrule::core {
namespace {

constexpr std::uint64_t kMaxDepth = 6;
constexpr std::uint64_t kMinOpenBudget = 80;
// A member is shown on an object page only while every member shown so far can have at least this many bytes
// (or its whole value, when smaller), so a page of many small members does not shrink each to an unopened stub.
constexpr std::uint64_t kFieldFloor = 120;
// An array element that does not fit whole is opened after the whole ones only with at least this much room.
constexpr std::uint64_t kPartialItemMinimum = 200;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte position of character `chars` of `text` (its size when the text is shorter).
std::size_t byte_of_char(std::string_view text, std::uint64_t chars, std::size_t from = 0) {
  std::size_t at = from;
  for (; at < text.size(); ++at) {
    if (is_continuation(text[at])) continue;
    if (chars == 0) return at;
    --chars;
  }
  return text.size();
}

std::uint64_t count_chars(std::string_view text) {
  return static_cast<std::uint64_t>(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

// Bytes one byte of text takes inside a serialized JSON string (non-ASCII is written raw).
std::uint64_t escaped_bytes(char c) {
  switch (c) {
    case '"': case '\\': case '\b': case '\f': case '\n': case '\r': case '\t': return 2;
    default: return static_cast<unsigned char>(c) < 0x20 ? 6 : 1;
  }
}

nlohmann::json page_head(const char* path_key, const std::string& path, const char* unit, std::uint64_t total,
                         std::uint64_t offset, std::uint64_t end) {
  nlohmann::json node = nlohmann::json::object();
  node[path_key] = path;
  node["complete"] = false;
  node["unit"] = unit;
  node["total"] = total;
  node["offset"] = offset;
  node["end"] = end;
  return node;
}

constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

// What is left of `amount` once `taken` bytes of it are spent, none when they are all of it: how a page's
// room follows from its budget and a part's budget from the room it is given.
std::uint64_t cut_by(std::uint64_t amount, std::uint64_t taken) { return amount > taken ? amount - taken : 0; }

// The amounts whose cut_by(amount, taken) lies in `range`.
BudgetRange before_cut(BudgetRange range, std::uint64_t taken) {
  return {range.lo == 0 ? 0 : range.lo + taken, range.hi >= kUnbounded - taken ? kUnbounded : range.hi + taken};
}

// The bytes of a page's head, the page's path taking `path_text_length` bytes of compact text: what its budget
// leaves for the shown part is the rest (cut_by). The head is measured with the largest numbers the page can
// carry, so the page never grows past the measurement.
std::uint64_t page_head_bytes(std::uint64_t path_text_length, std::string_view unit, std::uint64_t total,
                              std::uint64_t offset, std::string_view shown_member, std::string_view omitted_member) {
  // Counted, not written: every candidate preview asks this of every page it opens. The names and units are
  // this writer's own plain words, each its own text between two quotes.
  const auto member = [](std::string_view key, std::uint64_t value_bytes) { return key.size() + 2 + 1 + value_bytes; };
  const std::uint64_t at = std::max(offset, total);
  // The shown part empty: "" or [], two bytes either way.
  std::uint64_t bytes = member("path", path_text_length) + member("complete", 5) +
                        member("unit", unit.size() + 2) +
                        member("total", json_unsigned_len(total)) + member("offset", json_unsigned_len(at)) +
                        member("end", json_unsigned_len(at)) + member(shown_member, 2);
  std::uint64_t members = 7;
  if (!omitted_member.empty()) {
    bytes += member(omitted_member, json_unsigned_len(total));
    ++members;
  }
  bytes += 1 + members;  // braces and the commas between members
  return bytes;
}

// The serialized size of a complete node around a value of `value_bytes`, with the comma before it, at a path
// whose compact text (quotes included) is `path_text_length` bytes.
// Asked for every element a page considers, so the node is measured once with an empty path and a null value.
std::uint64_t complete_node_bytes(std::uint64_t path_text_length, std::uint64_t value_bytes) {
  static const std::uint64_t kFrame = [] {
    nlohmann::json node = nlohmann::json::object();
    node["complete"] = true;
    node["path"] = "";
    node["value"] = nullptr;
    return json_serialized_len(node) - 2 - 4;  // the empty path's quotes and "null" are counted apart
  }();
  return kFrame + path_text_length + value_bytes + 1;
}

std::uint64_t measured_upto(const nlohmann::json& value, std::uint64_t limit, const DeferredAt* deferred) {
  return deferred != nullptr ? json_serialized_len_upto(value, limit, *deferred) : json_serialized_len_upto(value, limit);
}

// Writes each node of an excerpt as JSON.
class BuildNodes {
 public:
  using Node = nlohmann::json;
  using Children = nlohmann::json;

  // `path_key`: the name of each node's position member, as excerpt_size names it.
  BuildNodes(LengthMemo* memo, const char* path_key) : memo_(memo), path_key_(path_key) {}

  Children begin_list(const std::string&, std::uint64_t, std::uint64_t, std::uint64_t, std::string_view) const {
    return nlohmann::json::array();
  }
  void begin_child(Children&) const {}
  void add(Children& children, Node&& node) const { children.push_back(std::move(node)); }
  std::uint64_t compact_upto(const nlohmann::json& value, std::uint64_t limit, const DeferredAt* deferred) const {
    if (memo_ == nullptr) return measured_upto(value, limit, deferred);
    return json_serialized_len_upto(value, limit, deferred, deferred != nullptr ? memo_->compact_with_rows : memo_->compact);
  }
  std::uint64_t count(const Children& children) const { return children.size(); }
  LengthMemo* memo() const { return memo_; }

  Node complete(const std::string& path, const nlohmann::json& value, const DeferredAt* deferred) const {
    nlohmann::json node = nlohmann::json::object();
    node[path_key_] = path;
    node["complete"] = true;
    node["value"] = written_value(value, deferred);
    return node;
  }
  // The paths of an array page's elements: the page's own.
  using ElementPaths = const std::string*;
  ElementPaths element_paths(const std::string& path) const { return &path; }
  Node complete_element(ElementPaths page, std::uint64_t k, const nlohmann::json& value) const {
    return complete(pointer_child(*page, std::to_string(k)), value, nullptr);
  }
  Node complete_element_row(ElementPaths page, std::uint64_t k, const DeferredAt& rows) const {
    return complete_element(page, k, rows.row(k));
  }
  Node unopened(const std::string& path, std::uint64_t available) const {
    nlohmann::json node = nlohmann::json::object();
    node[path_key_] = path;
    node["complete"] = false;
    node["available"] = available;
    return node;
  }
  Node string_page(const std::string& path, std::uint64_t total, std::uint64_t offset, std::uint64_t end,
                   std::string_view taken) const {
    nlohmann::json node = page_head(path_key_, path, "characters", total, offset, end);
    node["excerpt"] = std::string(taken);
    return node;
  }
  Node array_page(const std::string& path, std::uint64_t total, std::uint64_t offset, Children&& items) const {
    return listed(path, total, offset, std::move(items), "items", "omitted_items");
  }
  Node object_page(const std::string& path, std::uint64_t total, std::uint64_t offset, Children&& fields) const {
    return listed(path, total, offset, std::move(fields), "fields", "omitted_fields");
  }

 private:
  Node listed(const std::string& path, std::uint64_t total, std::uint64_t offset, Children&& shown, const char* unit,
              const char* omitted) const {
    const std::uint64_t count = shown.size();
    nlohmann::json node = page_head(path_key_, path, unit, total, offset, offset + count);
    node[omitted] = total - count;
    node[unit] = std::move(shown);
    return node;
  }

  LengthMemo* memo_;
  const char* path_key_;
};

// Works out the length of each node's text, and the open page the preview would point at, without writing a
// node: the search for the largest preview asks this of every candidate and writes only the one it answers.
// Lengths are those of the text the written node gives (members counted in any order: a length does not
// depend on it), with "path" named as the node is finally named.
class MeasureNodes {
 public:
  struct Node {
    std::uint64_t length = 0;
    std::optional<OpenPage> self;   // this node, when it is a page
    std::optional<OpenPage> inner;  // the open page inside it with the most units left
    BudgetRange same;               // where the walk finds ranges: the budgets of this node that give it
  };
  struct Children {
    std::uint64_t count = 0;
    std::uint64_t length = 0;
    std::optional<OpenPage> best;
  };

  // With `finds_ranges`, each node also carries the budgets under which it would be the same.
  MeasureNodes(TextForm form, std::string_view path_key, LengthMemo& memo, bool finds_ranges = false)
      : form_(form), memo_(memo), finds_ranges_(finds_ranges) {
    // Each member name with its colon; each unit as a value. They are plain words: their quotes are all a form
    // adds to them (two in a compact text, each escaped inside a text block's string).
    const std::pair<std::uint64_t*, std::string_view> members[] = {
        {&path_, path_key},       {&complete_, "complete"},           {&value_, "value"},
        {&available_, "available"}, {&end_, "end"},                   {&excerpt_, "excerpt"},
        {&offset_, "offset"},     {&total_, "total"},                 {&unit_, "unit"},
        {&items_, "items"},       {&omitted_items_, "omitted_items"}, {&fields_, "fields"},
        {&omitted_fields_, "omitted_fields"}};
    const std::uint64_t quotes = form == TextForm::compact ? 2 : 4;
    for (const auto& [slot, key] : members) *slot = key.size() + quotes + 1;
    characters_unit_ = std::string_view("characters").size() + quotes;
    items_unit_ = std::string_view("items").size() + quotes;
    fields_unit_ = std::string_view("fields").size() + quotes;
  }

  Children begin_list(const std::string&, std::uint64_t, std::uint64_t, std::uint64_t, std::string_view) const {
    return {};
  }
  void begin_child(Children&) const {}
  void add(Children& children, Node&& node) const {
    children.count += 1;
    children.length += node.length;
    // In the order a walk of the written node meets them: each child, then what lies inside it.
    for (std::optional<OpenPage>* page : {&node.self, &node.inner}) {
      if (*page && (*page)->left > (children.best ? children.best->left : 0)) children.best = std::move(*page);
    }
  }
  std::uint64_t count(const Children& children) const { return children.count; }
  LengthMemo* memo() const { return &memo_; }
  bool finds_ranges() const { return finds_ranges_; }

  // What the memo holds of the whole elements placed on the page of `array` from `offset` at `path`; none when
  // it holds that page at another path or in another naming, whose nodes have other lengths.
  LengthMemo::PlacedItems* placed_items(const nlohmann::json& array, bool rows, const std::string& path,
                                        std::uint64_t offset) const {
    auto [at, fresh] = memo_.placed.try_emplace({&array, rows, offset});
    if (fresh) {
      at->second.path = path;
      at->second.path_member = path_;
    } else if (at->second.path != path || at->second.path_member != path_) {
      return nullptr;
    }
    return &at->second;
  }
  // The children of whole elements already measured: they carry no open page.
  static Children placed_children(std::uint64_t count, std::uint64_t length) { return {count, length, {}}; }

  // As measured_upto, past the limit too (callers order members by the number a walk stops at): the walks of
  // every candidate step over what the first one learnt.
  std::uint64_t compact_upto(const nlohmann::json& value, std::uint64_t limit, const DeferredAt* deferred) const {
    return json_serialized_len_upto(value, limit, deferred, deferred != nullptr ? memo_.compact_with_rows : memo_.compact);
  }

  Node complete(const std::string& path, const nlohmann::json& value, const DeferredAt* deferred) const {
    return complete_sized(text(path), value, deferred);
  }
  // The same where the length of the path's text is known.
  Node complete_sized(std::uint64_t path_text, const nlohmann::json& value, const DeferredAt* deferred) const {
    auto& known = deferred != nullptr ? memo_.form_with_rows : memo_.form;
    auto found = known.find(&value);
    if (found == known.end()) found = known.emplace(&value, json_form_len(value, form_, deferred)).first;
    return {4 + complete_ + 4 + path_ + path_text + value_ + found->second, {}, {}, {}};
  }
  // What the memo holds of the members the page of `object` from `offset` at `path` considers, made on first
  // use by `make`; none when it holds that page at another path or in another naming.
  template <class Make>
  LengthMemo::PagedMembers* paged_members(const nlohmann::json& object, bool rows, const std::string& path,
                                          std::uint64_t offset, const Make& make) const {
    auto [at, fresh] = memo_.paged.try_emplace({&object, rows, offset});
    if (fresh) {
      at->second.path = path;
      at->second.path_member = path_;
      make(at->second);
    } else if (at->second.path != path || at->second.path_member != path_) {
      return nullptr;
    }
    return &at->second;
  }
  std::uint64_t path_text(const std::string& path) const { return text(path); }
  // The paths of an array page's elements, by the length of the page's path text: an element's path adds a
  // slash and the digits of its index, which no form escapes.
  using ElementPaths = std::uint64_t;
  ElementPaths element_paths(const std::string& path) const { return text(path); }
  static std::uint64_t element_path_text(ElementPaths page, std::uint64_t k) { return page + 1 + json_unsigned_len(k); }
  Node complete_element(ElementPaths page, std::uint64_t k, const nlohmann::json& value) const {
    return complete_sized(element_path_text(page, k), value, nullptr);
  }
  // A deferred row shown whole, measured from its rows without writing it.
  Node complete_element_row(ElementPaths page, std::uint64_t k, const DeferredAt& rows) const {
    auto found = memo_.row_form.find({rows.rows, k});
    if (found == memo_.row_form.end()) {
      found = memo_.row_form.emplace(std::pair(rows.rows, k), rows.rows->row_form_length(k, form_)).first;
    }
    return {4 + complete_ + 4 + path_ + element_path_text(page, k) + value_ + found->second, {}, {}, {}};
  }
  Node unopened(const std::string& path, std::uint64_t available) const {
    return {4 + available_ + json_unsigned_len(available) + complete_ + 5 + path_ + text(path), {}, {}, {}};
  }
  Node string_page(const std::string& path, std::uint64_t total, std::uint64_t offset, std::uint64_t end,
                   std::string_view taken) const {
    return {head(path, total, offset, end, characters_unit_) + 1 + excerpt_ + text(taken), page(path, total, end), {}, {}};
  }
  Node array_page(const std::string& path, std::uint64_t total, std::uint64_t offset, Children&& items) const {
    return listed(path, total, offset, std::move(items), items_, omitted_items_, items_unit_);
  }
  Node object_page(const std::string& path, std::uint64_t total, std::uint64_t offset, Children&& fields) const {
    return listed(path, total, offset, std::move(fields), fields_, omitted_fields_, fields_unit_);
  }

 private:
  std::uint64_t text(std::string_view value) const { return json_form_string_len(value, form_); }

  // The six members every page has, with the braces and the commas of a page of seven.
  std::uint64_t head(const std::string& path, std::uint64_t total, std::uint64_t offset, std::uint64_t end,
                     std::uint64_t unit) const {
    return 7 + complete_ + 5 + end_ + json_unsigned_len(end) + offset_ + json_unsigned_len(offset) + path_ + text(path) + total_ +
           json_unsigned_len(total) + unit_ + unit;
  }
  static OpenPage page(const std::string& path, std::uint64_t total, std::uint64_t end) {
    return OpenPage{path, end, total - std::min(total, end)};
  }
  Node listed(const std::string& path, std::uint64_t total, std::uint64_t offset, Children&& shown,
              std::uint64_t shown_member, std::uint64_t omitted_member, std::uint64_t unit) const {
    const std::uint64_t end = offset + shown.count;
    const std::uint64_t list = (shown.count == 0 ? 2 : 1 + shown.count) + shown.length;
    return {head(path, total, offset, end, unit) + 2 + shown_member + list + omitted_member + json_unsigned_len(total - shown.count),
            page(path, total, end), std::move(shown.best), {}};
  }

  TextForm form_;
  LengthMemo& memo_;
  bool finds_ranges_;
  std::uint64_t path_, complete_, value_, available_, end_, excerpt_, offset_, total_, unit_, items_, omitted_items_,
      fields_, omitted_fields_, characters_unit_, items_unit_, fields_unit_;
};

// Appends the text of written_value(value, deferred) in `form` without making that copy: the deferred rows are
// written where their placeholder lies, everything else is read in place.
void append_written_text(std::string& out, const nlohmann::json& value, const DeferredAt* deferred, TextForm form) {
  if (deferred == nullptr) {
    append_json_text(out, value, form);
  } else if (&value == deferred->at) {
    append_json_text(out, deferred_rows_json(*deferred->rows), form);
  } else if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [name, member] : value.get_ref<const nlohmann::json::object_t&>()) {
      if (!first) out += ',';
      first = false;
      append_json_string_text(out, name, form);
      out += ':';
      append_written_text(out, member, deferred, form);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const nlohmann::json& item : value) {
      if (!first) out += ',';
      first = false;
      append_written_text(out, item, deferred, form);
    }
    out += ']';
  } else {
    append_json_text(out, value, form);
  }
}

// Writes the excerpt's text straight into one buffer as the walk goes, each node's members in the order a JSON
// object keeps them (by name), so that the text is byte for byte what BuildNodes' node gives written compact
// (or, embedded, that text as a string literal holds it), without a node or a text of its own for any part; it
// learns the open page the preview points at next as MeasureNodes does.
//
// A page's members before its list ("complete" and "end") are written when the list opens: the page functions
// decide how many elements a page shows before they write the first (begin_list), so its "end" is known there.
// A position member named "location" sorts between the list and "offset", one named "path" between the omitted
// count and "total".
class WriteNodes {
 public:
  struct Node {
    std::optional<OpenPage> self;   // this node, when it is a page
    std::optional<OpenPage> inner;  // the open page inside it with the most units left
  };
  struct Children {
    std::uint64_t count = 0;  // elements begun so far
    std::optional<OpenPage> best;
  };

  // Appends to `out`, which must outlive the writer.
  WriteNodes(LengthMemo* memo, std::string_view path_key, TextForm form, std::string& out)
      : memo_(memo),
        path_key_(path_key),
        form_(form),
        quote_(form == TextForm::embedded ? "\\\"" : "\""),
        position_before_offset_(path_key < std::string_view("offset")),
        out_(out),
        // Every complete node begins and ends its head alike; a preview is mostly such nodes, one per row shown.
        complete_open_("{" + member_key("complete") + "true," + member_key(path_key)),
        value_key_("," + member_key("value")) {}

  // The page's members up to its list, and the list's opening; `shown` elements will follow.
  Children begin_list(const std::string&, std::uint64_t, std::uint64_t offset, std::uint64_t shown,
                      std::string_view unit) const {
    out_ += '{';
    name("complete");
    out_ += "false,";
    name("end");
    number(offset + shown);
    out_ += ',';
    name(unit);
    out_ += '[';
    return {};
  }
  // The separator before the next element of a list.
  void begin_child(Children& children) const {
    if (children.count > 0) out_ += ',';
    children.count += 1;
  }
  void add(Children& children, Node&& node) const {
    for (std::optional<OpenPage>* page : {&node.self, &node.inner}) {
      if (*page && (*page)->left > (children.best ? children.best->left : 0)) children.best = std::move(*page);
    }
  }
  std::uint64_t count(const Children& children) const { return children.count; }
  LengthMemo* memo() const { return memo_; }
  std::uint64_t compact_upto(const nlohmann::json& value, std::uint64_t limit, const DeferredAt* deferred) const {
    if (memo_ == nullptr) return measured_upto(value, limit, deferred);
    return json_serialized_len_upto(value, limit, deferred, deferred != nullptr ? memo_->compact_with_rows : memo_->compact);
  }

  // A complete node's text: "complete", then the position member ("location" and "path" both sort between
  // "complete" and "value"), then the value.
  Node complete(const std::string& path, const nlohmann::json& value, const DeferredAt* deferred) const {
    complete_head(path);
    append_written_text(out_, value, deferred, form_);
    out_ += '}';
    return {};
  }
  // The paths of an array page's elements, by the page's path text less its closing quote: an element's path
  // adds a slash and the digits of its index, which no form escapes.
  using ElementPaths = std::string;
  ElementPaths element_paths(const std::string& path) const {
    std::string open;
    append_json_string_text(open, path, form_);
    open.resize(open.size() - quote_.size());
    return open;
  }
  // An element of an array page shown whole: begun and written, holding no page.
  void add_complete_element(Children& children, const ElementPaths& page, std::uint64_t k,
                            const nlohmann::json& value) const {
    begin_child(children);
    element_head(page, k);
    append_written_text(out_, value, nullptr, form_);
    out_ += '}';
  }
  void add_complete_element_row(Children& children, const ElementPaths& page, std::uint64_t k,
                                const DeferredAt& rows) const {
    begin_child(children);
    element_head(page, k);
    rows.rows->append_row_text(out_, k, form_);
    out_ += '}';
  }
  Node unopened(const std::string& path, std::uint64_t available) const {
    out_ += '{';
    name("available");
    number(available);
    out_ += ',';
    name("complete");
    out_ += "false,";
    name(path_key_);
    append_json_string_text(out_, path, form_);
    out_ += '}';
    return {};
  }
  Node string_page(const std::string& path, std::uint64_t total, std::uint64_t offset, std::uint64_t end,
                   std::string_view taken) const {
    out_ += '{';
    name("complete");
    out_ += "false,";
    name("end");
    number(end);
    out_ += ',';
    name("excerpt");
    append_json_string_text(out_, taken, form_);
    out_ += ',';
    page_tail(path, total, offset, "", 0, "characters");
    return {OpenPage{path, end, total - std::min(total, end)}, {}};
  }
  Node array_page(const std::string& path, std::uint64_t total, std::uint64_t offset, Children&& items) const {
    return listed(path, total, offset, std::move(items), "items", "omitted_items");
  }
  Node object_page(const std::string& path, std::uint64_t total, std::uint64_t offset, Children&& fields) const {
    return listed(path, total, offset, std::move(fields), "fields", "omitted_fields");
  }

 private:
  // A member's name (which needs no escape) and its colon, as a text.
  std::string member_key(std::string_view key) const {
    std::string text(quote_);
    text += key;
    text += quote_;
    text += ':';
    return text;
  }
  // The same appended.
  void name(std::string_view key) const {
    out_ += quote_;
    out_ += key;
    out_ += quote_;
    out_ += ':';
  }
  void number(std::uint64_t value) const {
    char digits[24];
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  }
  void position(const std::string& path) const {
    name(path_key_);
    append_json_string_text(out_, path, form_);
    out_ += ',';
  }
  void complete_head(const std::string& path) const {
    out_ += complete_open_;
    append_json_string_text(out_, path, form_);
    out_ += value_key_;
  }
  // Taken as one piece of the text: a preview writes one such head for every row it shows.
  void element_head(const ElementPaths& page, std::uint64_t k) const {
    char digits[24];
    const std::size_t digit_count = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, k).ptr - digits);
    const std::string_view pieces[] = {complete_open_, page, "/", std::string_view(digits, digit_count), quote_, value_key_};
    const std::size_t at = out_.size();
    std::size_t size = at;
    for (const std::string_view piece : pieces) size += piece.size();
    out_.resize_and_overwrite(size, [&](char* buffer, std::size_t) {
      char* to = buffer + at;
      for (const std::string_view piece : pieces) {
        std::memcpy(to, piece.data(), piece.size());
        to += piece.size();
      }
      return size;
    });
  }
  // A page's members from "offset" on, the position member among them, and its closing brace; the omitted
  // count only when `omitted` names one.
  void page_tail(const std::string& path, std::uint64_t total, std::uint64_t offset, std::string_view omitted,
                 std::uint64_t omitted_count, std::string_view unit) const {
    if (position_before_offset_) position(path);
    name("offset");
    number(offset);
    out_ += ',';
    if (!omitted.empty()) {
      name(omitted);
      number(omitted_count);
      out_ += ',';
    }
    if (!position_before_offset_) position(path);
    name("total");
    number(total);
    out_ += ',';
    name("unit");
    out_ += quote_;
    out_ += unit;
    out_ += quote_;
    out_ += '}';
  }
  Node listed(const std::string& path, std::uint64_t total, std::uint64_t offset, Children&& shown,
              std::string_view unit, std::string_view omitted) const {
    const std::uint64_t end = offset + shown.count;
    out_ += "],";
    page_tail(path, total, offset, omitted, total - shown.count, unit);
    return {OpenPage{path, end, total - std::min(total, end)}, std::move(shown.best)};
  }

  LengthMemo* memo_;
  std::string_view path_key_;
  TextForm form_;
  std::string_view quote_;  // a quote of the text's own, in its form
  bool position_before_offset_;
  std::string& out_;
  std::string complete_open_;  // a complete node's text up to its position's value: {"complete":true,"path":
  std::string value_key_;      // and from there to its value: ,"value":
};

template <class Out>
struct Shown {
  typename Out::Node node;
  std::uint64_t next_offset;
};

template <class Out>
Shown<Out> excerpt_with(const Out& out, const nlohmann::json& value, const std::string& path, std::uint64_t offset,
                        std::uint64_t budget, std::uint64_t depth, const DeferredAt* deferred);
Shown<MeasureNodes> excerpt_with_range(const MeasureNodes& out, const nlohmann::json& value, const std::string& path,
                                       std::uint64_t offset, std::uint64_t budget, std::uint64_t depth,
                                       const DeferredAt* deferred);

// A string page shows as many characters as its budget holds once escaped.
template <class Out>
Shown<Out> string_page(const Out& out, const std::string& text, const std::string& path, std::uint64_t offset,
                       std::uint64_t budget) {
  const std::uint64_t total = count_chars(text);
  const std::uint64_t head = page_head_bytes(json_string_len(path), "characters", total, offset, "excerpt", "");
  const std::uint64_t room = cut_by(budget, head);
  const std::size_t from = byte_of_char(text, offset);
  std::size_t to = from;
  std::uint64_t used = 0;  // the bytes the characters taken so far take once escaped
  while (to < text.size()) {
    // Plain bytes are a character and a byte each: as many go at once as the room holds (the first character
    // of the page whatever its size).
    if (const std::size_t plain = json_plain_prefix(std::string_view(text).substr(to))) {
      const std::uint64_t left = room > used ? room - used : 0;
      const std::uint64_t fits = to > from ? left : std::max<std::uint64_t>(left, 1);
      const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(plain, fits));
      used += taken;
      to += taken;
      if (taken < plain || to == text.size()) break;
    }
    std::size_t next = to + 1;
    while (next < text.size() && is_continuation(text[next])) ++next;
    std::uint64_t bytes = 0;
    for (std::size_t at = to; at < next; ++at) bytes += escaped_bytes(text[at]);
    // A page shows at least one character, so that paging always moves on.
    if (used + bytes > room && to > from) break;
    used += bytes;
    to = next;
  }
  std::string_view taken(text.data() + from, to - from);
  // A page that would end mid-line ends at its last line feed instead, when that keeps at least half of it.
  if (const std::size_t newline = taken.rfind('\n');
      newline != std::string_view::npos && taken.size() / 2 <= newline && newline + 1 < taken.size()) {
    taken = taken.substr(0, newline + 1);
  }
  const std::uint64_t shown = count_chars(taken);
  Shown<Out> page{out.string_page(path, total, offset, offset + shown, taken), offset + shown};
  if constexpr (std::is_same_v<Out, MeasureNodes>) {
    if (out.finds_ranges()) {
      // The characters taken are those whose escaped bytes the room holds (the first one whatever its size), so
      // the page is the same from the room they take to one byte short of the room the next one would add.
      const std::size_t first_end = std::min(byte_of_char(text, 1, from), text.size());
      BudgetRange rooms{to <= first_end ? 0 : used, kUnbounded};
      if (to < text.size()) {
        std::uint64_t next = escaped_bytes(text[to]);
        for (std::size_t at = to + 1; at < text.size() && is_continuation(text[at]); ++at) next += escaped_bytes(text[at]);
        rooms.hi = used + next - 1;
      }
      page.node.same = before_cut(rooms, head);
    }
  }
  return page;
}

// The elements of an array page: those of a JSON array, or deferred rows, each turned into JSON only when shown.
class PageItems {
 public:
  PageItems(const nlohmann::json& value, const DeferredAt* deferred)
      : value_(value), rows_(deferred != nullptr && &value == deferred->at ? deferred : nullptr) {}

  std::uint64_t size() const { return rows_ != nullptr ? rows_->rows->size() : value_.size(); }
  // The array the elements belong to (the placeholder, for deferred rows), and whether they are deferred rows.
  const nlohmann::json& source() const { return value_; }
  bool deferred_rows() const { return rows_ != nullptr; }
  // Exact while at most `limit`, above it past that.
  template <class Out>
  std::uint64_t length_upto(const Out& out, std::uint64_t k, std::uint64_t limit) const {
    return rows_ != nullptr ? rows_->rows->row_length(k) : out.compact_upto(value_[k], limit, nullptr);
  }
  const nlohmann::json& at(std::uint64_t k) const { return rows_ != nullptr ? rows_->row(k) : value_[k]; }
  // Element `k` shown whole, added to `items`: a deferred row is measured and written from its rows, and the
  // writer writes it straight into the page's list, as most of a preview's text is such elements.
  template <class Out>
  void add_complete(const Out& out, typename Out::Children& items, const typename Out::ElementPaths& paths,
                    std::uint64_t k) const {
    if constexpr (std::is_same_v<Out, WriteNodes>) {
      if (rows_ != nullptr) out.add_complete_element_row(items, paths, k, *rows_);
      else out.add_complete_element(items, paths, k, value_[k]);
    } else {
      out.add(items, rows_ != nullptr ? out.complete_element_row(paths, k, *rows_) : out.complete_element(paths, k, value_[k]));
    }
  }

 private:
  const nlohmann::json& value_;
  const DeferredAt* rows_;
};

// An array page shows whole elements, in order, while they fit; an element too large to fit alone is opened
// with the page's whole room. What the page shows is decided from the elements' lengths before any is written,
// so a writer knows the page's end when its list opens.
template <class Out>
Shown<Out> array_page(const Out& out, const PageItems& value, const std::string& path, std::uint64_t offset,
                      std::uint64_t budget, std::uint64_t depth) {
  const std::uint64_t length = value.size();
  const std::uint64_t path_length = json_string_len(path);
  const std::uint64_t head = page_head_bytes(path_length, "items", length, offset, "items", "omitted_items");
  const std::uint64_t room = cut_by(budget, head);
  // An element's path adds a slash and the digits of its index to the page's, none of which a text escapes.
  const auto child_length = [&](std::uint64_t k) { return path_length + 1 + json_unsigned_len(k); };
  std::uint64_t used = 0;
  std::uint64_t k = offset;
  // An element fits when the room the elements before it and itself take is at most the page's: the first n
  // fit exactly when the room of the first n does, which the memo may already know.
  [[maybe_unused]] LengthMemo::PlacedItems* placed = nullptr;
  [[maybe_unused]] std::size_t already_placed = 0;
  if constexpr (std::is_same_v<Out, MeasureNodes>) {
    placed = out.placed_items(value.source(), value.deferred_rows(), path, offset);
    if (placed != nullptr) {
      already_placed = static_cast<std::size_t>(
          std::upper_bound(placed->room.begin(), placed->room.end(), room) - placed->room.begin() - 1);
      used = placed->room[already_placed];
      k = offset + already_placed;
    }
  }
  const std::uint64_t first_unplaced = k;
  std::uint64_t next_whole = kUnbounded;  // the room the first element not shown whole would take whole
  for (; k < length; ++k) {
    const std::uint64_t left = room - used;
    const std::uint64_t bytes = complete_node_bytes(child_length(k), value.length_upto(out, k, left));
    if (bytes > left) {
      next_whole = bytes;
      break;
    }
    used += bytes;
    if constexpr (std::is_same_v<Out, MeasureNodes>) {
      if (placed != nullptr && placed->room.size() == k - offset + 1) placed->room.push_back(used);
    }
  }
  const std::uint64_t whole_end = k;
  // The element that did not fit whole is opened in what is left, when that is the whole room (it fits no page
  // whole) or enough to show some of it; its remainder is reached through its own path.
  const std::uint64_t wrapper = whole_end < length ? complete_node_bytes(child_length(whole_end), 0) : 0;
  const std::uint64_t left = room - used;
  const bool opens_next = whole_end < length && (whole_end == offset || left >= wrapper + kPartialItemMinimum);
  typename Out::Children items = out.begin_list(path, length, offset, whole_end - offset + (opens_next ? 1 : 0), "items");
  if constexpr (std::is_same_v<Out, MeasureNodes>) {
    if (placed != nullptr) items = MeasureNodes::placed_children(already_placed, placed->length[already_placed]);
  }
  const typename Out::ElementPaths paths = out.element_paths(path);
  for (k = first_unplaced; k < whole_end; ++k) {
    value.add_complete(out, items, paths, k);
    if constexpr (std::is_same_v<Out, MeasureNodes>) {
      if (placed != nullptr && placed->length.size() == k - offset + 1) placed->length.push_back(items.length);
    }
  }
  // The page is the same while the room holds the same whole elements, opens the next one or not alike, and
  // gives that one a budget under which it is the same.
  BudgetRange rooms{used, next_whole >= kUnbounded - used ? kUnbounded : used + next_whole - 1};
  if (whole_end < length && whole_end > offset) {
    const std::uint64_t opening = used + wrapper + kPartialItemMinimum;
    if (opens_next) rooms.lo = std::max(rooms.lo, opening);
    else rooms.hi = std::min(rooms.hi, opening - 1);
  }
  if (opens_next) {
    out.begin_child(items);
    auto opened = excerpt_with(out, value.at(whole_end), pointer_child(path, std::to_string(whole_end)), 0,
                               cut_by(left, wrapper), depth + 1, nullptr);
    if constexpr (std::is_same_v<Out, MeasureNodes>) rooms.narrow(before_cut(opened.node.same, used + wrapper));
    out.add(items, std::move(opened.node));
    ++k;
  }
  Shown<Out> page{out.array_page(path, length, offset, std::move(items)), k};
  if constexpr (std::is_same_v<Out, MeasureNodes>) page.node.same = before_cut(rooms, head);
  return page;
}

// The members of an object in the order its pages show them, kept in `memo` when there is one (else in
// `unkept`): every candidate preview pages the same objects.
const std::vector<LengthMemo::ShownMember>& shown_order(const nlohmann::json& value, LengthMemo* memo,
                                                         std::vector<LengthMemo::ShownMember>& unkept) {
  if (memo != nullptr) {
    if (const auto known = memo->member_order.find(&value); known != memo->member_order.end()) return known->second;
  }
  std::vector<LengthMemo::ShownMember> members;
  members.reserve(value.size());
  for (const auto& [name, member] : value.get_ref<const nlohmann::json::object_t&>()) members.push_back({&name, &member});
  // The object keeps its members by name already: a stable sort on the priority alone keeps that order within
  // each bucket.
  std::stable_sort(members.begin(), members.end(), [](const LengthMemo::ShownMember& a, const LengthMemo::ShownMember& b) {
    return field_priority_bucket(*a.name) < field_priority_bucket(*b.name);
  });
  if (memo == nullptr) {
    unkept = std::move(members);
    return unkept;
  }
  return memo->member_order.emplace(&value, std::move(members)).first->second;
}

// The rooms around `room` under which an object page shows the same members (those whose floors add up to
// `floors`, the next one's floor `next_floor`) and gives each a share under which its node is the same.
// `by_need` holds the members in the order the room is shared out: each share then grows with the room (what
// is left after a member takes the smaller of its need and an equal share never shrinks as the room grows), so
// the rooms where every share is at least its least, and those where each is at most its most, are each one
// run, found by halving.
template <class Member>
BudgetRange same_rooms(const std::vector<Member*>& by_need, std::uint64_t floors, std::uint64_t next_floor,
                       std::uint64_t room) {
  BudgetRange rooms{by_need.size() > 1 ? floors : 0,
                    next_floor >= kUnbounded - floors ? kUnbounded : floors + next_floor - 1};
  const auto shares_hold = [&](std::uint64_t at, bool least) {
    std::uint64_t left = at;
    for (std::size_t i = 0; i < by_need.size(); ++i) {
      const std::uint64_t share = std::min(by_need[i]->need, left / (by_need.size() - i));
      if (least ? share < by_need[i]->shares.lo : share > by_need[i]->shares.hi) return false;
      left -= share;
    }
    return true;
  };
  // The least room whose shares are all at least their least lies in [rooms.lo, room].
  std::uint64_t low = rooms.lo;
  std::uint64_t high = room;
  while (low < high) {
    const std::uint64_t mid = low + (high - low) / 2;
    if (shares_hold(mid, true)) high = mid;
    else low = mid + 1;
  }
  rooms.lo = low;
  // Past the sum of the needs every member has its need, so the shares stay as they are there.
  std::uint64_t needs = 0;
  for (const Member* member : by_need) needs = needs >= kUnbounded - member->need ? kUnbounded : needs + member->need;
  const std::uint64_t last = std::min(rooms.hi, std::max(room, needs));
  if (!shares_hold(last, false)) {
    // The most room whose shares are all at most their most lies in [room, last).
    low = room;
    high = last - 1;
    while (low < high) {
      const std::uint64_t mid = low + (high - low + 1) / 2;
      if (shares_hold(mid, false)) low = mid;
      else high = mid - 1;
    }
    rooms.hi = low;
  }
  return rooms;
}

// An object page gives each shown member what its whole value needs when that is less than an equal share, and
// splits the rest equally among the larger members, so small members come whole and the large ones get the room.
// The measuring walk takes each member's path and whole length from the memo: the candidates page the same
// objects from the same place, and only the room differs.
template <class Out>
Shown<Out> object_page(const Out& out, const nlohmann::json& value, const std::string& path, std::uint64_t offset,
                       std::uint64_t budget, std::uint64_t depth, const DeferredAt* deferred) {
  const std::uint64_t total = value.size();
  const std::uint64_t head = page_head_bytes(json_string_len(path), "fields", total, offset, "fields", "omitted_fields");
  const std::uint64_t room = cut_by(budget, head);
  std::vector<LengthMemo::ShownMember> unkept;
  const std::vector<LengthMemo::ShownMember>& members = shown_order(value, out.memo(), unkept);
  constexpr bool kMeasuring = std::is_same_v<Out, MeasureNodes>;
  [[maybe_unused]] const LengthMemo::PagedMember* known = nullptr;
  if constexpr (kMeasuring) {
    const LengthMemo::PagedMembers* paged = out.paged_members(value, deferred != nullptr, path, offset, [&](LengthMemo::PagedMembers& made) {
      made.members.reserve(static_cast<std::size_t>(total - std::min(offset, total)));
      for (std::uint64_t k = offset; k < total; ++k) {
        std::string child = pointer_child(path, *members[k].name);
        const std::uint64_t path_text = out.path_text(child);
        const std::uint64_t wrapper = complete_node_bytes(json_string_len(child), 0);
        const std::uint64_t whole = out.compact_upto(*members[k].value, std::numeric_limits<std::uint64_t>::max(), deferred);
        made.members.push_back({members[k].value, std::move(child), path_text, wrapper, whole});
      }
    });
    if (paged != nullptr) known = paged->members.data();
  }
  struct Member {
    const nlohmann::json* value;
    std::string owned;               // the path, where the memo holds none
    const std::string* path = nullptr;
    std::uint64_t path_text = 0;     // the length of the path's text, where the memo holds it
    std::uint64_t whole = 0;         // the whole value's compact length, where the memo holds it
    std::uint64_t wrapper;  // the complete node around an empty value
    std::uint64_t need;     // the complete node around the whole value
    std::uint64_t share = 0;
    BudgetRange shares;     // where the walk finds ranges: the shares under which its node is the same
  };
  // Every candidate pages the same objects: the list is taken at once at the size of most pages (a page of
  // more members grows it) rather than grown member by member.
  constexpr std::uint64_t kUsualMembers = 32;
  std::vector<Member> shown;
  shown.reserve(static_cast<std::size_t>(std::min(total - std::min(offset, total), kUsualMembers)));
  std::uint64_t floors = 0;
  std::uint64_t next_floor = kUnbounded;  // the floor of the first member not shown
  // Whether a need was measured only up to the room (a number past it that depends on the room).
  [[maybe_unused]] bool needs_cut = false;
  for (std::uint64_t k = offset; k < total; ++k) {
    Member member{};
    if (known != nullptr) {
      const LengthMemo::PagedMember& held = known[k - offset];
      // Measured no further than the whole room: within it the length is the whole one the memo holds.
      const std::uint64_t length = held.whole <= room ? held.whole : out.compact_upto(*held.value, room, deferred);
      member = Member{held.value, {}, &held.path, held.path_text, held.whole, held.wrapper, held.wrapper + length, 0, {}};
    } else {
      member.value = members[k].value;
      member.owned = pointer_child(path, *members[k].name);
      member.wrapper = complete_node_bytes(json_string_len(member.owned), 0);
      // Measured no further than the whole room: a member that needs more gets at most that anyway.
      member.need = member.wrapper + out.compact_upto(*members[k].value, room, deferred);
    }
    needs_cut = needs_cut || member.need - member.wrapper > room;
    const std::uint64_t floor = std::min(member.need, kFieldFloor);
    if (!shown.empty() && floors + floor > room) {
      next_floor = floor;
      break;
    }
    floors += floor;
    shown.push_back(std::move(member));
  }
  for (Member& member : shown) {
    if (member.path == nullptr) member.path = &member.owned;
  }
  std::vector<Member*> by_need;
  by_need.reserve(shown.size());
  for (Member& member : shown) by_need.push_back(&member);
  // By need, ties in the page's order, which is the order of the members' addresses in `shown`: sorted in
  // place, without the buffer a stable sort takes.
  std::sort(by_need.begin(), by_need.end(),
            [](const Member* a, const Member* b) { return a->need != b->need ? a->need < b->need : a < b; });
  std::uint64_t left = room;
  for (std::size_t i = 0; i < by_need.size(); ++i) {
    const std::uint64_t equal_share = left / (by_need.size() - i);
    by_need[i]->share = std::min(by_need[i]->need, equal_share);
    left -= by_need[i]->share;
  }
  typename Out::Children fields = out.begin_list(path, total, offset, shown.size(), "fields");
  for (Member& member : shown) {
    const std::uint64_t child_budget = cut_by(member.share, member.wrapper);
    out.begin_child(fields);
    if constexpr (kMeasuring) {
      // A member whose whole value fits its budget is a complete node (as excerpt_with finds it).
      if (known != nullptr && member.whole <= child_budget) {
        out.add(fields, out.complete_sized(member.path_text, *member.value, deferred));
        member.shares = before_cut({member.whole, kUnbounded}, member.wrapper);
        continue;
      }
    }
    auto child = excerpt_with(out, *member.value, *member.path, 0, child_budget, depth + 1, deferred);
    if constexpr (kMeasuring) member.shares = before_cut(child.node.same, member.wrapper);
    out.add(fields, std::move(child.node));
  }
  const std::uint64_t count = shown.size();
  Shown<Out> page{out.object_page(path, total, offset, std::move(fields)), offset + count};
  if constexpr (kMeasuring) {
    if (out.finds_ranges()) page.node.same = before_cut(needs_cut ? BudgetRange{room, room} : same_rooms(by_need, floors, next_floor, room), head);
  }
  return page;
}

// Whether the value's compact text (with `deferred`'s rows) is at most `budget` bytes. A walk past the budget
// passes it, so with a memo the whole length it holds says so without walking down to where the budget falls.
template <class Out>
bool fits_whole(const Out& out, const nlohmann::json& value, std::uint64_t budget, const DeferredAt* deferred) {
  const std::uint64_t limit = out.memo() != nullptr ? std::numeric_limits<std::uint64_t>::max() : budget;
  return out.compact_upto(value, limit, deferred) <= budget;
}

template <class Out>
Shown<Out> excerpt_with(const Out& out, const nlohmann::json& value, const std::string& path, std::uint64_t offset,
                        std::uint64_t budget, std::uint64_t depth, const DeferredAt* deferred) {
  if constexpr (std::is_same_v<Out, MeasureNodes>) {
    if (out.finds_ranges()) return excerpt_with_range(out, value, path, offset, budget, depth, deferred);
  }
  if (offset == 0 && fits_whole(out, value, budget, deferred)) {
    return {out.complete(path, value, deferred), value_unit_count(value, deferred)};
  }
  if (depth >= kMaxDepth || budget < kMinOpenBudget) return {out.unopened(path, value_unit_count(value, deferred)), offset};
  if (value.is_string()) return string_page(out, value.get_ref<const std::string&>(), path, offset, budget);
  if (value.is_array()) return array_page(out, PageItems(value, deferred), path, offset, budget, depth);
  if (value.is_object()) return object_page(out, value, path, offset, budget, depth, deferred);
  return {out.complete(path, value, deferred), 1};
}

// excerpt_with, each node with the budgets that give it: shown whole from its whole length up, unopened below
// that where it is too deep or its budget too small to open, and a page where its own cut points say.
Shown<MeasureNodes> excerpt_with_range(const MeasureNodes& out, const nlohmann::json& value, const std::string& path,
                                       std::uint64_t offset, std::uint64_t budget, std::uint64_t depth,
                                       const DeferredAt* deferred) {
  const std::uint64_t whole = out.compact_upto(value, kUnbounded, deferred);
  if (offset == 0 && whole <= budget) {
    Shown<MeasureNodes> shown{out.complete(path, value, deferred), value_unit_count(value, deferred)};
    shown.node.same = {whole, kUnbounded};
    return shown;
  }
  const std::uint64_t below_whole = offset == 0 ? whole - 1 : kUnbounded;
  if (depth >= kMaxDepth || budget < kMinOpenBudget) {
    Shown<MeasureNodes> shown{out.unopened(path, value_unit_count(value, deferred)), offset};
    shown.node.same = {0, depth >= kMaxDepth ? below_whole : std::min(below_whole, kMinOpenBudget - 1)};
    return shown;
  }
  Shown<MeasureNodes> shown = value.is_string()  ? string_page(out, value.get_ref<const std::string&>(), path, offset, budget)
                              : value.is_array()  ? array_page(out, PageItems(value, deferred), path, offset, budget, depth)
                              : value.is_object() ? object_page(out, value, path, offset, budget, depth, deferred)
                                                  : Shown<MeasureNodes>{out.complete(path, value, deferred), 1};
  if (!value.is_string() && !value.is_array() && !value.is_object()) shown.node.same = {0, kUnbounded};
  shown.node.same.narrow({kMinOpenBudget, below_whole});
  return shown;
}

}  // namespace

std::uint64_t value_unit_count(const nlohmann::json& value, const DeferredAt* deferred) {
  if (deferred != nullptr && &value == deferred->at) return deferred->rows->size();
  if (value.is_string()) return count_chars(value.get_ref<const std::string&>());
  if (value.is_array() || value.is_object()) return value.size();
  return 1;
}

std::string pointer_child(const std::string& pointer, std::string_view token) {
  std::string child = pointer + "/";
  for (const char c : token) {
    if (c == '~') child += "~0";
    else if (c == '/') child += "~1";
    else child += c;
  }
  return child;
}

int field_priority_bucket(std::string_view name) {
  static constexpr std::string_view kFirst[] = {"coverage", "diagnostics", "error",   "errors",
                                                "status",   "summary",     "warning", "warnings"};
  return std::find(std::begin(kFirst), std::end(kFirst), name) != std::end(kFirst) ? 0 : 1;
}

nlohmann::json written_value(const nlohmann::json& value, const DeferredAt* deferred) {
  if (deferred == nullptr) return value;
  if (&value == deferred->at) return deferred_rows_json(*deferred->rows);
  if (value.is_object()) {
    nlohmann::json copy = nlohmann::json::object();
    for (auto it = value.begin(); it != value.end(); ++it) copy[it.key()] = written_value(it.value(), deferred);
    return copy;
  }
  if (value.is_array()) {
    nlohmann::json copy = nlohmann::json::array();
    for (const auto& item : value) copy.push_back(written_value(item, deferred));
    return copy;
  }
  return value;
}

Excerpt excerpt_value(const nlohmann::json& value, const std::string& path, std::uint64_t offset, std::uint64_t budget,
                      std::uint64_t depth, const DeferredAt* deferred, LengthMemo* memo, ExcerptNaming naming) {
  const BuildNodes out(memo, naming == ExcerptNaming::overview ? "location" : "path");
  Shown<BuildNodes> shown = excerpt_with(out, value, path, offset, budget, depth, deferred);
  return {std::move(shown.node), shown.next_offset};
}

ExcerptSize excerpt_size(const nlohmann::json& value, const std::string& path, std::uint64_t offset,
                         std::uint64_t budget, const DeferredAt* deferred, TextForm form, ExcerptNaming naming,
                         LengthMemo& memo, bool find_range) {
  const MeasureNodes out(form, naming == ExcerptNaming::overview ? "location" : "path", memo, find_range);
  Shown<MeasureNodes> shown = excerpt_with(out, value, path, offset, budget, 0, deferred);
  return {shown.node.length, shown.next_offset, std::move(shown.node.inner), shown.node.same};
}

ExcerptText excerpt_text(const nlohmann::json& value, const std::string& path, std::uint64_t offset,
                         std::uint64_t budget, const DeferredAt* deferred, LengthMemo* memo, ExcerptNaming naming,
                         TextForm form) {
  std::string text;
  const WriteNodes out(memo, naming == ExcerptNaming::overview ? "location" : "path", form, text);
  Shown<WriteNodes> shown = excerpt_with(out, value, path, offset, budget, 0, deferred);
  return {std::move(text), shown.next_offset, std::move(shown.node.inner)};
}

std::optional<OpenPage> largest_open_page(const nlohmann::json& node) {
  std::optional<OpenPage> best;
  const auto visit = [&](const auto& self, const nlohmann::json& at) -> void {
    for (const char* member : {"fields", "items"}) {
      const auto children = at.find(member);
      if (children == at.end() || !children->is_array()) continue;
      for (const auto& child : *children) {
        if (child.contains("unit")) {
          const std::uint64_t total = child["total"].get<std::uint64_t>();
          const std::uint64_t left = total - std::min(total, child["end"].get<std::uint64_t>());
          if (left > (best ? best->left : 0)) best = OpenPage{child["path"].get<std::string>(), child["end"].get<std::uint64_t>(), left};
        }
        self(self, child);
      }
    }
  };
  visit(visit, node);
  return best;
}

void relabel_overview_paths(nlohmann::json& node) {
  if (!node.is_object()) return;
  if (const auto path = node.find("path"); path != node.end()) {
    nlohmann::json location = std::move(*path);
    node.erase("path");
    node["location"] = std::move(location);
  }
  for (const char* member : {"fields", "items"}) {
    if (const auto children = node.find(member); children != node.end() && children->is_array()) {
      for (auto& child : *children) relabel_overview_paths(child);
    }
  }
}

}  // namespace ferrule::core
