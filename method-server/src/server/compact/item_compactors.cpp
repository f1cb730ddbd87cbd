/*
 * Shrinks the comment bodies, file patches and review comments of an issue or pull-request payload
 * in place, and moves the full text into an element store when one is given. The loops find the
 * array member they work on, skip what has the wrong type and rewrite the rest. An item whose text
 * was stored keeps the id of its element. The marks `_truncated` and `patch_id` let a later,
 * harsher pass over the same payload recognise such an item instead of storing it again. Without a
 * store the text is shortened all the same and no id is written.
 */
#include "server/compact/item_compactors.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "server/compact/collapse.hpp"
#include "server/compact/element_store.hpp"
#include "server/support/text_edges.hpp"

namespace ferrule::compact {
namespace {

// Treats a member that is missing or not a string like an empty one, so callers can copy fields
// from an unchecked payload without a type error.
std::string text_member(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts whole numbers from zero up; -3, 2.5, a text or a missing member count as 0. The sign is
// checked before the conversion, as -3 read as unsigned would become a huge count.
std::uint64_t count_member(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  const bool count = it != object.end() && it->is_number_integer() && (it->is_number_unsigned() || it->get<std::int64_t>() >= 0);
  return count ? it->get<std::uint64_t>() : 0;
}

// Gives null for a missing member, so the key still appears in the entry or element it is copied
// to.
nlohmann::json copy_member(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() ? *it : nlohmann::json();
}

// One flag splits the thread, so the two public passes can cut maintainers and others at different
// limits; a comment object belongs to exactly one of them.
void truncate_comments_where(nlohmann::json& payload, std::size_t limit, nlohmann::json* store, bool maintainers) {
  const auto comments = payload.find("comments");
  if (comments == payload.end() || !comments->is_array()) return;
  for (auto& comment : *comments) {
    if (comment.is_object() && is_maintainer_comment(comment) == maintainers) truncate_comment(comment, limit, store);
  }
}

// The non-empty string patch of a file object, or nothing.
const std::string* patch_of(const nlohmann::json& file) {
  // The pointer leads into the file object itself and holds until the patch is erased or replaced;
  // code that needs the text after that has to copy it first.
  if (!file.is_object()) return nullptr;
  const auto patch = file.find("patch");
  if (patch == file.end() || !patch->is_string() || patch->get_ref<const std::string&>().empty()) return nullptr;
  return &patch->get_ref<const std::string&>();
}

template <typename Visit>
void for_each_file(nlohmann::json& payload, Visit&& visit) {
  const auto files = payload.find("files");
  if (files == payload.end() || !files->is_array()) return;
  for (auto& file : *files) {
    if (file.is_object()) visit(file);
  }
}

std::optional<std::string> element_of_patch(nlohmann::json& file, const std::string& patch, std::uint64_t total_lines,
                                            nlohmann::json* store) {
  return store_patch_element(file, patch, text_member(file, "filename"), count_member(file, "additions"),
                             count_member(file, "deletions"), total_lines, store);
}

// The first `count` characters (Unicode scalar values) of a text.
std::string_view first_characters(std::string_view text, std::size_t count) {
  // Counts at bytes that start a character and passes over UTF-8 continuation bytes (10xxxxxx),
  // stopping where the character after the last wanted one starts. For "aéb" and a count of 2 it
  // stops at byte 3 (1 + 2), so no character is split.
  std::size_t at = 0;
  for (; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (count == 0) break;
    --count;
  }
  return text.substr(0, at);
}

}  // namespace

bool is_maintainer_comment(const nlohmann::json& comment) {
  // A comment without this field yields an empty text here and is therefore handled with the
  // non-maintainers.
  const std::string association = text_member(comment, "author_association");
  return association == "OWNER" || association == "MEMBER" || association == "COLLABORATOR";
}

void truncate_body_field(nlohmann::json& payload, std::size_t limit, nlohmann::json* store) {
  if (!payload.is_object()) return;
  const auto body = payload.find("body");
  if (body == payload.end() || !body->is_string()) return;
  const std::string& text = body->get_ref<const std::string&>();
  if (text.empty() || text.size() <= limit) return;
  // `text` refers to the string inside the payload, so the shortened text is finished before the
  // assignment below replaces it.
  Truncated shortened = truncate_text(text, limit, store);
  *body = std::move(shortened.text);
  if (shortened.cut) payload["_body_truncated"] = true;
}

void truncate_comment(nlohmann::json& comment, std::size_t limit, nlohmann::json* store) {
  if (!comment.is_object()) return;
  // A cut comment is left alone even at a smaller limit: cutting it again would store the
  // shortened body as a second element and overwrite the id of the full one.
  if (const auto marked = comment.find("_truncated"); marked != comment.end() && *marked == true) return;
  const auto body_member = comment.find("body");
  if (body_member == comment.end() || !body_member->is_string()) return;
  // Copied, because the comment's body is replaced before the element below takes the full text
  // and its line count.
  const std::string body = body_member->get<std::string>();
  if (body.empty() || body.size() <= limit) return;
  Truncated truncated = truncate_text(body, limit, store);
  comment["body"] = std::move(truncated.text);
  // A body that was not cut gets no mark and no element, so a later pass with a smaller limit can
  // still work on it.
  if (!truncated.cut) return;
  comment["_truncated"] = true;
  if (store == nullptr) return;
  const std::string id = "comment_" + std::to_string(allocate_element_number(*store));
  nlohmann::json element = nlohmann::json::object();
  element["type"] = "comment";
  element["author"] = text_member(comment, "author");
  element["total_lines"] = line_count(body);
  element["content"] = body;
  (*store)[id] = std::move(element);
  comment["_element_id"] = id;
}

void truncate_maintainer_comments(nlohmann::json& payload, std::size_t limit, nlohmann::json* store) {
  truncate_comments_where(payload, limit, store, true);
}

void truncate_non_maintainer_comments(nlohmann::json& payload, std::size_t limit, nlohmann::json* store) {
  truncate_comments_where(payload, limit, store, false);
}

std::optional<std::string> store_patch_element(const nlohmann::json& file, const std::string& patch,
                                               const std::string& filename, std::uint64_t additions,
                                               std::uint64_t deletions, std::uint64_t total_lines, nlohmann::json* store) {
  // A file that has an id keeps it, so `assign_patch_ids` followed by a collapse or a removal
  // stores the patch once, and the id still names that element.
  if (const auto id = file.find("patch_id"); id != file.end() && id->is_string()) return id->get<std::string>();
  if (store == nullptr) return std::nullopt;
  const std::string id = "patch_" + std::to_string(allocate_element_number(*store));
  nlohmann::json element = nlohmann::json::object();
  element["type"] = "patch";
  element["filename"] = filename;
  element["additions"] = additions;
  element["deletions"] = deletions;
  element["total_lines"] = total_lines;
  element["content"] = patch;
  (*store)[id] = std::move(element);
  return id;
}

void assign_patch_ids(nlohmann::json& payload, nlohmann::json* store) {
  for_each_file(payload, [&](nlohmann::json& file) {
    const std::string* patch = patch_of(file);
    if (file.contains("patch_id") || patch == nullptr) return;
    // Without a store there is no id, and the file must not get a `patch_id` that leads nowhere.
    if (auto id = element_of_patch(file, *patch, line_count(*patch), store)) file["patch_id"] = std::move(*id);
  });
}

void collapse_large_patches(nlohmann::json& payload, std::uint64_t max_lines, std::uint64_t preview_lines,
                            nlohmann::json* store) {
  for_each_file(payload, [&](nlohmann::json& file) {
    const std::string* found = patch_of(file);
    if (found == nullptr) return;
    // Copied, since `lines` holds views into this string and the one in the file goes with the
    // erase below.
    const std::string patch = *found;
    const std::uint64_t total = line_count(patch);
    if (total <= max_lines) return;
    auto id = element_of_patch(file, patch, total, store);
    const std::vector<std::string_view> lines = split_lines(patch);
    // Capped at the patch's length, which keeps the subtraction below from wrapping. A patch of
    // 500 lines with a preview of 20 ends in "... [480 more lines]".
    const std::uint64_t shown = std::min<std::uint64_t>(preview_lines, total);
    // From here on the file has no patch, so another collapse passes it by and the preview stays
    // until `remove_all_patches`.
    file.erase("patch");
    file["patch_preview"] = join_lines(lines, 0, shown) + "\n\n... [" + std::to_string(total - shown) + " more lines]";
    if (id) file["patch_id"] = std::move(*id);
  });
}

void remove_all_patches(nlohmann::json& payload, nlohmann::json* store) {
  for_each_file(payload, [&](nlohmann::json& file) {
    // The patch is stored before it is erased. A file collapsed earlier has no patch left; it
    // keeps its `patch_id` and loses the preview.
    if (const std::string* patch = patch_of(file)) {
      if (auto id = element_of_patch(file, *patch, line_count(*patch), store)) file["patch_id"] = std::move(*id);
    }
    file.erase("patch");
    file.erase("patch_preview");
  });
}

// To be run once per payload: the entries it writes have no `body`, so a second run would replace
// their previews by empty ones and their reply counts by 0.
void compact_reviews(nlohmann::json& payload, std::size_t max_lines, std::size_t max_chars, nlohmann::json* store) {
  const auto reviews = payload.find("reviews");
  if (reviews == payload.end() || !reviews->is_array()) return;
  for (auto& review : *reviews) {
    if (!review.is_object()) continue;
    const auto inline_comments = review.find("inline_comments");
    if (inline_comments == review.end() || !inline_comments->is_array()) continue;
    const std::string author = text_member(review, "author");
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& comment : *inline_comments) {
      // An item that is not an object is read as an empty one, so the list keeps its length and
      // order.
      const nlohmann::json& item = comment.is_object() ? comment : nlohmann::json::object();
      const std::string body = text_member(item, "body");
      const std::vector<std::string_view> lines = split_lines(body);
      // The line limit applies first, the character limit to what it leaves.
      const std::string head = join_lines(lines, 0, std::min(max_lines, lines.size()));
      std::string preview;
      if (head.size() > max_chars) {
        preview = std::string(first_characters(head, max_chars)) + "...";
      } else {
        preview = lines.size() > max_lines ? head + "..." : head;
      }
      const auto replies = item.find("replies");
      nlohmann::json entry = nlohmann::json::object();
      entry["path"] = text_member(item, "path");
      entry["line"] = copy_member(item, "line");
      entry["preview"] = std::move(preview);
      entry["replies"] = replies != item.end() && replies->is_array() ? replies->size() : 0;
      // The entry carries just the number of replies; their text and the full body go into the
      // element, so without a store the payload no longer holds them.
      if (store != nullptr) {
        const std::string id = "review_" + std::to_string(allocate_element_number(*store));
        nlohmann::json element = nlohmann::json::object();
        element["type"] = "review_comment";
        element["author"] = author;
        element["path"] = text_member(item, "path");
        element["line"] = copy_member(item, "line");
        element["total_lines"] = line_count(body);
        element["content"] = body;
        element["replies"] = copy_member(item, "replies");
        (*store)[id] = std::move(element);
        entry["_element_id"] = id;
      }
      entries.push_back(std::move(entry));
    }
    *inline_comments = std::move(entries);
  }
}

}  // namespace ferrule::compact
