/*
 * Renders the served skills as one tagged text block with a line for each skill.
 * render_skills_index passes each description through skill_summary, which flattens line breaks,
 * trims, and then settles on the first sentence, the whole text or a cut, tried in that order.
 * Nothing is kept between calls; the shared slot that holds the last text is a separate type in
 * the header.
 */
#include "skill_layer_index.hpp"

#include "server/manifest/frontmatter.hpp"

namespace tessel::mcp {
namespace {

constexpr std::size_t kSummaryBytes = 160;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Where the first sentence ends: after the first "." followed by white space or the end of the text.
std::optional<std::size_t> first_sentence_end(std::string_view text) {
  // A "." inside a word does not end the sentence: in "Reads v1.2 files. Then" the dot at 8 is
  // followed by "2", so the one at 16 decides and 17 is returned, dot included.
  for (std::size_t at = text.find('.'); at != std::string_view::npos; at = text.find('.', at + 1)) {
    if (at + 1 == text.size() || is_blank(text[at + 1])) return at + 1;
  }
  return std::nullopt;
}

// Never splits a UTF-8 sequence: backs up over continuation bytes.
std::size_t char_boundary_at_or_before(std::string_view text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

std::string skill_summary(std::string_view description) {
  // Works on a copy because a line break left in a description would split its skill over two
  // lines of the index.
  std::string flat(description);
  for (char& c : flat) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  const std::string_view text = trimmed(flat);
  if (const auto end = first_sentence_end(text); end && *end <= kSummaryBytes) return std::string(text.substr(0, *end));
  if (text.size() <= kSummaryBytes) return std::string(text);
  // The 160 bytes do not include the "…", which takes three more in UTF-8.
  std::string_view cut = text.substr(0, char_boundary_at_or_before(text, kSummaryBytes));
  while (!cut.empty() && is_blank(cut.back())) cut.remove_suffix(1);
  return std::string(cut) + "…";
}

std::optional<std::string> render_skills_index(const std::vector<ferrule::core::AdvertisedSkill>& served) {
  if (served.empty()) return std::nullopt;
  std::string block = "<skills count=\"" + std::to_string(served.size()) + "\" get-via=\"skill(name)\">\n";
  for (std::size_t i = 0; i < served.size(); ++i) {
    const auto& skill = served[i];
    if (i > 0) block += '\n';
    block += skill.name + " [" + std::string(ferrule::skills::delivery_text(skill.delivery)) + "] — " +
             skill_summary(skill.description);
  }
  block += "\n</skills>";
  return block;
}

}  // namespace tessel::mcp
