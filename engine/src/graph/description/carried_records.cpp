/*
 * Writes the skills and recipes a graph carries as two XML sections of its description. Each
 * writer takes its list by value, sorts that copy by name so the output does not depend on input
 * order, and appends one line per skill or per recipe. Descriptions pass through
 * description_summary, which flattens line breaks, trims, and then picks the first sentence, the
 * whole text or a cut. Escaping comes after that, so a cut cannot split an XML entity.
 */
#include "graph/description/carried_records.hpp"

#include <algorithm>
#include <optional>
#include <tuple>

#include "graph/description/xml_text.hpp"
#include "text/unicode_text.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::description {
namespace {

constexpr std::size_t kSummaryBytes = 160;
constexpr std::string_view kEllipsis = "\u2026";

bool white_space_at(std::string_view text, std::size_t pos) {
  return text::is_unicode_white_space(text::utf8_char_at(text, pos).scalar);
}

// The text without the Unicode white space at its end; a stray continuation byte ends the walk.
std::string_view trimmed_end(std::string_view text) {
  // Walks back one character at a time: from the last byte it steps over continuation bytes to a
  // lead byte. For a no-break space (C2 A0) at the end, start moves back one byte and the decoded
  // length 2 equals end - start, so both bytes go.
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!white_space_at(text, start) || text::utf8_char_at(text, start).length != end - start) break;
    end = start;
  }
  return text.substr(0, end);
}

// The text without the Unicode white space at either end.
std::string_view trimmed(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && white_space_at(text, begin)) begin += text::utf8_char_at(text, begin).length;
  return trimmed_end(text.substr(begin));
}

// The byte after the first full stop that ends the text or is followed by white space, or none.
std::optional<std::size_t> sentence_end(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '.') continue;
    // The end test comes first so that nothing is read past the text. In "3.5 km." the first stop
    // is followed by a digit and is passed over; in "See e.g. this" the sentence ends after
    // "e.g.".
    if (i + 1 == text.size() || white_space_at(text, i + 1)) return i + 1;
  }
  return std::nullopt;
}

void write_skills(std::string& out, std::vector<CarriedSkill> skills, HintSyntax syntax) {
  if (skills.empty()) return;
  std::stable_sort(skills.begin(), skills.end(),
                   [](const CarriedSkill& a, const CarriedSkill& b) { return a.name < b.name; });
  const std::string_view read = syntax == HintSyntax::Python ? "get_skill('name')" : "tessel skill GRAPH name";
  out += "  <skills count=\"" + std::to_string(skills.size()) +
         "\" hint=\"Methodology this graph carries for working with itself. Read one with " + xml_escape(read) +
         ".\">\n";
  for (const CarriedSkill& skill : skills) {
    out += "    <skill name=\"" + xml_escape(skill.name) + "\" description=\"" +
           xml_escape(description_summary(skill.description)) + "\"/>\n";
  }
  out += "  </skills>\n";
}

void write_recipes(std::string& out, std::vector<CarriedRecipeQuery> queries, HintSyntax syntax) {
  if (queries.empty()) return;
  // The queries of one recipe must be adjacent to be counted as one recipe.
  std::stable_sort(queries.begin(), queries.end(), [](const CarriedRecipeQuery& a, const CarriedRecipeQuery& b) {
    // Name is the second sort key, so the recipe's line shows the description of its
    // alphabetically first query.
    return std::tie(a.recipe, a.name) < std::tie(b.recipe, b.name);
  });
  struct Group {
    const CarriedRecipeQuery* first;
    std::size_t queries;
  };
  std::vector<Group> groups;
  for (const CarriedRecipeQuery& query : queries) {
    if (!groups.empty() && groups.back().first->recipe == query.recipe) {
      ++groups.back().queries;
    } else {
      // The pointer stays valid because the vector is neither grown nor reordered after the sort.
      groups.push_back({&query, 1});
    }
  }
  const std::string_view read = syntax == HintSyntax::Python
                                    ? "get_recipe('recipe', 'name')"
                                    : "tessel query GRAPH \"MATCH (r:TesselRecipe) RETURN r.recipe, r.name, r.cypher\"";
  out += "  <recipes count=\"" + std::to_string(groups.size()) +
         "\" hint=\"Named read-only queries this graph carries for itself. Read one with " + xml_escape(read) +
         "; an MCP server serves them as run_recipe_query.\">\n";
  for (const Group& group : groups) {
    out += "    <recipe name=\"" + xml_escape(group.first->recipe) + "\" queries=\"" + std::to_string(group.queries) +
           "\" description=\"" + xml_escape(description_summary(group.first->description)) + "\"/>\n";
  }
  out += "  </recipes>\n";
}

}  // namespace

std::string description_summary(std::string_view text) {
  // The views below point into this local copy, which is why each return builds a new string.
  std::string flat(text);
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  std::replace(flat.begin(), flat.end(), '\r', ' ');
  const std::string_view whole = trimmed(flat);
  // The end position counts the full stop, so a sentence of exactly 160 bytes is kept whole and
  // one of 161 is not.
  if (const auto end = sentence_end(whole); end && *end <= kSummaryBytes) return std::string(whole.substr(0, *end));
  // Reached with success only by text without a sentence end; it is returned unmarked since
  // nothing was dropped.
  if (whole.size() <= kSummaryBytes) return std::string(whole);
  // Trimming again puts the mark right after the last visible character. The mark is added on top
  // of the limit, so the result can be longer than 160 bytes.
  std::string cut(trimmed_end(text::utf8_prefix_within(whole, kSummaryBytes)));
  cut += kEllipsis;
  return cut;
}

void write_skills_and_recipes(std::string& out, const CarriedRecords& records, HintSyntax syntax) {
  if (syntax == HintSyntax::Mcp) return;
  write_skills(out, records.skills, syntax);
  write_recipes(out, records.recipes, syntax);
}

}  // namespace tessel::graph::description
