/*
 * Builds the JSON preview that stands in for a tool result too large for its byte budget, and the
 * options, schemas and calls by which a client asks for more. `fit_budget_preview` finds the
 * selected value, sets up the parts that no excerpt budget changes, and searches for the largest
 * excerpt budget whose answer still fits. Candidates are measured by adding up lengths; text is
 * written once, for the winner. Measuring and writing must therefore cover the same members with
 * the same budgets, or the answer's size would differ from the one that was checked.
 */
#include "server/core/budget_preview.hpp"
#include "json_release/shared_json_tree.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "server/args/revs_request.hpp"
#include "server/core/fit_search.hpp"
#include "server/core/json_length.hpp"
#include "server/core/send_ledger.hpp"
#include "server/core/value_excerpt.hpp"
#include "server/support/json_text_equal.hpp"

#include "json_release/json_tree_release.hpp"

namespace ferrule::core {
namespace {

// The call's arguments get a fixed overview budget, so the scope belongs to the part of the
// document that is measured once.
constexpr std::uint64_t kScopeBudget = 400;
// Reached at an excerpt budget of 8192, since the tail gets a sixteenth of it.
constexpr std::uint64_t kTailCharacters = 512;

nlohmann::json overview(const nlohmann::json& value, std::uint64_t budget, LengthMemo* memo = nullptr) {
  return excerpt_value(value, "", 0, budget, 0, nullptr, memo, ExcerptNaming::overview).node;
}

// The last `count` characters of the whole string, in their order.
std::string tail_characters(const std::string& text, std::uint64_t count) {
  // Walks back from the end and counts at bytes that start a character, so the cut cannot fall
  // inside one. For "aé" and a count of 1 it passes the continuation byte, counts the lead byte
  // and returns the two bytes of "é". A count beyond the length gives the whole string.
  std::size_t at = text.size();
  while (count > 0 && at > 0) {
    --at;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) --count;
  }
  return text.substr(at);
}

// The index an array reference token names, as JSON Pointer reads it: "0", or digits without a leading zero.
std::optional<std::uint64_t> array_index_token(std::string_view token) {
  // Nineteen digits stay below 2^64 (at most 9999999999999999999 against 18446744073709551615), so
  // the loop below cannot overflow; twenty could.
  if (token.empty() || token.size() > 19) return std::nullopt;
  // Refuses "01" while "0" itself passes, so a row has one spelling.
  if (token.size() > 1 && token[0] == '0') return std::nullopt;
  std::uint64_t index = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return index;
}

}  // namespace

// Returns an empty selection for a miss, be it a malformed pointer, a bad index or an absent
// member. The second member of the result holds the row's tree where one was made for this call;
// the value pointer leads into that tree, so the two must be kept together.
SelectedValue select_retained_value(const RetainedResult& entry, const std::string& path) {
  const nlohmann::json& payload = entry.payload();
  try {
    const nlohmann::json::json_pointer pointer(path);
    // Deferred rows are fetched one at a time, so a path into them is split here into the array's
    // name, the row's index and the rest.
    if (entry.deferred && entry.payload_is_structured && entry.deferred_at().at != nullptr) {
      const std::string rows_path = pointer_child("", entry.deferred->name);
      // The slash is checked so that, with rows at "/rows", the path "/rows2/0" is not taken for
      // one of them. The path "/rows" alone goes on to the ordinary lookup below.
      if (path.size() > rows_path.size() && path.starts_with(rows_path) && path[rows_path.size()] == '/') {
        // For "/rows/12/name" with rows at "/rows", `start` is 6 and `end` is 8: the token is "12"
        // and the rest "/name". With nothing after the index `find` gives npos, which the minimum
        // turns into the path's length.
        const std::size_t start = rows_path.size() + 1;
        const std::size_t end = std::min(path.find('/', start), path.size());
        const auto index = array_index_token(std::string_view(path).substr(start, end - start));
        // A bad or too large index ends the lookup here instead of trying the payload.
        if (!index || *index >= entry.deferred->rows->size()) return {};
        auto row = vantrel::json_release::share_json_tree(entry.deferred->rows->row(*index));
        if (end == path.size()) return {row.get(), row};
        const nlohmann::json::json_pointer inner(path.substr(end));
        if (!row->contains(inner)) return {};
        return {&row->at(inner), row};
      }
    }
    // This value lives in the entry's own payload, so there is no owner to hand out; the pointer
    // holds as long as the entry keeps that payload.
    if (payload.contains(pointer)) return {&payload.at(pointer), nullptr};
  } catch (const nlohmann::json::exception&) {
  }
  return {};
}

// Reads three forms: null for the defaults, an object with named members, and an array by
// position, mode first and limit second. The limit is checked after all members are read, so their
// order in an object does not matter.
std::expected<ResponseOptions, std::string> read_response_options(const nlohmann::json& value) {
  ResponseOptions options;
  const auto read_mode = [&](const nlohmann::json& written) -> std::optional<std::string> {
    // The variant may also come as an object whose one member is its name with a null value.
    const nlohmann::json& mode =
        written.is_object() && written.size() == 1 && written.begin().value().is_null() ? nlohmann::json(written.begin().key())
                                                                                          : written;
    if (!mode.is_string()) return "invalid type: expected `bounded` or `full`";
    if (mode == "full") {
      options.full = true;
    } else if (mode != "bounded") {
      return "unknown variant `" + mode.get<std::string>() + "`, expected `bounded` or `full`";
    }
    return std::nullopt;
  };
  const auto read_max = [&](const nlohmann::json& max) -> std::optional<std::string> {
    // An explicit null counts as no limit given, so it may also stand beside full mode.
    if (max.is_null()) return std::nullopt;
    const auto bytes = args::as_unsigned(max);
    if (!bytes) return "invalid type: " + max.dump() + ", expected u64";
    options.max_bytes = *bytes;
    return std::nullopt;
  };
  if (value.is_null()) return options;
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      std::optional<std::string> problem;
      if (key == "mode") problem = read_mode(member);
      else if (key == "max_bytes") problem = read_max(member);
      else problem = "unknown field `" + key + "`, expected `mode` or `max_bytes`";
      if (problem) return std::unexpected(*problem);
    }
  } else if (value.is_array()) {
    // An empty array is accepted and means the defaults; a third element is refused rather than
    // ignored.
    if (value.size() > 2) return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected at most 2 elements");
    if (value.size() >= 1) {
      if (auto problem = read_mode(value[0])) return std::unexpected(*problem);
    }
    if (value.size() == 2) {
      if (auto problem = read_max(value[1])) return std::unexpected(*problem);
    }
  } else {
    return std::unexpected(std::string("invalid type: expected struct ResponseOptions"));
  }
  if (options.max_bytes && *options.max_bytes < kMinimumMaxBytes) {
    return std::unexpected("max_bytes must be at least " + std::to_string(kMinimumMaxBytes));
  }
  // Naming "bounded" together with a limit is allowed; full mode is what contradicts one.
  if (options.max_bytes && options.full) return std::unexpected(std::string("full mode cannot also specify max_bytes"));
  return options;
}

// Leans towards true: a block that is not an object or has no `type` counts as non-text. A result
// without a content array, or with an empty one, gives false.
bool has_non_text_content(const nlohmann::json& result) {
  if (!result.is_object()) return false;
  const auto content = result.find("content");
  if (content == result.end() || !content->is_array()) return false;
  for (const auto& block : *content) {
    if (!block.is_object()) return true;
    const auto type = block.find("type");
    if (type == block.end() || !support::json_text_equal(*type, "text")) return true;
  }
  return false;
}

// Picks the value in the order that the preview's `selection` text states: structured content, the
// JSON parsed from a single text block, that text as a string, the content itself. Clients build
// their paths on that text, so the two must change together.
nlohmann::json retained_payload(const nlohmann::json& result) {
  if (const auto structured = result.find("structuredContent"); structured != result.end() && !structured->is_null()) {
    return *structured;
  }
  const auto content = result.find("content");
  if (content == result.end()) return nullptr;
  if (content->is_array() && content->size() == 1) {
    const auto text = (*content)[0].find("text");
    if (text != (*content)[0].end() && text->is_string()) {
      // Parsed without exceptions, so text that is not JSON comes back discarded and is kept as a
      // string: "42" becomes the number 42, "42 rows" stays text.
      nlohmann::json parsed = nlohmann::json::parse(text->get_ref<const std::string&>(), nullptr, false);
      return parsed.is_discarded() ? *text : parsed;
    }
  }
  return *content;
}

nlohmann::json text_tool_result(std::string text, bool is_error) {
  // Built member by member: values copied into nested initializer lists and destroyed while a refused
  // allocation unwinds would allocate in their destructors, which ends the process.
  nlohmann::json result = nlohmann::json::object();
  const vantrel::json_release::JsonTreeUnwindRelease release_result(result);
  // The first access makes `content` a null, which `emplace_back` turns into an array.
  nlohmann::json& block = result["content"].emplace_back(nlohmann::json::object());
  block["text"] = std::move(text);
  block["type"] = "text";
  result["isError"] = is_error;
  return result;
}

nlohmann::json attach_budget_status(nlohmann::json result, std::uint64_t budget, std::string_view reason) {
  // Measured before the status and the note go in, so the number is that of the result as it was
  // passed in.
  const std::uint64_t original_bytes = json_serialized_len(result);
  if (!result.contains("_meta") || !result["_meta"].is_object()) result["_meta"] = nlohmann::json::object();
  nlohmann::json status = nlohmann::json::object();
  status["budget_exceeded"] = true;
  // The result is carried whole, unlike a preview, whose body says false under this name.
  status["complete"] = true;
  status["max_bytes"] = budget;
  status["original_bytes"] = original_bytes;
  status["reason"] = reason;
  nlohmann::json& slot = result["_meta"]["ferrule/response_budget"];  // made before the tree moves in
  slot = std::move(status);
  if (const auto content = result.find("content"); content != result.end() && content->is_array()) {
    nlohmann::json note = nlohmann::json::object();
    note["type"] = "text";
    note["text"] = "Response budget exceeded: " + std::string(reason);
    // Goes in front of the blocks already there, which move up by one index. A result whose
    // content is not an array gets the status alone.
    content->insert(content->begin(), std::move(note));
  }
  return result;
}

// Gives a ready-made call that a client can send back as it stands. For one tool, result and mode
// its length varies just with the path and the offset, which the measurement of the page relies
// on.
nlohmann::json expansion_call(const std::string& inspect_tool, const std::string& result_id, const std::string& path,
                              std::uint64_t offset, std::string_view mode) {
  nlohmann::json arguments = nlohmann::json::object();
  arguments["result_id"] = result_id;
  arguments["path"] = path;
  arguments["offset"] = offset;
  arguments["_response"] = nlohmann::json::object();
  arguments["_response"]["mode"] = mode;
  nlohmann::json call = nlohmann::json::object();
  call["name"] = inspect_tool;
  call["arguments"] = std::move(arguments);
  return call;
}

namespace {

// A member of a document whose value is already written: its name (which needs no escape) and its text.
struct WrittenMember {
  // A view, so the name must outlive the member; the string literals used here do.
  std::string_view name;
  std::string text;
};

// The answer a preview goes out as: one text block, and the marker the tool's output schema admits.
nlohmann::json preview_answer(std::string text, bool is_error) {
  nlohmann::json answer = text_tool_result(std::move(text), is_error);
  // `add_preview_property` puts this same marker into a tool's output schema as the second
  // alternative; changed here alone, previews would no longer match that schema.
  answer["structuredContent"] = nlohmann::json::object({{"ferrule_preview", true}});
  return answer;
}

// The bytes of a preview's answer around its text block's literal (whose measure holds the quotes): the same
// for every preview of each kind, so measured once.
std::uint64_t answer_around(bool is_error) {
  // The 2 taken off are the quotes of the empty text, which the measure of the document counts
  // itself. There are two values because `true` is a byte shorter than `false`.
  static const std::uint64_t kAround[2] = {json_serialized_len(preview_answer("", false)) - 2,
                                           json_serialized_len(preview_answer("", true)) - 2};
  return kAround[is_error ? 1 : 0];
}

// The text of `object` in `form` with members already written as text in that form added, each where a JSON
// object keeps it (by name; no name is among the object's own).
void append_object_with(std::string& out, const nlohmann::json& object, std::vector<WrittenMember> written,
                        TextForm form) {
  // Sorting lets the loop below merge two ordered lists, as the object's map is sorted by name
  // too. An object with a and c and a written b comes out as a, b, c, just as if b had been
  // inserted before serializing.
  std::sort(written.begin(), written.end(), [](const WrittenMember& a, const WrittenMember& b) { return a.name < b.name; });
  // In the embedded form the text already stands inside a JSON string literal, so its quotes need
  // a backslash.
  const std::string_view quote = form == TextForm::embedded ? "\\\"" : "\"";
  auto next = written.begin();
  bool first = true;
  const auto separate = [&] {
    out += first ? '{' : ',';
    first = false;
  };
  const auto add_written = [&] {
    separate();
    out += quote;
    out += next->name;
    out += quote;
    out += ':';
    out += next->text;
    ++next;
  };
  for (const auto& [name, member] : object.get_ref<const nlohmann::json::object_t&>()) {
    while (next != written.end() && next->name < name) add_written();
    separate();
    append_json_string_text(out, name, form);
    out += ':';
    append_json_text(out, member, form);
  }
  while (next != written.end()) add_written();
  // The opening brace comes with the first member, so an object without members has none yet.
  if (first) out += '{';
  out += '}';
}

// The bytes a member adds to an object that already has one, in the text a text block carries.
std::uint64_t added_member_length(std::string_view key, std::uint64_t value_length) {
  // Counts the quoted key, the colon, the value and a comma. The key `preview` takes 11 bytes with
  // its escaped quotes, so that member costs 13 bytes more than its value.
  return json_form_string_len(key, TextForm::embedded) + 1 + value_length + 1;
}

}  // namespace

// Settles what stays the same for all excerpt budgets, so that `measure` has just the varying
// parts to add. The order counts: the content cap needs the content and the rows, the fixed body
// needs the scope, and the measurement at the end needs the fixed body.
PreviewCandidates::PreviewCandidates(const RetainedResult& entry, const nlohmann::json& selected, const DeferredAt& rows,
                                     const std::string& path, std::uint64_t offset, std::uint64_t budget,
                                     const std::string& inspect_tool, LengthMemo known)
    : entry_(entry),
      selected_(selected),
      rows_(rows),
      path_(path),
      offset_(offset),
      budget_(budget),
      inspect_tool_(inspect_tool),
      units_(value_unit_count(selected, &rows)),
      scope_(overview(entry.arguments, kScopeBudget)),
      memo_(std::move(known)) {
  const nlohmann::json& result = entry.result;
  // Anything but the boolean true, a string "true" included, counts as no error.
  is_error_ = result.is_object() && result.contains("isError") && result["isError"] == true;
  // The overviews describe the whole result; a later page of it would only repeat them.
  if (path.empty() && offset == 0 && result.is_object()) {
    // A result previewed from its structured content would otherwise not show its content blocks;
    // an absent `content` is overviewed as null.
    if (result.contains("structuredContent")) {
      const auto content = result.find("content");
      content_ = content == result.end() ? &null_ : &*content;
    }
    if (const auto meta = result.find("_meta"); meta != result.end() && meta->is_object()) {
      // Copied member by member without the guidance, which is most of the metadata and is read in place.
      metadata_rest_ = nlohmann::json::object();
      // The source map is sorted, so each copied member belongs at the end, and the hint spares
      // the search for its place.
      auto& rest = metadata_rest_.get_ref<nlohmann::json::object_t&>();
      for (const auto& [name, member] : meta->get_ref<const nlohmann::json::object_t&>()) {
        // Points into the retained result, which must not change while candidates are measured and
        // written.
        if (name == "ferrule/preview") guidance_ = &member;
        else rest.emplace_hint(rest.end(), name, member);
      }
      has_metadata_rest_ = !metadata_rest_.empty();
    }
  }
  // Where the rows report the length of a text head, the content overview is held to the budget
  // that shows this head, which leaves more room for the excerpt. An eighth of the budget is the
  // ceiling because no candidate gives the content more.
  if (content_ != nullptr && rows_.rows != nullptr) {
    if (const auto head = rows_.rows->repeated_text_head()) content_cap_ = head_budget(*head, budget_ / 8);
  }
  build_fixed_body();
  // Measured in the document they stand in, then taken back out of it.
  nlohmann::json document = nlohmann::json::object();
  // `next` is measured inside the body but kept apart from it, because the page call is added
  // within `next` and not beside it.
  nlohmann::json& body = document["response_budget"] = std::move(fixed_rest_);
  body["next"] = std::move(fixed_next_);
  around_ = answer_around(is_error_);
  // A template with the shortest path and offset; `measure` adds what the real ones take beyond
  // it.
  page_call_length_ = json_form_len(expansion_call(inspect_tool_, entry_.result_id, "", 0, "bounded"), TextForm::embedded);
  fixed_length_ = json_text_literal_len_upto(document, std::numeric_limits<std::uint64_t>::max());
  // Taken out before the body is moved back, which would otherwise carry `next` along and make the
  // writer emit it twice.
  fixed_next_ = std::move(body["next"]);
  body.erase("next");
  fixed_rest_ = std::move(body);
}

// Gives the bytes of the answer that `write` would produce for this excerpt budget, without
// building its text. The frame and the fixed part come from the constructor; a member whose
// condition fails adds nothing.
std::uint64_t PreviewCandidates::measure(std::uint64_t excerpt_budget) const {
  const ExcerptSize excerpt =
      excerpt_size(selected_, path_, offset_, excerpt_budget, &rows_, TextForm::embedded, ExcerptNaming::preview, memo_);
  std::uint64_t length = around_ + fixed_length_ + added_member_length("preview", excerpt.length);
  // The page call goes into `next`, which has members already, so its comma counts too. For the
  // path "/rows" and the offset 100 the call is 5 + 2 = 7 bytes longer than the template.
  if (const auto target = page_target(excerpt.next_offset, excerpt.open_page)) {
    // The call differs from the one measured at the start only in its path and offset.
    length += added_member_length("page", page_call_length_ + json_form_string_len(target->path, TextForm::embedded) -
                                              json_form_string_len("", TextForm::embedded) +
                                              json_unsigned_len(target->offset) - json_unsigned_len(0));
  }
  // The preview of a string starts at the offset, so its end is shown separately.
  if (selected_.is_string()) {
    length += added_member_length("tail_excerpt", json_form_string_len(tail(excerpt_budget), TextForm::embedded));
  }
  if (content_ != nullptr) {
    length += added_member_length("content_overview", overview_length(*content_, content_budget(excerpt_budget), content_kept_));
  }
  if (has_metadata_rest_) {
    length += added_member_length("metadata_overview", overview_length(metadata_rest_, excerpt_budget / 8, metadata_kept_));
  }
  if (guidance_ != nullptr) {
    length += added_member_length("domain_guidance", overview_length(*guidance_, excerpt_budget / 4, guidance_kept_));
  }
  return length;
}

// Different budgets can give the same overview, so the last length is kept with the budgets it
// holds for, and the value is walked again when a probe falls outside them. Each overview needs a
// slot of its own, since what is kept for one value says nothing about another.
std::uint64_t PreviewCandidates::overview_length(const nlohmann::json& value, std::uint64_t overview_budget,
                                                 std::optional<KeptOverview>& kept) const {
  if (!kept || !kept->same.holds(overview_budget)) {
    const ExcerptSize size =
        excerpt_size(value, "", 0, overview_budget, nullptr, TextForm::embedded, ExcerptNaming::overview, memo_, true);
    kept = KeptOverview{size.same, size.length};
  }
  return kept->length;
}

// Estimates how many bytes the answer grows when the excerpt budget rises by `step`: the excerpt
// takes the step itself, content and metadata an eighth each, guidance a quarter. With all of them
// a step of 32 gives 32 * 12 / 8 = 48. A capped content overview is left out, as its budget stops
// growing.
std::uint64_t PreviewCandidates::growth_per(std::uint64_t step) const {
  std::uint64_t eighths = 8;
  if (content_ != nullptr && !content_cap_) eighths += 1;
  if (has_metadata_rest_) eighths += 1;
  if (guidance_ != nullptr) eighths += 2;
  return step * eighths / 8;
}

// With `written_text` the document goes there, already escaped for a string literal, and the
// answer comes back with an empty text block for the caller to fill. Without it the block holds
// the document itself, which is escaped when the answer is serialized.
nlohmann::json PreviewCandidates::write(std::uint64_t excerpt_budget, std::optional<std::string>* written_text,
                                       std::optional<std::uint64_t> measured) const {
  // The walks of the answered candidate step over the lengths its measurement learnt. The excerpts are written
  // as text straight away and put among the body's other members where a JSON object would keep them; for a
  // transport that takes it, as the text block's literal holds the document, so it is escaped only once.
  const TextForm form = written_text != nullptr ? TextForm::embedded : TextForm::compact;
  ExcerptText excerpt =
      excerpt_text(selected_, path_, offset_, excerpt_budget, &rows_, &memo_, ExcerptNaming::preview, form);
  std::string next;
  if (auto page = next_page(excerpt.next_offset, excerpt.open_page)) {
    std::string page_text;
    append_json_text(page_text, *page, form);
    append_object_with(next, fixed_next_, {{"page", std::move(page_text)}}, form);
  } else {
    append_json_text(next, fixed_next_, form);
  }
  std::vector<WrittenMember> written;
  // Six is the most this can add: preview, next, tail and three overviews.
  written.reserve(6);
  written.push_back({"preview", std::move(excerpt.text)});
  written.push_back({"next", std::move(next)});
  if (selected_.is_string()) {
    std::string tail_text;
    append_json_string_text(tail_text, tail(excerpt_budget), form);
    written.push_back({"tail_excerpt", std::move(tail_text)});
  }
  const auto overview_text = [&](const nlohmann::json& value, std::uint64_t overview_budget) {
    return excerpt_text(value, "", 0, overview_budget, nullptr, &memo_, ExcerptNaming::overview, form).text;
  };
  if (content_ != nullptr) {
    written.push_back({"content_overview", overview_text(*content_, content_budget(excerpt_budget))});
  }
  if (has_metadata_rest_) written.push_back({"metadata_overview", overview_text(metadata_rest_, excerpt_budget / 8)});
  if (guidance_ != nullptr) written.push_back({"domain_guidance", overview_text(*guidance_, excerpt_budget / 4)});
  std::string document;
  // The measured answer holds the document's embedded text and the literal's two quotes inside `around_`
  // bytes; the compact text is never longer.
  if (measured && *measured >= around_ + 2) document.reserve(*measured - around_ - 2);
  document += form == TextForm::embedded ? "{\\\"response_budget\\\":" : "{\"response_budget\":";
  append_object_with(document, fixed_rest_, std::move(written), form);
  document += '}';
  if (written_text == nullptr) return preview_answer(std::move(document), is_error_);
  *written_text = std::move(document);
  return preview_answer("", is_error_);
}

// Holds the members that do not depend on the excerpt budget. Names that `write` adds, such as
// `preview`, `next` or `tail_excerpt`, must stay out of it: the merge does not look for duplicates
// and would write them twice.
void PreviewCandidates::build_fixed_body() {
  fixed_next_ = nlohmann::json::object();
  fixed_next_["full_result"] = expansion_call(inspect_tool_, entry_.result_id, "", 0, "full");
  // Asks for the selected value from its start, whatever the offset of this page, while the call
  // above, with its empty path, asks for the whole result.
  fixed_next_["selected_value"] = expansion_call(inspect_tool_, entry_.result_id, path_, 0, "full");
  fixed_next_["inspect"] = "Use a preview path with the expansion tool to inspect an omitted value.";
  nlohmann::json& body = fixed_rest_;
  body = nlohmann::json::object();
  body["complete"] = false;
  body["coverage"] =
      "Presentation preview only. Query limits and tool-level omissions still apply; semantic coverage and "
      "database-wide totals are unknown.";
  body["max_bytes"] = budget_;
  body["original_bytes"] = entry_.result_bytes;
  body["result_id"] = entry_.result_id;
  body["retention"] = "Same session, up to 10 minutes; may be evicted at 32 entries / 32 MiB. Expansion never reruns the tool.";
  body["scope"] = scope_;
  body["selection"] =
      "Arrays in original order; object fields prioritize status, summary, warnings, errors, diagnostics and coverage, "
      "then lexical order; paths are JSON Pointers into structuredContent, parsed single-text JSON, single text, or "
      "content blocks (in that order).";
  body["tool"] = entry_.tool;
}

std::optional<PreviewCandidates::PageTarget> PreviewCandidates::page_target(std::uint64_t next_offset,
                                                                            const std::optional<OpenPage>& inner) const {
  // The selected value's own next page comes first: with 100 units, an offset of 0 and 40 shown,
  // it is the same path at 40. Both comparisons are strict, because a page without progress would
  // point to itself and one that reached the end has nothing left.
  if (offset_ < next_offset && next_offset < units_) return PageTarget{path_, next_offset};
  // Otherwise the page continues a value inside the selection, where the excerpt left one open.
  if (inner) return PageTarget{inner->path, inner->end};
  return std::nullopt;
}

// Takes its target from `page_target`, as `measure` does, so the call that is written has the
// length that was counted.
std::optional<nlohmann::json> PreviewCandidates::next_page(std::uint64_t next_offset,
                                                           const std::optional<OpenPage>& inner) const {
  const auto target = page_target(next_offset, inner);
  if (!target) return std::nullopt;
  return expansion_call(inspect_tool_, entry_.result_id, target->path, target->offset, "bounded");
}

// The cap can lower the content's eighth but not raise it: an excerpt budget of 4096 gives 512,
// which a cap of 300 reduces to 300.
std::uint64_t PreviewCandidates::content_budget(std::uint64_t excerpt_budget) const {
  return content_cap_ ? std::min(excerpt_budget / 8, *content_cap_) : excerpt_budget / 8;
}

// Finds the smallest overview budget that shows the first `characters` characters of the content's
// first text. The halving relies on a larger budget showing no less. Where no smaller budget
// suffices, the ceiling is returned without being tested.
std::uint64_t PreviewCandidates::head_budget(std::uint64_t characters, std::uint64_t ceiling) const {
  // The text's page in an overview of the content: its first block's text.
  const auto shows_head = [&](std::uint64_t budget) {
    const nlohmann::json node = overview(*content_, budget);
    const auto items = node.find("items");
    if (items == node.end() || !items->is_array() || items->empty()) return false;
    const auto fields = (*items)[0].find("fields");
    if (fields == (*items)[0].end() || !fields->is_array()) return false;
    for (const auto& field : *fields) {
      if (field.value("location", "") != "/0/text") continue;
      // A text shown completely is enough even when it is shorter than `characters`.
      return field.value("complete", false) || field.value("end", std::uint64_t{0}) >= characters;
    }
    return false;
  };
  std::uint64_t lo = 0;
  std::uint64_t hi = ceiling;
  // With a ceiling of 8 and a need of 3 it tries 4 (enough), 2 (too little) and 3 (enough), and
  // returns 3. `hi` is at each point a budget that was enough, or still the ceiling.
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (shows_head(mid)) hi = mid;
    else lo = mid + 1;
  }
  return hi;
}

// For string selections alone, as `get_ref` throws on other types; both callers check first. An
// excerpt budget of 4096 gives 256 characters.
std::string PreviewCandidates::tail(std::uint64_t excerpt_budget) const {
  return tail_characters(selected_.get_ref<const std::string&>(),
                         std::min<std::uint64_t>(excerpt_budget / 16, kTailCharacters));
}

nlohmann::json fit_budget_preview(const RetainedResult& entry, const std::string& path, std::uint64_t offset,
                                  std::uint64_t budget, const std::string& inspect_tool,
                                  std::optional<std::string>* written_text, LengthMemo known) {
  // The caller checked the pointer; a miss here is a broken invariant.
  const SelectedValue selection = select_retained_value(entry, path);
  if (selection.value == nullptr) {
    return text_tool_result("internal error: validated pointer", true);
  }
  // `selection` may own the row this refers to, so it has to live until the answer is written.
  const nlohmann::json& selected = *selection.value;
  const DeferredAt rows = entry.deferred_at();
  // Small selections are searched over a small range: no excerpt needs more than 16 bytes per byte of its value.
  // Past `limit` any length gives the same range, so the whole length an earlier walk with the rows learnt
  // stands for the walk that stops there.
  const std::uint64_t limit = budget / 16 + 1;
  // Looked up before `known` is moved into the search below; after that its contents can no longer
  // be relied on.
  const auto measured = known.compact_with_rows.find(&selected);
  // With a budget of 16384 the limit is 1025 bytes: 1025 * 16 = 16400 is already past the budget,
  // so the exact length no longer matters.
  const std::uint64_t selected_bytes =
      measured != known.compact_with_rows.end() ? measured->second : json_serialized_len_upto(selected, limit, rows);
  const PreviewCandidates search(entry, selected, rows, path, offset, budget, inspect_tool, std::move(known));
  // The smallest candidate, with its excerpts at budget 0. If even this is too large no preview
  // can fit, and the whole result goes out with a status that says so, although it exceeds the
  // budget.
  const std::uint64_t fit_size = search.measure(0);
  if (fit_size > budget) {
    return attach_budget_status(entry.whole(), budget,
                                "Expansion metadata cannot fit the budget; original result returned intact.");
  }
  // Saturates instead of wrapping, since a wrapped product could give a huge value a tiny search
  // range.
  const std::uint64_t scaled = selected_bytes > UINT64_MAX / 16 ? UINT64_MAX : selected_bytes * 16;
  // The excerpt budget is searched in steps of 32 bytes: a finer step would measure more candidates to show a
  // few bytes more.
  constexpr std::uint64_t kStep = 32;
  // With a budget of 16384, a selection of 200 bytes gives 3200, raised to 4096 and so 128 steps;
  // one of 5000 bytes gives more than the budget, is capped there and has 512 steps.
  const std::uint64_t top = std::min(std::max<std::uint64_t>(4096, scaled), budget) / kStep;
  // The last fitting candidate the search measures is the one it answers.
  std::uint64_t answer_size = fit_size;
  // Step 0 is known to fit, so its size is handed in rather than measured again. `answer_size`
  // starts with that size and is therefore right as well when no larger step fits.
  const std::uint64_t step = largest_fitting_step(top, budget, fit_size, search.growth_per(kStep), [&](std::uint64_t probe) {
    const std::uint64_t size = search.measure(probe * kStep);
    if (size <= budget) answer_size = size;
    return size;
  });
  return search.write(step * kStep, written_text, answer_size);
}

// Describes the object form that `read_response_options` accepts; member names, modes and the
// minimum have to agree with it. The null and array forms are read too but not described here.
nlohmann::json response_options_schema() {
  nlohmann::json max_bytes = nlohmann::json::object();
  max_bytes["minimum"] = kMinimumMaxBytes;
  max_bytes["type"] = "integer";
  nlohmann::json mode = nlohmann::json::object();
  mode["default"] = "bounded";
  // A braced list of plain strings becomes a JSON array, while a list of name and value pairs, as
  // for `properties` below, becomes an object.
  mode["enum"] = {"bounded", "full"};
  mode["type"] = "string";
  nlohmann::json schema = nlohmann::json::object();
  schema["additionalProperties"] = false;
  schema["description"] =
      "Default 16384 serialized result bytes. Use mode=full for complete inline output, or max_bytes for a larger "
      "one-call budget. Tool/query limits still apply.";
  schema["properties"] = {{"max_bytes", std::move(max_bytes)}, {"mode", std::move(mode)}};
  schema["type"] = "object";
  return schema;
}

// Describes the arguments that `expansion_call` fills in. Further properties are ruled out by the
// schema, so a new argument there needs an entry here.
nlohmann::json inspect_tool_definition(const std::string& name) {
  nlohmann::json offset = nlohmann::json::object();
  offset["default"] = 0;
  offset["description"] = "Paging position within the selected value: items of an array, fields of an object, "
                          "Unicode characters of a string. A preview's next.page carries the next one.";
  offset["minimum"] = 0;
  offset["type"] = "integer";
  nlohmann::json path = nlohmann::json::object();
  path["default"] = "";
  path["description"] = "JSON Pointer into the retained payload (a preview's paths); empty for the whole payload.";
  path["type"] = "string";
  nlohmann::json result_id = nlohmann::json::object();
  result_id["description"] = "The result_id of a preview from this session.";
  result_id["type"] = "string";
  nlohmann::json schema = nlohmann::json::object();
  schema["additionalProperties"] = false;
  schema["properties"] = {{"_response", response_options_schema()},
                          {"offset", std::move(offset)},
                          {"path", std::move(path)},
                          {"result_id", std::move(result_id)}};
  // The other members can be left out: an id alone selects the whole payload from its start.
  schema["required"] = {"result_id"};
  schema["type"] = "object";
  nlohmann::json annotations = nlohmann::json::object();
  annotations["idempotentHint"] = true;
  annotations["readOnlyHint"] = true;
  return {{"name", name},
          {"description",
           "Inspect retained output without rerunning a tool. Use result_id from a preview; path is a JSON Pointer into "
           "its payload; offset selects items/fields/Unicode characters. _response.mode=full returns the original "
           "inline result (empty path) or a complete selected value. Results are session-scoped and expire/evict as "
           "disclosed in the preview."},
          {"inputSchema", std::move(schema)},
          {"annotations", std::move(annotations)}};
}

// Appends underscores until the tool has no property of that name, so a tool with its own
// `_response` gets `_response_`. It has to be asked with the tool's own schema; once the property
// has been added, it would answer with a further name.
std::string response_options_key(const nlohmann::json& input_schema) {
  std::string key = "_response";
  const auto properties = input_schema.find("properties");
  if (properties == input_schema.end() || !properties->is_object()) return key;
  while (properties->contains(key)) key += '_';
  return key;
}

nlohmann::json add_preview_property(nlohmann::json definition) {
  // A missing input schema is created here as null and becomes an object when its properties are
  // set.
  nlohmann::json& schema = definition["inputSchema"];
  // Found before the property goes in and used again in the description, so the text names the key
  // that the schema has.
  const std::string key = response_options_key(schema);
  if (!schema.contains("properties") || !schema["properties"].is_object()) schema["properties"] = nlohmann::json::object();
  schema["properties"][key] = response_options_schema();
  std::string description = definition.contains("description") && definition["description"].is_string()
                                ? definition["description"].get<std::string>()
                                : std::string();
  description += "\nResponses default to 16384 serialized bytes, except results carrying image, audio or resource "
                 "content, which are returned whole. Set " +
                 key + ".mode=full for complete inline output or " + key +
                 ".max_bytes for a larger per-call budget. Previews include calls to expand retained evidence without "
                 "rerunning this tool.";
  definition["description"] = std::move(description);
  // A preview carries the marker of `preview_answer` in place of the tool's own structured data,
  // so an output schema has to admit either. A tool without one needs no change.
  if (const auto output = definition.find("outputSchema"); output != definition.end() && output->is_object()) {
    nlohmann::json rest = std::move(*output);
    nlohmann::json lifted = nlohmann::json::object();
    // References such as "#/$defs/Row" are resolved from the root of the schema, so the
    // definitions must stay there; moved into `anyOf` with the rest, they would no longer be
    // found.
    for (const char* member : {"$defs", "$schema"}) {
      if (rest.contains(member)) {
        lifted[member] = std::move(rest[member]);
        // The move leaves a null behind, which must not stay in the nested schema.
        rest.erase(member);
      }
    }
    nlohmann::json marker = nlohmann::json::object();
    marker["properties"] = {{"ferrule_preview", {{"const", true}}}};
    marker["required"] = {"ferrule_preview"};
    marker["type"] = "object";
    lifted["type"] = "object";
    // Either match is enough: the tool's own schema for a full result, the marker for a preview.
    lifted["anyOf"] = {std::move(rest), std::move(marker)};
    *output = std::move(lifted);
  }
  return definition;
}

}  // namespace ferrule::core
