/*
 * Declares the argument record of each tool and copies decoded arguments into typed structs. A
 * record drives both the published schema and decode_record; the object that decoding returns is
 * what from_decoded expects. The two halves are tied by field name and kind: a field that is
 * mandatory or has a default is read with at(), which throws if the key is missing, while an
 * optional one goes through opt_text or opt_uint. None of the records sets deny_unknown_fields, so
 * each refuses undeclared keys.
 */
#include "server/args/tool_args.hpp"

namespace ferrule::args {
namespace {

// A missing key is the only sign of "not given", since decode_record drops nulls of optional
// fields. An empty string is a given value and comes back as an engaged optional. A null left in
// the object would make get throw, so raw arguments must be decoded first.
std::optional<std::string> opt_text(const nlohmann::json& decoded, const char* name) {
  const auto it = decoded.find(name);
  if (it == decoded.end()) return std::nullopt;
  return it->get<std::string>();
}

// Zero is a given value too: a `grep_context` of 0 returns 0, not an empty optional, so callers
// should test for presence rather than truth.
std::optional<std::uint64_t> opt_uint(const nlohmann::json& decoded, const char* name) {
  const auto it = decoded.find(name);
  if (it == decoded.end()) return std::nullopt;
  return it->get<std::uint64_t>();
}

}  // namespace

// The "pong" in the description is text for the reader of the schema, not a declared default: {}
// decodes to {}, and the struct's message stays unset for the caller to interpret.
const RecordSpec& ping_args() {
  // Built on the first call and kept until the program ends, with concurrent first calls waiting
  // for that one construction. The returned reference therefore stays valid, and the views inside
  // it point at string literals, which last as long. The other records here are made the same way.
  static const RecordSpec record{
      .type_name = "PingArgs",
      .description = std::nullopt,
      .fields = {{"message", FieldKind::optional_text, "Optional message to echo back. Defaults to \"pong\".", std::nullopt}},
  };
  return record;
}

// Nothing is mandatory, because three fields have defaults and `glob` is optional. An empty
// argument object decodes to `path` ".", `depth` 1 and `dirs_only` false, with no `glob` key.
const RecordSpec& list_source_args() {
  static const RecordSpec record{
      .type_name = "ListSourceArgs",
      .description = std::nullopt,
      .fields = {
          {"path", FieldKind::text, "Subdirectory relative to the source root (default ``\".\"``).", nlohmann::json(".")},
          {"depth", FieldKind::uint, "Recursion depth (1 = flat ls; 2+ = tree).", nlohmann::json(1)},
          {"glob", FieldKind::optional_text, "Glob filter for entry names.", std::nullopt},
          {"dirs_only", FieldKind::boolean, "Show only directories.", nlohmann::json(false)},
      },
  };
  return record;
}

// Only `file_path` is mandatory. The fallbacks named in the descriptions, such as 2 lines of
// context, are not declared as defaults, so decoding leaves those keys out and the code that reads
// the struct has to supply them. Fields are checked one at a time: a `start_line` of 10 with an
// `end_line` of 5 still decodes.
const RecordSpec& read_source_args() {
  static const RecordSpec record{
      .type_name = "ReadSourceArgs",
      .description = std::nullopt,
      .fields = {
          {"file_path", FieldKind::text, "File path relative to the configured source root(s).", std::nullopt},
          {"start_line", FieldKind::optional_uint, "Start line (1-indexed). Defaults to start-of-file.", std::nullopt},
          {"end_line", FieldKind::optional_uint, "End line (1-indexed, inclusive). Defaults to end-of-file.", std::nullopt},
          {"grep", FieldKind::optional_text, "Regex pattern to filter lines. Returns matching lines plus context.", std::nullopt},
          {"grep_context", FieldKind::optional_uint, "Lines of context around each grep match (default 2).", std::nullopt},
          {"max_matches", FieldKind::optional_uint, "Cap the number of matches returned.", std::nullopt},
          {"max_chars", FieldKind::optional_uint, "Cap output size in characters.", std::nullopt},
          {"rev", FieldKind::optional_text,
           "Read the file at this git revision (tag, branch, or commit SHA)\nvia `git show` instead of the working tree. "
           "Requires the active\nsource root to be a git repository. All other options\n"
           "(`start_line`/`grep`/`max_chars`/…) apply to the historical\ncontent unchanged.",
           std::nullopt},
      },
  };
  return record;
}

// `context` and `max_results` are both unsigned numbers but decode differently: the first has a
// default and is present after decoding, the second is optional and may have no key.
// GrepArgs::from_decoded reads them accordingly, so changing either kind means changing its read
// there.
const RecordSpec& grep_args() {
  static const RecordSpec record{
      .type_name = "GrepArgs",
      .description = std::nullopt,
      .fields = {
          {"pattern", FieldKind::text, "Regular-expression pattern (RE2 syntax).", std::nullopt},
          {"glob", FieldKind::optional_text, "File-name glob (e.g. ``\"*.py\"``). Defaults to all files.", std::nullopt},
          {"context", FieldKind::uint, "Lines of context around each match (default 0).", nlohmann::json(0)},
          {"max_results", FieldKind::optional_uint,
           "Cap the number of matches (default 50; pass null for unlimited).", std::nullopt},
          {"case_insensitive", FieldKind::boolean, "Case-insensitive matching.", nlohmann::json(false)},
      },
  };
  return record;
}

// The one field has neither a default nor an optional kind, so {} is refused with "missing field
// `name`". The record's own description becomes the top-level "description" of the schema.
const RecordSpec& skill_args() {
  static const RecordSpec record{
      .type_name = "SkillArgs",
      .description = "Arguments to the framework's `skill(name)` loader.",
      .fields = {{"name", FieldKind::text,
                  "Name of the skill to load, exactly as the pointer in a tool\ndescription spells it.", std::nullopt}},
  };
  return record;
}

// `revs` makes generate_schema add the shared "RevsRequest" definition. With a `path` given, 3 and
// ["v1", "v2"] are both accepted for `revs`, while the bare string "v1" is refused: a single
// revision has to be wrapped in an array.
const RecordSpec& set_root_dir_args() {
  static const RecordSpec record{
      .type_name = "SetRootDirArgs",
      .description = std::nullopt,
      .fields = {
          {"path", FieldKind::text, "Absolute or relative path to bind as the new source root.", std::nullopt},
          {"revs", FieldKind::optional_revs,
           "Optionally load multiple git revisions of the new root into one\ngraph. An integer N loads the newest N "
           "stable release tags of the\nrepo's dominant tag family plus HEAD (prereleases like rc/dev and\nunrelated "
           "tag families are skipped); a list of strings uses those\ngit revspecs (tags, branches, or SHAs) verbatim. "
           "Requires the root\nto be a git repo. Omit for the default single-revision (working\ntree) activation.",
           std::nullopt},
      },
  };
  return record;
}

// Every field may be left out, so {} is a valid call that decodes to three false flags and no
// `name`. Decoding does not look at combinations: `delete` without a `name`, or `delete` together
// with `update`, passes through, and the handler has to decide what it means.
const RecordSpec& repo_management_args() {
  static const RecordSpec record{
      .type_name = "RepoManagementArgs",
      .description = std::nullopt,
      .fields = {
          {"name", FieldKind::optional_text, "org/repo to clone and activate. Omit for list mode.", std::nullopt},
          {"delete", FieldKind::boolean, "Delete the repo + inventory entry instead of activating.", nlohmann::json(false)},
          {"update", FieldKind::boolean, "Refresh the active repo (no name required).", nlohmann::json(false)},
          {"force_rebuild", FieldKind::boolean,
           "Bypass the auto-rebuild gate: re-run the post-activate hook\neven when the HEAD SHA matches the last "
           "successful build.\nUseful after upgrading the builder code itself.",
           nlohmann::json(false)},
          {"revs", FieldKind::optional_revs,
           "Optionally load multiple git revisions of the repo into one graph.\nAn integer N loads the newest N stable "
           "release tags of the repo's\ndominant tag family plus HEAD (prereleases like rc/dev and\nunrelated tag "
           "families are skipped); a list of strings uses those\ngit revspecs (tags, branches, or SHAs) verbatim. Omit "
           "for the\ndefault single-revision (HEAD) activation. A revs request always\nrebuilds (the SHA-skip gate "
           "applies only to the plain path).",
           std::nullopt},
      },
  };
  return record;
}

// No field is mandatory: {} decodes to `kind` "all", `state` "open", `limit` 20 and `refresh`
// false. The choices listed for `kind` and `state` live only in their descriptions; to the schema
// and the decoder both are plain text, so any string gets through. The same holds for rules
// between fields, such as `element_id` needing `number`. `number` has the 64-bit kind, which
// changes the wording of a refusal ("expected u64") but not the accepted range.
const RecordSpec& github_issues_args() {
  static const RecordSpec record{
      .type_name = "GithubIssuesArgs",
      .description = std::nullopt,
      .fields = {
          {"number", FieldKind::optional_uint64, "GitHub issue / PR / Discussion number (FETCH mode).", std::nullopt},
          {"repo_name", FieldKind::optional_text, "org/repo override; defaults to the active server repo.", std::nullopt},
          {"query", FieldKind::optional_text, "Free-text query (SEARCH mode). When set, `number` is ignored.", std::nullopt},
          {"kind", FieldKind::text, "\"issue\" | \"pr\" | \"discussion\" | \"all\" (default).", nlohmann::json("all")},
          {"state", FieldKind::text, "\"open\" (default) | \"closed\" | \"all\".", nlohmann::json("open")},
          {"sort", FieldKind::optional_text, "Sort key. Default \"created\" for list mode, relevance for search.", std::nullopt},
          {"limit", FieldKind::uint, "Max results to return (default 20).", nlohmann::json(20)},
          {"labels", FieldKind::optional_text, "Comma-separated label filter (e.g. \"bug,P0\").", std::nullopt},
          {"element_id", FieldKind::optional_text,
           "Drill-down: cached collapsed-element ID returned by a previous\nFETCH (e.g. ``\"cb_1\"``, ``\"comment_3\"``, "
           "``\"overflow\"``). When\nset, `number` is required and the call returns the cached\nelement instead of "
           "re-fetching.",
           std::nullopt},
          {"lines", FieldKind::optional_text,
           "Line range filter for drill-down (``\"N-M\"`` 1-indexed). Only\nmeaningful alongside `element_id`. For "
           "comment segments,\ninterpreted as comment-index range.",
           std::nullopt},
          {"grep", FieldKind::optional_text,
           "Regex pattern for drill-down. Only meaningful alongside\n`element_id`. Returns matching lines/items plus "
           "context.",
           std::nullopt},
          {"context", FieldKind::optional_uint, "Context lines around each grep match in drill-down mode\n(default 3).",
           std::nullopt},
          {"refresh", FieldKind::boolean,
           "Force a re-fetch (skip cache) when in FETCH mode. Useful after\nan issue has been updated upstream.",
           nlohmann::json(false)},
      },
  };
  return record;
}

// Only `path` is mandatory, and decoding passes it on as written, leading slash and query
// included; the prefixing its description promises is left to whoever reads the record. The 80,000
// for `truncate_at` is likewise descriptive, so an omitted value stays absent.
const RecordSpec& github_api_args() {
  static const RecordSpec record{
      .type_name = "GithubApiArgs",
      .description = std::nullopt,
      .fields = {
          {"path", FieldKind::text,
           "API path, with or without a leading slash. Repo-relative paths\n(e.g. \"pulls?state=open\", \"commits/abc\", "
           "\"branches\",\n\"compare/main...x\") are prefixed with /repos/<repo_name>/. Top-level\nresources "
           "(\"search/issues?q=...\", \"users/plumwick\", \"repos/o/r\") pass\nthrough. A leading slash is accepted on "
           "either form — \"/repos/o/r\"\nand \"repos/o/r\" resolve identically.",
           std::nullopt},
          {"repo_name", FieldKind::optional_text, "org/repo override; defaults to the active server repo.", std::nullopt},
          {"truncate_at", FieldKind::optional_uint, "Truncate response body at N chars (default 80,000).", std::nullopt},
      },
  };
  return record;
}

// Neither `repo` nor `users` is mandatory here, so a call naming neither still decodes, to just
// the three flags set to false. Dates, presets and comma-separated lists are taken as plain text:
// `active_since` "soon" passes decoding. Anything that needs one of those forms must parse the
// string itself.
const RecordSpec& screen_stargazers_args() {
  static const RecordSpec record{
      .type_name = "ScreenStargazersArgs",
      .description = std::nullopt,
      .fields = {
          {"repo", FieldKind::optional_text, "Repo whose stargazers to screen, as \"owner/repo\".", std::nullopt},
          {"users", FieldKind::optional_text,
           "Alternatively, screen an explicit set of users — comma-separated\nlogins (\"plumwick,fennoway\"). Takes "
           "precedence over `repo`.",
           std::nullopt},
          {"preset", FieldKind::optional_text,
           "Focused view via a named preset: \"outreach\" (relevant+active by\nreach), \"peers\" (your stack by effort), "
           "\"legends\" (biggest reach),\n\"intel\" (on-domain by popularity), \"adopters\" (actual users).",
           std::nullopt},
          {"rank_by", FieldKind::optional_text,
           "Or rank explicitly by one axis: relatedness | popularity | effort | recency.", std::nullopt},
          {"top", FieldKind::optional_uint, "Top-K for the focused/preset view (default 10).", std::nullopt},
          {"min_keywords", FieldKind::optional_uint, "Filter: minimum distinct keyword hits (relatedness gate).", std::nullopt},
          {"active_since", FieldKind::optional_text, "Filter: only people active since this date (YYYY-MM-DD).", std::nullopt},
          {"adopters_only", FieldKind::boolean, "Filter: only people who actually depend on the seed package.",
           nlohmann::json(false)},
          {"stack_only", FieldKind::boolean, "Filter: only architectural (stack) peers.", nlohmann::json(false)},
          {"keywords", FieldKind::optional_text,
           "Comma-separated topic keywords for the relevance gate (e.g.\n\"graph,rag,agent,llm\"). Matched whole-word "
           "against repo\nname/topics/description; devs hitting ≥2 distinct keywords are\nsurfaced as leads, "
           "single-keyword hits demoted to a footnote.",
           std::nullopt},
          {"stack", FieldKind::optional_text,
           "Comma-separated languages defining the seed project's stack (e.g.\n\"Rust,Python\"). Stargazers using all of "
           "them are flagged as a\nkeyword-invisible \"stack match\" to drill into.",
           std::nullopt},
          {"max_stargazers", FieldKind::optional_uint, "Cap the number of stargazers screened (most-recent first).",
           std::nullopt},
          {"element_id", FieldKind::optional_text,
           "Drill into the cached screen instead of returning the overview:\n`cohort:<key>`, `user:<login>`, "
           "`user:<login>/repo:<name>`, or\n\".../readme\". Requires a prior no-element_id call for the repo.",
           std::nullopt},
          {"refresh", FieldKind::boolean, "Re-fetch from GitHub instead of reusing the cached screen.", nlohmann::json(false)},
      },
  };
  return record;
}

// Expects the result of decode_record for ping_args. The key is spelt again here, and opt_text
// reports an unknown key as absent, so renaming the field in the record alone would silently lose
// the message.
PingArgs PingArgs::from_decoded(const nlohmann::json& decoded) {
  PingArgs args;
  args.message = opt_text(decoded, "message");
  return args;
}

// Reading with at() relies on the declared defaults: `path`, `depth` and `dirs_only` are present
// after decoding even when the caller sent nothing. Removing one of those defaults would make the
// field mandatory; making its kind optional as well would let the key go missing and at() throw.
ListSourceArgs ListSourceArgs::from_decoded(const nlohmann::json& decoded) {
  ListSourceArgs args;
  args.path = decoded.at("path").get<std::string>();
  // The declared default is stored as a signed 1 while a caller's number arrives unsigned from
  // check_value; get converts either to the same type.
  args.depth = decoded.at("depth").get<std::uint64_t>();
  args.glob = opt_text(decoded, "glob");
  args.dirs_only = decoded.at("dirs_only").get<bool>();
  return args;
}

// `file_path` has no default, but decode_record refuses a call without it, so at() finds it. The
// other seven fields stay unset when not given, which keeps "no limit sent" apart from a limit of
// 0.
ReadSourceArgs ReadSourceArgs::from_decoded(const nlohmann::json& decoded) {
  ReadSourceArgs args;
  args.file_path = decoded.at("file_path").get<std::string>();
  args.start_line = opt_uint(decoded, "start_line");
  args.end_line = opt_uint(decoded, "end_line");
  args.grep = opt_text(decoded, "grep");
  args.grep_context = opt_uint(decoded, "grep_context");
  args.max_matches = opt_uint(decoded, "max_matches");
  args.max_chars = opt_uint(decoded, "max_chars");
  args.rev = opt_text(decoded, "rev");
  return args;
}

// The object made by default_record for grep_args can be read here as well, since it fills
// `pattern` with an empty string and holds the two defaults; an empty pattern therefore does not
// prove that a caller sent one.
GrepArgs GrepArgs::from_decoded(const nlohmann::json& decoded) {
  GrepArgs args;
  args.pattern = decoded.at("pattern").get<std::string>();
  args.glob = opt_text(decoded, "glob");
  args.context = decoded.at("context").get<std::uint64_t>();
  args.max_results = opt_uint(decoded, "max_results");
  args.case_insensitive = decoded.at("case_insensitive").get<bool>();
  return args;
}

}  // namespace ferrule::args
