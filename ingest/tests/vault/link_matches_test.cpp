/*
 * Holds find_link_matches to the regular expressions whose matches it has to reproduce. Each text
 * is read by reference_matches, which runs the RE2 patterns one after the other and merges their
 * results, and by walked_matches, which calls the function under test; expect_same_matches then
 * compares the two lists in full. The texts come from a table of small cases, from short pieces
 * repeated thousands of times, and from a seeded random draw. Both readings use the same
 * shared_patterns(), so it is the match counts written in the table that pin the patterns
 * themselves.
 */
#include "vault/link_matches.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "vault/vault_test_support.hpp"

namespace vantrel::ingest::vault {
namespace {

using test_support::shared_patterns;

// The reading of record: each pattern's matches, every one the leftmost after the end of the one before, both
// kinds put in order of start with markdown links first at a tie.
void pattern_matches(const RE2& pattern, std::string_view text, bool wiki, std::vector<LinkMatch>& out) {
  // Match gets the whole text and a start position, not a shortened copy, so captures point into
  // the original buffer and subtracting text.data() gives offsets in the full text.
  const re2::StringPiece whole(text.data(), text.size());
  std::array<re2::StringPiece, 4> captures;
  // Slot 0 holds the whole match and the groups follow it, hence the + 1. The cap of 4 keeps Match
  // from writing past the end of captures.
  const int count = std::min(pattern.NumberOfCapturingGroups() + 1, 4);
  std::size_t at = 0;
  while (at <= text.size() && pattern.Match(whole, at, text.size(), RE2::UNANCHORED, captures.data(), count)) {
    LinkMatch match;
    match.wiki = wiki;
    match.start = static_cast<std::size_t>(captures[0].data() - text.data());
    match.end = match.start + captures[0].size();
    for (std::size_t g = 1; g < static_cast<std::size_t>(count); ++g) {
      // A group that took no part in the match has a null data pointer and is skipped. One that
      // matched the empty string has a pointer and size 0, and is recorded as present.
      if (captures[g].data() == nullptr) continue;
      const auto start = static_cast<std::size_t>(captures[g].data() - text.data());
      match.groups[g] = {true, start, start + captures[g].size()};
    }
    out.push_back(match);
    // An empty match would otherwise be found again at the same place forever. After an empty
    // match at the very end, at becomes text.size() + 1 and the loop condition stops the search.
    at = std::max(match.end, match.start + 1);
  }
}

std::vector<LinkMatch> reference_matches(std::string_view text, bool wikilinks) {
  std::vector<LinkMatch> matches;
  pattern_matches(shared_patterns().markdown_link(), text, false, matches);
  if (wikilinks) pattern_matches(shared_patterns().wikilink(), text, true, matches);
  // The markdown matches were appended first, so a stable sort on start alone is enough to keep
  // them ahead at a tie. Matches of different kinds may overlap and both stay: in the
  // wiki_in_title case the link, the [[c]] inside its title and the later [[d]] make three.
  std::ranges::stable_sort(matches, {}, &LinkMatch::start);
  return matches;
}

std::vector<LinkMatch> walked_matches(std::string_view text, bool wikilinks) {
  std::vector<LinkMatch> matches;
  find_link_matches(shared_patterns(), text, wikilinks, matches);
  return matches;
}

// Writes one line per match with its half-open byte range and its groups from 1 on. An absent
// group shows as - and an empty one as <>, so the two can be told apart in a failure message.
std::string describe(std::string_view text, const std::vector<LinkMatch>& matches) {
  std::string out;
  for (const LinkMatch& match : matches) {
    out += match.wiki ? "wiki" : "markdown";
    out += " [" + std::to_string(match.start) + "," + std::to_string(match.end) + ")";
    for (std::size_t g = 1; g < match.groups.size(); ++g) {
      const LinkMatchGroup& group = match.groups[g];
      out += group.present ? " <" + std::string(text.substr(group.start, group.end - group.start)) + ">" : " -";
    }
    out += "\n";
  }
  return out;
}

// Reports a difference as one non-fatal failure, so a caller can go on to its next comparison. The
// text is cut to 400 bytes in the message because the repeated texts run to hundreds of thousands.
void expect_same_matches(std::string_view text, bool wikilinks) {
  const std::vector<LinkMatch> expected = reference_matches(text, wikilinks);
  const std::vector<LinkMatch> walked = walked_matches(text, wikilinks);
  if (walked != expected) {
    ADD_FAILURE() << "text (" << text.size() << " bytes, wikilinks " << wikilinks << "): "
                  << (text.size() < 400 ? std::string(text) : std::string(text.substr(0, 400)) + "...")
                  << "\nexpected:\n" << describe(text, expected) << "walked:\n" << describe(text, walked);
  }
}

struct MatchCase {
  const char* name;
  std::string text;
  std::size_t matches;  // how many the reading of record finds with wiki links on
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MatchCase; a failing case is then shown by its name.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class LinkMatches : public ::testing::TestWithParam<MatchCase> {};

TEST_P(LinkMatches, AreThePatternsMatches) {
  const std::string& text = GetParam().text;
  // The count is checked on the reference alone: without it, two readings that both found nothing
  // would agree and the case would pass.
  EXPECT_EQ(reference_matches(text, true).size(), GetParam().matches);
  expect_same_matches(text, true);
  expect_same_matches(text, false);
}

// The masked_code text holds NUL bytes, so its length, 24, is given by hand; a plain literal would
// end at the first NUL. Change the length together with the text. The names become test names and
// must be unique, made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkMatches,
    ::testing::Values(
        MatchCase{"plain_links", "See [[a]], [[b|alias]] and [doc](d.md) or [w](https://x.org/p?q=1#f).", 4},
        MatchCase{"titles", "[a](b.md \"T\") [c](d.md   \"LINKS\") [e](f.md \"x\"y) [g](h.md \"no close)", 2},
        MatchCase{"title_across_lines", "[a](b.md\n\"multi\nline\")", 1},
        MatchCase{"empty_parts", "[](x) [x]() [[]] [[|a]] [[a|]] [[ ]]", 3},
        MatchCase{"brackets_in_text", "[a [b] c](d.md) [[x [y]] [a\nb](c.md)", 2},
        MatchCase{"wiki_breaks", "[[a\nb]] [[a|b\nc]] [[a]b]] [[a|b|c]] [[a|b]c]]", 1},
        MatchCase{"nested_opens", "[[[a]]] [[[[b|c]]]] [[[d](e.md)]]", 3},
        MatchCase{"destination_stops", "[a](b c) [a](b)c) [a](b\tc) [a](b\n\"t\") [a](\"t\")", 3},
        MatchCase{"unicode_spaces",
                  "[a](b\xC2\xA0\"t\") [a](b\xE3\x80\x80\"t\") [a](b\xE2\x80\xA8x) [a](b\xC2\x85\"t\") "
                  "[a](b\xE2\x80\x8B\"t\") [a](\xC3\xA9t\xC3\xA9.md)",
                  5},
        MatchCase{"badge", "[![build](https://ci/badge.svg)](https://ci/job) [![a](b)![c](d)](e)", 2},
        MatchCase{"image_alone", "![alt](pic.png) ![](x.png \"t\") ![[embed.png]]", 3},
        MatchCase{"image_text_falls_back", "[![a](b) c](d", 1},
        MatchCase{"image_text_no_destination", "[![a](b c) x", 0},
        MatchCase{"image_in_alt", "[![x![y](z)](w)](v)", 1},
        MatchCase{"bang_not_image", "[a!b](c) [a![b](c) [!](d)", 2},
        MatchCase{"wiki_in_title", "[a](b.md \"[[c]]\") [[d]]", 3},
        MatchCase{"wiki_in_image_destination", "[![a]([[w]])](d.md)", 2},
        MatchCase{"markdown_in_wiki", "[[a|[b](c.md)]] [[[x](y.md)]]", 2},
        MatchCase{"masked_code", std::string("[a\0b](c) \0[d](e)\0 [[f\0]]", 24), 3},
        MatchCase{"failed_then_found", "[a](b c) [d](e) [a](b c) [[x]", 1},
        MatchCase{"type_braces", "[[a]]{rel} [[b]] {x}", 2},
        MatchCase{"no_links", "plain text ( ) ] [ | ! \" with nothing", 0},
        MatchCase{"trailing_open", "text [", 0}, MatchCase{"trailing_wiki", "[[a", 0},
        MatchCase{"trailing_destination", "[a](b", 0}, MatchCase{"trailing_title", "[a](b \"t\"", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Long runs that a reading without care would go over once per bracket.
struct HostileCase {
  const char* name;
  std::string piece;
  // The text is piece written this many times over: wiki_opens is 4 bytes times 50000, so 200000
  // bytes.
  std::size_t repeats;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileLinkMatches : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileLinkMatches, AreThePatternsMatches) {
  std::string text;
  text.reserve(GetParam().piece.size() * GetParam().repeats + 16);
  for (std::size_t i = 0; i < GetParam().repeats; ++i) text += GetParam().piece;
  expect_same_matches(text, true);
  // The same run again with closing brackets and a destination after it, so that openings left
  // pending to the end meet a close at last.
  expect_same_matches(text + "]](x)", true);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileLinkMatches,
                         ::testing::Values(HostileCase{"opens", "[", 200000}, HostileCase{"wiki_opens", "[[a|", 50000},
                                           HostileCase{"closes", "[a](b c", 50000},
                                           HostileCase{"open_titles", "[a](b \"", 50000},
                                           HostileCase{"unclosed_titles", "[x](y \"z\" ", 30000},
                                           HostileCase{"images", "[![a](b)", 30000},
                                           HostileCase{"image_kills", "[![a](b)x]", 30000},
                                           HostileCase{"badges", "[![a](b)](c) ", 20000},
                                           HostileCase{"spaces", "[a](b\xE3\x80\x80", 30000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Texts drawn from the characters the patterns turn on, with a fixed seed: every reading the walk makes by hand
// meets the patterns on many shapes no one wrote down.
TEST(LinkMatches, DrawnTextsAreThePatternsMatches) {
  // Multi-byte characters are whole pieces, so a drawn text is valid UTF-8 throughout. The NUL
  // piece needs the length constructor, since a literal would give an empty string.
  static const std::vector<std::string> kPieces = {
      "[", "]", "(", ")", "!", "\"", "|", "\n", " ", "a", "b.md", "[[", "]]", "](", "![", "\xC2\xA0", "\xE3\x80\x80",
      "\xC3\xA9", "\t", "x y", std::string(1, '\0')};
  // The standard fixes the sequence of mt19937 for a given seed. Taking remainders instead of
  // using a library distribution keeps the texts the same on each platform.
  std::mt19937 random(97);
  std::size_t with_links = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t pieces = 1 + random() % 24;
    for (std::size_t i = 0; i < pieces; ++i) text += kPieces[random() % kPieces.size()];
    if (!reference_matches(text, true).empty()) ++with_links;
    expect_same_matches(text, true);
    expect_same_matches(text, false);
    // Stops at the first text that differs, so one mistake does not fill the log with thousands of
    // reports.
    if (HasFailure()) return;
  }
  EXPECT_GT(with_links, 1000u);  // the draw reaches links often, not only texts without any
}

}  // namespace
}  // namespace vantrel::ingest::vault
