// The parts of an issue fetch that need no network: cross-references, review threads, payload compaction and the
// element cache with its drill-down.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "server/compact/issue_payload.hpp"
#include "server/github/cross_refs.hpp"
#include "server/github/element_cache.hpp"
#include "server/github/review_threads.hpp"

namespace ferrule::github {
namespace {

using nlohmann::json;

struct RefCase {
  const char* name;
  std::string text;
  // Compared as a vector, so the order of the references counts as well as their values.
  std::vector<CrossRef> expected;
};
void PrintTo(const RefCase& c, std::ostream* os) { *os << c.name; }

class CrossRefTest : public ::testing::TestWithParam<RefCase> {};

// The second argument is the repository given to a bare "#12" that names none.
TEST_P(CrossRefTest, FindsEachReferenceOnce) { EXPECT_EQ(extract_cross_refs(GetParam().text, "d/e"), GetParam().expected); }

// A link and the short form of the same item give one entry, as o/r#3 does here. A "#" right after
// a letter, digit or slash starts no reference, so "#7#8" yields just 7, and "#12abc" fails
// because a letter follows the digits. The 21-digit number does not fit in 64 bits and is dropped,
// not wrapped. Spellings that differ in case stay separate.
INSTANTIATE_TEST_SUITE_P(
    Texts, CrossRefTest,
    ::testing::Values(
        RefCase{"three_forms", "see #12, o/r#3 and https://github.com/o/r/pull/3", {{"d/e", 12}, {"o/r", 3}}},
        RefCase{"hash_after_digit", "fixes #7#8", {{"d/e", 7}}},
        RefCase{"twice", "#5 and again #5", {{"d/e", 5}}},
        RefCase{"case_kept", "O/R#1 o/r#1", {{"O/R", 1}, {"o/r", 1}}},
        RefCase{"too_large", "#123456789012345678901", {}},
        RefCase{"after_slash_or_letter", "path/#3 a#4 (#5)", {{"d/e", 5}}},
        RefCase{"digits_then_letter", "#12abc", {}},
        RefCase{"issue_address", "https://github.com/a/b/issues/9#issuecomment-1", {{"a/b", 9}}},
        RefCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RelatedRefs, DropTheItemItselfSortAndKeepTen) {
  // The item itself is o/r#5, and a bare #5 means just that. O/R#5 differs in case, so it is kept,
  // and capitals sort before small letters.
  json record = {{"body", "#5 #6 O/R#5"}};
  add_related_refs(record, "o/r", 5);
  EXPECT_EQ(record["related_refs"], json::parse(R"([{"number":5,"repo":"O/R"},{"number":6,"repo":"o/r"}])"));

  // Of twelve references the ten lowest remain. They sort as numbers, which puts 10 last and not
  // right after 1.
  json many = {{"body", "#1 #2 #3 #4 #5 #6 #7 #8 #9 #10 #11 #12"}};
  add_related_refs(many, "o/r", 99);
  ASSERT_EQ(many["related_refs"].size(), 10u);
  EXPECT_EQ(many["related_refs"].back()["number"], 10);

  // Text is also gathered from inline comments and their replies. A cross-reference without a
  // source_repo counts as the record's own repository, hence o/r#4, while the commit-reference
  // adds nothing despite its source_number.
  json nested = {{"reviews", {{{"inline_comments", {{{"body", "a/b#1"}, {"replies", {{{"body", "a/b-c#1 a/b#2"}}}}}}}}}},
                 {"referenced_by",
                  {{{"event", "cross-reference"}, {"source_number", 9}, {"source_repo", "x/y"}},
                   {{"event", "cross-reference"}, {"source_number", 4}},
                   {{"event", "commit-reference"}, {"source_number", 8}}}}};
  add_related_refs(nested, "o/r", 1);
  EXPECT_EQ(nested["related_refs"], json::parse(R"([{"number":1,"repo":"a/b"},{"number":2,"repo":"a/b"},
    {"number":1,"repo":"a/b-c"},{"number":4,"repo":"o/r"},{"number":9,"repo":"x/y"}])"));

  json none = {{"body", "nothing here"}};
  add_related_refs(none, "o/r", 1);
  // With nothing found the key is left out, not set to an empty list.
  EXPECT_FALSE(none.contains("related_refs"));
}

TEST(ReviewThreads, NestRepliesAndKeepOrphans) {
  // Review 2 has neither text nor inline comments and is dropped. Review 3 is just as empty but
  // stays, because its state is in small letters and the comparison with "COMMENTED" is exact.
  // Review 4 stays because comment 13 belongs to it.
  const json reviews = json::parse(R"([
    {"id": 1, "user": {"login": "rev"}, "state": "APPROVED", "body": "  ok  ", "submitted_at": "t1"},
    {"id": 2, "user": {"login": "quiet"}, "state": "COMMENTED", "body": "   "},
    {"id": 3, "user": null, "state": "commented", "body": ""},
    {"id": 4, "user": {"login": "c"}, "state": "COMMENTED", "body": null}
  ])");
  // Comment 10 has a line key holding null, which is kept as null, while 13 has no such key and
  // falls back to its original_line, 7. Comment 11 nests under 10. Comment 12 answers a reply, not
  // the start of a thread, and is not in the result. Review 77 does not exist, so comment 14 gets
  // a review of its own, with author, association and time taken from the comment.
  const json comments = json::parse(R"([
    {"id": 10, "pull_request_review_id": 1, "user": {"login": "rev"}, "path": "a.c", "line": null, "original_line": 12,
     "diff_hunk": "@@", "body": "fix\n", "created_at": "c1"},
    {"id": 11, "in_reply_to_id": 10, "pull_request_review_id": 1, "user": null, "body": "done", "created_at": "c2"},
    {"id": 12, "in_reply_to_id": 11, "body": "reply to a reply"},
    {"id": 13, "pull_request_review_id": 4, "user": {"login": "c"}, "path": "b.c", "original_line": 7, "body": "x"},
    {"id": 14, "pull_request_review_id": 77, "user": {"login": "o"}, "author_association": "NONE", "body": "orphan",
     "created_at": "c3"}
  ])");
  EXPECT_EQ(build_review_threads(reviews, comments), json::parse(R"json([
    {"author": "rev", "author_association": "", "body": "ok", "state": "APPROVED", "submitted_at": "t1",
     "inline_comments": [{"author": "rev", "body": "fix", "created_at": "c1", "diff_hunk": "@@", "line": null,
                          "path": "a.c", "replies": [{"author": "(deleted)", "body": "done", "created_at": "c2"}]}]},
    {"author": "(deleted)", "author_association": "", "body": null, "state": "commented", "submitted_at": "",
     "inline_comments": []},
    {"author": "c", "author_association": "", "body": null, "state": "COMMENTED", "submitted_at": "",
     "inline_comments": [{"author": "c", "body": "x", "created_at": "", "diff_hunk": "", "line": 7, "path": "b.c",
                          "replies": []}]},
    {"author": "o", "author_association": "NONE", "body": null, "state": "COMMENTED", "submitted_at": "c3",
     "inline_comments": [{"author": "o", "body": "orphan", "created_at": "c3", "diff_hunk": "", "line": null,
                          "path": "", "replies": []}]}
  ])json"));
  EXPECT_EQ(build_review_threads(json::array(), json::array()), json::array());
}

// Builds a payload whose maintainers start at index 5, just past the five opening comments that a
// digest keeps. Their bodies have 400 characters, enough to be cut in a highlight, and the other
// bodies have 10. The author and date carry the index, so a test can tell which comment ended up
// where.
json thread(std::size_t comments, std::size_t maintainers_in_middle) {
  json payload = {{"comments", json::array()}, {"comment_count", comments}};
  for (std::size_t i = 0; i < comments; ++i) {
    const bool maintainer = i >= 5 && i < 5 + maintainers_in_middle;
    payload["comments"].push_back({{"author", "u" + std::to_string(i)},
                                   {"author_association", maintainer ? "MEMBER" : "NONE"},
                                   {"body", std::string(maintainer ? 400 : 10, 'b')},
                                   {"created_at", "d" + std::to_string(i)}});
  }
  return payload;
}

TEST(IssueCompaction, LeavesFiftyCommentsAndDigestsFiftyOne) {
  json fifty = thread(50, 0);
  // The store receives the content taken out of the payload, keyed by element id. "_n" sits beside
  // the elements as a plain number and is not one itself.
  json store = {{"_n", 0}};
  compact::compact_payload(fifty, &store, {});
  EXPECT_EQ(fifty["comments"].size(), 50u);
  EXPECT_FALSE(fifty.contains("_compaction"));

  // One comment over the limit of 50. Indexes 0 to 4 and 46 to 50 stay, which leaves 41 in the
  // middle, 5 to 45, with maintainers at 5 to 24.
  json payload = thread(51, 20);
  compact::compact_payload(payload, &store, {});
  const auto& comments = payload["comments"];
  // 5 kept, the notice, 15 highlights, the closing notice, 5 kept.
  ASSERT_EQ(comments.size(), 27u);
  EXPECT_EQ(comments[5]["body"], "--- 41 comments omitted (20 from maintainers). Date range: d5 to d45. Use "
                                 "element_id='comments_middle' with grep='pattern' to search. ---");
  // The id carries the position in the original thread, not the position in the shortened list.
  EXPECT_EQ(comments[6]["_element_id"], "comment_5");
  // A highlight shows the first 300 of the 400 characters and an ellipsis.
  EXPECT_EQ(comments[6]["body"], std::string(300, 'b') + "\u2026");
  EXPECT_EQ(comments[21]["body"], "--- end maintainer highlights, recent comments follow ---");
  EXPECT_EQ(comments[22]["author"], "u46");
  // The whole middle is stored, including the 15 comments that are also shown as highlights, and
  // `_index` records the original position.
  EXPECT_EQ(store["comments_middle"]["content"].size(), 41u);
  EXPECT_EQ(store["comments_middle"]["content"][0]["_index"], 5);
  // Comment 45 is not from a maintainer, yet it can be opened under its own id as well.
  EXPECT_EQ(store["comment_45"]["content"]["author"], "u45");
  EXPECT_EQ(payload["_compaction"],
            "thread digest (51 total comments, 10 shown inline, 15 maintainer highlights). Use element_id to drill down.");
}

TEST(IssueCompaction, HidesBotsAndRunsEveryTierAtAZeroBudget) {
  // A bot is known by a name that ends in "[bot]". "bot" lacks the brackets and "[bot]x" has a
  // letter after them, so both of those comments stay.
  json payload = json::parse(R"({"body": "text", "comments": [
    {"author": "build-runner[bot]", "body": "x"}, {"author": "[bot]", "body": "y"},
    {"author": "bot", "body": "z"}, {"author": "[bot]x", "body": "w"}]})");
  json store = {{"_n", 0}};
  // No payload fits a budget of 0, so the steps run on to the last one, tier 9.
  compact::compact_payload(payload, &store, {0, 15000});
  EXPECT_EQ(payload["_bot_comments_hidden"], 2);
  EXPECT_EQ(payload["comments"].size(), 2u);
  const std::string note = payload["_compaction"];
  EXPECT_TRUE(note.starts_with("Budget compaction (tier 9). 2 bot comments filtered; code blocks collapsed;")) << note;
  EXPECT_TRUE(note.ends_with("aggressive compaction applied. Use element_id to drill down.")) << note;
}

TEST(IssueCompaction, CutsAPatchOverThePerItemLimit) {
  std::string big;
  // Six characters, the digits and a newline per line make 15,390 characters in total, just over
  // the limit for one item.
  for (int i = 0; i < 1500; ++i) big += "+line " + std::to_string(i) + "\n";
  json payload = {{"files", {{{"filename", "a.c"}, {"patch", big}, {"additions", 1500}, {"deletions", 0}},
                             {{"filename", "b.c"}, {"patch", "+small"}}}}};
  json store = {{"_n", 0}};
  compact::compact_payload(payload, &store, {});
  const auto& cut = payload["files"][0];
  EXPECT_FALSE(cut.contains("patch"));
  EXPECT_TRUE(cut["patch_preview"].get<std::string>().ends_with("\n\n... [1481 more lines]"));
  // ASSERT, because the next check reads the key through a const reference, and nlohmann's
  // operator[] is undefined there when the key is missing.
  ASSERT_TRUE(cut.contains("patch_id"));
  // The store keeps the patch whole, so the lines left out of the preview can still be read.
  EXPECT_EQ(store[cut["patch_id"].get<std::string>()]["content"], big);
  EXPECT_EQ(payload["files"][1]["patch"], "+small");
  // A patch that is not cut gets an id too, next to its full text.
  EXPECT_TRUE(payload["files"][1].contains("patch_id"));
  EXPECT_EQ(payload["_compaction"], "1 large patch(es) collapsed (over per-item limit). Use element_id to drill down.");
}

TEST(IssueCompaction, RefusesTextThatIsNotJson) {
  // The parse failure comes back as an error value, not as an exception.
  const auto compacted = compact::compact_issue_json("[", std::nullopt);
  ASSERT_FALSE(compacted.has_value());
  EXPECT_TRUE(compacted.error().starts_with("Invalid JSON: ")) << compacted.error();
}

class ElementCacheTest : public ::testing::Test {
 protected:
  ElementCache cache_;
  // Drills into issue 1 of o/r, the entry that these tests fill. With neither lines nor grep it
  // asks for the element as a whole.
  Answer drill(const std::string& id, std::optional<std::string> lines = std::nullopt,
               std::optional<std::string> grep = std::nullopt, std::uint64_t context = 3) {
    return element_cache_drill_down(cache_, "o/r", 1, DrillDown{id, std::move(lines), std::move(grep), context});
  }
};

TEST_F(ElementCacheTest, StoresListsAndMerges) {
  cache_.store("o/r", 1, R"({"_n": 3, "cb_10": {"type": "code_block", "content": "a"}, "cb_2": {"content": "b"},
                             "comments_middle": {"content": []}, "details_1": {"content": "d"}})");
  // "_n" is not listed. The ids sort as text, so cb_10 comes before cb_2.
  EXPECT_EQ(cache_.list_ids("o/r", 1), (std::vector<std::string>{"cb_10", "cb_2", "comments_middle", "details_1"}));
  // Text that does not parse leaves the stored entry as it was.
  cache_.store("o/r", 1, "not json");
  EXPECT_EQ(cache_.list_ids("o/r", 1).size(), 4u);
  cache_.merge("o/r", 1, R"({"overflow": {"content": "x"}})");
  EXPECT_EQ(cache_.list_ids("o/r", 1).size(), 5u);
  // Storing replaces the entry, where merging added to it: with just the counter left, no ids
  // remain.
  cache_.store("o/r", 1, R"({"_n": 4})");
  EXPECT_TRUE(cache_.list_ids("o/r", 1).empty());
  EXPECT_TRUE(cache_.list_ids("O/R", 1).empty());
}

TEST_F(ElementCacheTest, EvictsTheLeastRecentlyUsedBeyondItsLimits) {
  // At most three entries; the second limit, on size, is far too large to matter here.
  ElementCache small(ElementCache::Limits{3, 1 << 20});
  for (std::uint64_t n = 1; n <= 3; ++n) small.store("o/r", n, R"({"a": {"content": "x"}})");
  ASSERT_NE(small.find("o/r", 1, "a"), nullptr);  // issue 1 is now the most recently used
  // After the lookup the order from oldest use is 2, 3, 1, so the fourth entry pushes out 2 and
  // not 1.
  small.store("o/r", 4, R"({"a": {"content": "x"}})");
  EXPECT_EQ(small.entry_count(), 3u);
  EXPECT_TRUE(small.list_ids("o/r", 2).empty());
  EXPECT_FALSE(small.list_ids("o/r", 1).empty());

  // Here the size decides. Either entry fits within 2000, but the two together hold more than 3000
  // characters, so the older one goes.
  ElementCache tight(ElementCache::Limits{64, 2000});
  tight.store("o/r", 1, json{{"a", {{"content", std::string(1500, 'x')}}}}.dump());
  tight.store("o/r", 2, json{{"a", {{"content", std::string(1500, 'y')}}}}.dump());
  EXPECT_EQ(tight.entry_count(), 1u);
  EXPECT_FALSE(tight.list_ids("o/r", 2).empty());
}

TEST_F(ElementCacheTest, DrillsIntoLinesAndMatches) {
  std::string text;
  // The last line has no newline, so the text has exactly 50 lines and no empty one after them.
  for (int i = 1; i <= 50; ++i) text += "line " + std::to_string(i) + (i < 50 ? "\n" : "");
  cache_.store("o/r", 1, json{{"cb_1", {{"type", "code_block"}, {"content", text}}}}.dump());
  // An end beyond the text is brought back to its last line, and below a start of 0 is read as 1.
  EXPECT_EQ(json::parse(*drill("cb_1", "40-60"))["lines_shown"], "40-50");
  EXPECT_EQ(json::parse(*drill("cb_1", "0-2"))["content"], "line 1\nline 2");
  EXPECT_EQ(json::parse(*drill("cb_1", "5-5"))["content"], "line 5");
  // The format is digits, a hyphen and digits. Spaces, a sign or a missing end are refused, not
  // repaired.
  for (const char* bad : {" 1-2", "1 - 2", "+1-2", "1-"}) {
    EXPECT_EQ(drill("cb_1", bad).error(), std::string("Invalid lines format: '") + bad + "'. Use 'start-end', e.g. '40-60'.");
  }
  // The pattern is tried line by line, so ^ and $ fit single lines. Without context the neighbours
  // 12 and 13 form one block, and 15 stands alone because 14 lies between.
  EXPECT_EQ(json::parse(*drill("cb_1", std::nullopt, "^line (12|13|15)$", 0))["matches"], json::parse(R"([
    {"lines": [12, 13], "context_start": 12, "context_end": 13, "content": "line 12\nline 13"},
    {"lines": [15], "context_start": 15, "context_end": 15, "content": "line 15"}])"));
  EXPECT_EQ(json::parse(*drill("cb_1", std::nullopt, "^line (12|14)$", 1))["matches"].size(), 1u);
  EXPECT_TRUE(drill("cb_1", std::nullopt, "(").error().starts_with("Invalid grep pattern: "));
  EXPECT_EQ(drill("nope").error(), "Element 'nope' not found for o/r#1.\nAvailable: cb_1");
  // Elements belong to one issue number, so cb_1 of issue 1 is not found under 2.
  EXPECT_EQ(element_cache_drill_down(cache_, "o/r", 2, DrillDown{"cb_1", {}, {}, 3}).error(),
            "Element 'cb_1' not found for o/r#2.\nNo cached elements. Call github_issues with this number first.");
}

TEST_F(ElementCacheTest, ShowsACommentSegmentAsSummariesRangesAndTaggedMatches) {
  json middle = json::array();
  // Indexes 5 to 29 make 25 comments, so the position in the segment is five less than the
  // `_index`.
  for (int i = 5; i < 30; ++i) {
    middle.push_back({{"_index", i}, {"author", "u" + std::to_string(i)}, {"author_association", "NONE"},
                      {"created_at", "d"}, {"body", i == 8 ? "a\r\nneedle here" : "x\ny"}});
  }
  cache_.store("o/r", 1, json{{"comments_middle", {{"type", "comment_segment"}, {"content", middle}}}}.dump());
  const json summary = json::parse(*drill("comments_middle"));
  EXPECT_EQ(summary["total_comments"], 25);
  // The line break in "x\ny" is removed without a space in its place.
  EXPECT_EQ(summary["comments"][0]["snippet"], "xy");
  // For a comment segment the range counts comments, not lines of text.
  const json range = json::parse(*drill("comments_middle", "1-20"));
  EXPECT_EQ(range["content"].size(), 20u);
  EXPECT_EQ(range["items_shown"], "1-20");
  EXPECT_EQ(range["total_items"], 25);
  const json found = json::parse(*drill("comments_middle", std::nullopt, "needle", 0));
  ASSERT_EQ(found["matches"].size(), 1u);
  // The field gives the position in the segment, 8 - 5 = 3, while the element id below uses the
  // original index, 8.
  EXPECT_EQ(found["matches"][0]["field"], "[3].body");
  EXPECT_EQ(found["matches"][0]["author"], "u8");
  EXPECT_EQ(found["matches"][0]["element_id"], "comment_8");
  // With no context the line "a" before the match is left out, although both are in the same body.
  EXPECT_EQ(found["matches"][0]["content"], "needle here");
}

}  // namespace
}  // namespace ferrule::github
