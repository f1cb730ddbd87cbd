#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ferrule::compact {

// The compactors of one kind of payload item each: comment bodies, file patches and the inline comments of reviews.
// Each works in place on the payload object, leaves items it cannot handle as they are, and stores what it removes
// in the element store (when given), leaving the element's id in the item.

// Whether the comment's author is an owner, member or collaborator of the repository.
bool is_maintainer_comment(const nlohmann::json& comment);

// Shortens the payload's own "body" when it is a string longer than `limit` bytes: collapsed, then cut, with
// "_body_truncated" set when it was cut.
void truncate_body_field(nlohmann::json& payload, std::size_t limit, nlohmann::json* store);

// Shortens one comment's body to `limit` bytes (after collapsing); a comment already marked "_truncated" stays.
void truncate_comment(nlohmann::json& comment, std::size_t limit, nlohmann::json* store);
// `truncate_comment` on every comment of "comments" whose author is (is not) an owner, member or collaborator.
void truncate_maintainer_comments(nlohmann::json& payload, std::size_t limit, nlohmann::json* store);
void truncate_non_maintainer_comments(nlohmann::json& payload, std::size_t limit, nlohmann::json* store);

// The "patch_{n}" element of a file's patch: the file's own "patch_id" when it has one, none without a store.
std::optional<std::string> store_patch_element(const nlohmann::json& file, const std::string& patch,
                                               const std::string& filename, std::uint64_t additions,
                                               std::uint64_t deletions, std::uint64_t total_lines, nlohmann::json* store);
// Gives every remaining patch an element and a "patch_id"; the patch stays.
void assign_patch_ids(nlohmann::json& payload, nlohmann::json* store);
// Replaces patches of more than `max_lines` lines by their first `preview_lines` lines.
void collapse_large_patches(nlohmann::json& payload, std::uint64_t max_lines, std::uint64_t preview_lines,
                            nlohmann::json* store);
// Takes every patch out, leaving its id.
void remove_all_patches(nlohmann::json& payload, nlohmann::json* store);

// Replaces every review's inline comments by short entries: path, line, a preview of at most `max_lines` lines and
// `max_chars` characters, and the number of replies.
void compact_reviews(nlohmann::json& payload, std::size_t max_lines, std::size_t max_chars, nlohmann::json* store);

}  // namespace ferrule::compact
