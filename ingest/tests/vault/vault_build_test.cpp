/*
 * Exercises the vault build from files on disk to the finished graph: walking the directory,
 * resolving note ids, building nodes and edges, and rendering the report. Each test that needs a
 * vault writes one into a temporary directory, runs one stage or the whole build on it, and
 * compares the complete lists that come back, so order matters as well as content. Graph tests
 * check the report's counts and then query the same graph, which keeps the two from drifting
 * apart. Expected messages are exact texts, and where they quote a file's location they are
 * assembled from the temporary path.
 */
#include "vault/vault_build.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "graph/engine/engine.hpp"
#include "support/temp_dir.hpp"
#include "vault/bundle_walk.hpp"
#include "vault/note_ids.hpp"

namespace vantrel::ingest::vault {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact, which the invalid UTF-8 and size cases depend on. The stream
// is a temporary, so the file is flushed and closed by the end of the statement and can be read
// straight after.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Keeps the order of the walk, so comparing the result also checks the sorting.
std::vector<std::string> rel_paths(const std::vector<BundleFile>& files) {
  std::vector<std::string> out;
  for (const BundleFile& file : files) out.push_back(file.rel_path);
  return out;
}

TEST(BundleWalk, RefusesLinksAndSkipsHiddenAndPackageDirectories) {
  tessel::testing::TempDir outside;
  // The link target really exists and is a well-formed note, so its absence from the result shows
  // that the link was refused and not merely broken.
  write(outside / "secret.md", "---\na: 1\n---\n");
  tessel::testing::TempDir vault;
  write(vault / "a.md", "x");
  write(vault / "a" / "b.md", "x");
  write(vault / "Z.md", "x");
  // A file called just `.md` counts as a note although its name starts with a dot, while the file
  // `md` below has no extension and does not.
  write(vault / ".md", "x");
  write(vault / "md", "x");
  write(vault / "notes" / ".obsidian" / "x.md", "x");
  write(vault / "node_modules" / "a.md", "x");
  write(vault / "Target" / "t.md", "x");
  write(vault / "archive" / "old" / "o.md", "x");
  write(vault / "archive" / "older" / "o.md", "x");
  write(vault / "a" / "picture.png", "x");
  write(vault / "a" / "index.md", "x");
  fs::create_symlink(outside / "secret.md", vault / "linked.md");
  fs::create_directory_symlink(outside.path(), vault / "linked_dir");
  // This link points back into the vault. Following it would list the notes of `a` a second time
  // under `loop/`.
  fs::create_directory_symlink(vault / "a", vault / "loop");
  VaultConfig config = vault_build_options(VaultDialect::loose);
  // The slashes around the entry do not matter, and it matches whole path components:
  // `archive/old` is skipped while `archive/older` is still walked.
  config.extra_skip_dirs = {"/archive/old/"};
  auto walk = walk_bundle(vault.path(), config);
  ASSERT_TRUE(walk.has_value()) << walk.error();
  // Paths are sorted by byte value, so `.md` comes first, capitals precede lower case, and `a.md`
  // precedes `a/b.md` because `.` sorts before `/`.
  EXPECT_EQ(rel_paths(walk->notes),
            (std::vector<std::string>{".md", "Target/t.md", "Z.md", "a.md", "a/b.md", "archive/older/o.md"}));
  // An index file is neither a note nor dropped; it is handed back separately, and the folder
  // tests further down show it naming its folder.
  EXPECT_EQ(rel_paths(walk->set_aside), (std::vector<std::string>{"a/index.md"}));
  EXPECT_TRUE(walk->attachments.empty());
  // The same tree under the other dialect: files that are not notes are now collected as
  // attachments, including the extensionless `md`, where the loose walk returned none.
  auto obsidian = walk_bundle(vault.path(), vault_build_options(VaultDialect::obsidian));
  ASSERT_TRUE(obsidian.has_value());
  EXPECT_EQ(rel_paths(obsidian->attachments), (std::vector<std::string>{"a/picture.png", "md"}));
}

TEST(BundleWalk, MissingAndNonDirectoryRootsAreErrors) {
  tessel::testing::TempDir vault;
  write(vault / "file.md", "x");
  // The two failures have separate messages, and both quote the path as the caller passed it.
  const auto config = vault_build_options(VaultDialect::loose);
  EXPECT_EQ(walk_bundle(vault / "missing", config).error(), "OKF bundle path does not exist: " + (vault / "missing").string());
  EXPECT_EQ(walk_bundle(vault / "file.md", config).error(), "OKF bundle path is not a directory: " + (vault / "file.md").string());
}

TEST(NoteIds, CollisionsFallBackToPathsAndCaseCollisionsWarn) {
  tessel::testing::TempDir vault;
  write(vault / "a" / "x.md", "---\nid: same\n---\n");
  write(vault / "b" / "y.md", "---\nid: same\n---\n");
  write(vault / "n.md", "---\nid: m\n---\n");
  // This note declares no id and takes `m` from its file name, which is also what `n.md` declares,
  // so a declared id and a derived one can collide.
  write(vault / "m.md", "body\n");
  write(vault / "A.md", "---\nid: Alpha\n---\n");
  // One note carries three findings: an id that differs from `Alpha` only in case, a wikilink
  // inside `tags`, and a link that climbs above the vault root.
  write(vault / "c.md", "---\nid: alpha\ntags: [\"[[T]]\"]\n---\n[x](../../up.md)\n");
  std::vector<NoteFile> files;
  // The list is built by hand, without the walk, and its order matters: notes that share an id are
  // named in this order, which is why `n.md` comes before `m.md` below.
  for (const char* path : {"a/x.md", "b/y.md", "n.md", "m.md", "A.md", "c.md"}) files.push_back({path, vault / path});
  const VaultPatterns patterns;
  const ResolvedNotes resolved = resolve_vault_note_ids(files, vault_build_options(VaultDialect::obsidian), patterns, 2);
  std::vector<std::string> ids;
  for (const ParsedNote& note : resolved.notes) ids.push_back(note.id + "@" + note.path);
  // Repaired ids keep their notes where the first ids put them.
  EXPECT_EQ(ids, (std::vector<std::string>{"Alpha@A.md", "alpha@c.md", "n@n.md", "m@m.md", "a/x@a/x.md", "b/y@b/y.md"}));
  // Collisions are listed by id, `m` before `same`, and the link error follows them although
  // `c.md` sorts earlier by path.
  EXPECT_EQ(resolved.errors,
            (std::vector<std::string>{
                "id collision: 2 notes resolve to id `m` (n.md, m.md); each falls back to its path-relative id",
                "id collision: 2 notes resolve to id `same` (a/x.md, b/y.md); each falls back to its path-relative id",
                "c.md: `../../up.md` escapes the vault root"}));
  // Ids that differ only in case are both kept and merely warned about, whereas an exact collision
  // is an error and changes the ids.
  EXPECT_EQ(resolved.warnings,
            (std::vector<std::string>{"case-insensitive id collision: `Alpha` (A.md), `alpha` (c.md)",
                                      "hub key `tags` holds wikilinks in 1 note(s) (first: c.md); the typed-edge rule "
                                      "wins and they join no hub"}));
}

// A repaired id can meet another note's id: the next pass repairs that collision too, naming the notes in
// the order the build keeps them, and case collisions are judged on the ids the repairs left.
TEST(NoteIds, ARepairedIdThatCollidesAgainIsRepairedOnTheNextPass) {
  tessel::testing::TempDir vault;
  // The first ids are z, z, p/q, S and R. Pass one repairs `z`, turning `p/q.md` into `p/q` and
  // `r.md` into `r`. That `p/q` now meets the id declared by `s.md`, so pass two gives `s.md` the
  // id `s` and leaves `p/q.md` at `p/q`.
  write(vault / "p" / "q.md", "---\nid: z\n---\n");
  write(vault / "r.md", "---\nid: z\n---\n");
  write(vault / "s.md", "---\nid: p/q\n---\n");
  write(vault / "t.md", "---\nid: S\n---\n");
  write(vault / "u.md", "---\nid: R\n---\n");
  std::vector<NoteFile> files;
  for (const char* path : {"p/q.md", "r.md", "s.md", "t.md", "u.md"}) files.push_back({path, vault / path});
  const VaultPatterns patterns;
  const ResolvedNotes resolved =
      resolve_vault_note_ids(files, vault_build_options(VaultDialect::obsidian), patterns, 2);
  std::vector<std::string> ids;
  for (const ParsedNote& note : resolved.notes) ids.push_back(note.id + "@" + note.path);
  // The positions still follow the first ids R, S, p/q, z, z, although the ids shown are the
  // repaired ones.
  EXPECT_EQ(ids, (std::vector<std::string>{"R@u.md", "S@t.md", "s@s.md", "p/q@p/q.md", "r@r.md"}));
  EXPECT_EQ(resolved.errors,
            (std::vector<std::string>{
                "id collision: 2 notes resolve to id `z` (p/q.md, r.md); each falls back to its path-relative id",
                "id collision: 2 notes resolve to id `p/q` (s.md, p/q.md); each falls back to its path-relative id"}));
  // Neither pair existed at the start: `r` and `s` are both products of repairs, so checking case
  // before the repairs would have found nothing.
  EXPECT_EQ(resolved.warnings,
            (std::vector<std::string>{"case-insensitive id collision: `R` (u.md), `r` (r.md)",
                                      "case-insensitive id collision: `S` (t.md), `s` (s.md)"}));
}

TEST(NoteIds, UnreadableAndBrokenNotesAreReportedNotDropped) {
  tessel::testing::TempDir vault;
  write(vault / "ok.md", "---\na: 1\n---\n");
  write(vault / "bad.md", std::string("---\na: 1\n---\n\xFF\xFE broken"));
  // Five times 2^20 is 5242880 bytes of body, above the 4194304-byte ceiling named in the message.
  write(vault / "big.md", "---\na: 1\n---\n" + std::string(5u << 20, 'x'));
  // `gone.md` is listed but was never written, which stands for a file that disappears between the
  // walk and the read.
  std::vector<NoteFile> files{{"ok.md", vault / "ok.md"}, {"bad.md", vault / "bad.md"}, {"big.md", vault / "big.md"},
                              {"gone.md", vault / "gone.md"}};
  const VaultPatterns patterns;
  const ResolvedNotes resolved = resolve_vault_note_ids(files, vault_build_options(VaultDialect::loose), patterns, 2);
  // Only `ok.md` yields a note. Each of the other three is left out of the notes and leaves one
  // error, and none of them stops the rest.
  ASSERT_EQ(resolved.notes.size(), 1u);
  EXPECT_EQ(resolved.errors,
            (std::vector<std::string>{"bad.md: reading " + (vault / "bad.md").string() + ": is not valid UTF-8",
                                      "big.md: reading " + (vault / "big.md").string() +
                                          ": is larger than the 4194304-byte document ceiling",
                                      "gone.md: reading " + (vault / "gone.md").string() + ": cannot be read"}));
}

// Rows of a query over the built graph, one line per row.
std::vector<std::string> rows(const std::shared_ptr<tessel::graph::dir_graph::DirGraph>& graph, const std::string& cypher) {
  tessel::graph::engine::Engine engine;
  auto result = engine.query(*graph, cypher, {});
  // A failed query is recorded as a test failure and yields no rows, so the calling test carries
  // on to its own comparison instead of reading a missing result.
  if (!result) {
    ADD_FAILURE() << result.error().message();
    return {};
  }
  const std::string csv = tessel::graph::engine::result_csv(*result);
  std::vector<std::string> lines;
  std::size_t start = csv.find('\n') + 1;  // past the header
  while (start < csv.size()) {
    std::size_t end = csv.find('\n', start);
    // The last line may lack a newline; it then ends where the text ends.
    if (end == std::string::npos) end = csv.size();
    std::string line = csv.substr(start, end - start);
    if (line.ends_with('\r')) line.pop_back();
    // Cells are joined with `|` to keep the expected rows readable. A comma inside a value would
    // be replaced too, and a null shows up as an empty cell.
    std::replace(line.begin(), line.end(), ',', '|');
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST(VaultBuild, NotesTagsLinksAndDanglingTargetsBecomeTheGraph) {
  tessel::testing::TempDir vault;
  // The tag `Rust` appears both in the front matter and in the body, and must still give one tag
  // node and one edge.
  write(vault / "Projects" / "Alpha.md",
        "---\ntype: Project\ntags: [Rust, db]\nstatus: active\n---\n# Alpha\nSee [[Beta]], [[Missing Page]] and "
        "[site](https://e.org/x). #Rust #new\n");
  // `B2` is this note's own alias, and `missing page` differs from Alpha's `Missing Page` only in
  // case.
  write(vault / "Beta.md", "---\naliases: [B2]\n---\nBack to [[Projects/Alpha]] and [[B2]] and [[missing page]].\n");
  write(vault / "Gamma.md", "Links [[beta]] by slug. [[Missing Page]]\n");
  write(vault / ".obsidian" / "app.md", "ignored");
  auto build = build_vault_graph(vault.path(), vault_build_options(VaultDialect::obsidian), 2);
  ASSERT_TRUE(build.has_value()) << build.error();
  const VaultBuildReport& report = build->report;
  EXPECT_EQ(report.files_scanned, 3u);
  EXPECT_EQ(report.concepts, 3u);
  // The two concepts are the two spellings of the missing page, and the single folder is
  // `Projects`. The three tags are `rust`, `db` and `new`.
  EXPECT_EQ(report.nodes, (std::map<std::string, std::uint64_t>{
                              {"Concept", 2}, {"Folder", 1}, {"Note", 2}, {"Project", 1}, {"Source", 1}, {"Tag", 3}}));
  // Counts distinct targets, not links: `Missing Page` is named by Alpha and by Gamma but counts
  // once, while the lower-case spelling is a target of its own.
  EXPECT_EQ(report.dangling_links, 2u);
  EXPECT_EQ(report.warnings, (std::vector<std::string>{"dangling link: `Missing Page`", "dangling link: `missing page`"}));
  // Alpha and Beta contribute three links each and Gamma two, which makes eight.
  EXPECT_EQ(report.edges, (std::map<std::string, std::uint64_t>{{"CONTAINS", 1}, {"LINKS_TO", 8}, {"TAGGED", 3}}));
  // A note's own alias resolves to the note itself; "beta" finds Beta through its slug.
  EXPECT_EQ(rows(build->graph, "MATCH (a)-[:LINKS_TO]->(b) RETURN a.id, labels(b)[0], b.id ORDER BY a.id, b.id"),
            (std::vector<std::string>{"Alpha|Note|Beta", "Alpha|Concept|Missing Page", "Alpha|Source|https://e.org/x",
                                      "Beta|Project|Alpha", "Beta|Note|Beta", "Beta|Concept|missing page",
                                      "Gamma|Note|Beta", "Gamma|Concept|Missing Page"}));
  // A tag's id is lower-cased so that spellings meet in one node, while the title keeps the
  // spelling `Rust`.
  EXPECT_EQ(rows(build->graph, "MATCH (n:Project)-[:TAGGED]->(t:Tag) RETURN t.id, t.title ORDER BY t.id"),
            (std::vector<std::string>{"db|db", "new|new", "rust|Rust"}));
}

TEST(VaultBuild, HostileVaultsEndInReportsNotFailures) {
  tessel::testing::TempDir outside;
  write(outside / "out.md", "---\na: 1\n---\n");
  tessel::testing::TempDir vault;
  // At a little over 3 MB the file stays below the document ceiling, so the run of brackets really
  // is parsed and not turned away for its size.
  write(vault / "long.md", "---\na: 1\n---\n" + std::string(3u << 20, '[') + "[[x]]\n");
  write(vault / "cycle_a.md", "---\na: 1\n---\n[[cycle_b]] [x](../../../etc/passwd.md)\n");
  write(vault / "cycle_b.md", "---\na: 1\n---\n[[cycle_a]]\n");
  // The byte C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte, so the note
  // cannot be decoded.
  write(vault / "utf.md", std::string("---\na: 1\n---\n\xC3\x28"));
  // One note naming a hundred thousand distinct pages, each twice: one link and one provisional concept each.
  std::string many = "---\na: 1\n---\n";
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 100000; ++i) many += "[[p" + std::to_string(i) + "]] ";
  }
  write(vault / "many.md", many);
  fs::create_symlink(outside / "out.md", vault / "escape.md");
  auto build = build_vault_graph(vault.path(), vault_build_options(VaultDialect::loose), 2);
  ASSERT_TRUE(build.has_value()) << build.error();
  // The five are long, cycle_a, cycle_b, utf and many; the symbolic link is not scanned. `utf.md`
  // then fails to decode, which leaves four concepts.
  EXPECT_EQ(build->report.files_scanned, 5u);
  EXPECT_EQ(build->report.concepts, 4u);
  EXPECT_EQ(build->report.dangling_links, 100002u);  // the pages, the bracket run and etc/passwd
  // 100000 from `many`, one from `long`, two from `cycle_a` and one from `cycle_b`. The second
  // round of page links adds none.
  EXPECT_EQ(build->report.edges.at("LINKS_TO"), 100004u);
  EXPECT_EQ(build->report.errors,
            (std::vector<std::string>{"utf.md: reading " + (vault / "utf.md").string() + ": is not valid UTF-8"}));
  // A link that climbs out of the vault is normalised inside it and read from nothing outside; a 3 MB run of
  // brackets is one wiki link whose target is the run.
  EXPECT_EQ(rows(build->graph, "MATCH (a)-[:LINKS_TO]->(b) WHERE a.id <> 'many' RETURN a.id, left(b.id, 7), size(b.id) ORDER BY a.id, b.id"),
            (std::vector<std::string>{"cycle_a|cycle_b|7", "cycle_a|etc/pas|10", "cycle_b|cycle_a|7",
                                      "long|[[[[[[[|" + std::to_string((3u << 20) + 1)}));
}

TEST(VaultBuild, AnUnreadableFolderIsReported) {
  tessel::testing::TempDir vault;
  write(vault / "shut" / "a.md", "---\na: 1\n---\n");
  write(vault / "open.md", "---\na: 1\n---\n");
  ::chmod((vault / "shut").c_str(), 0);
  // Permissions bind every user but the superuser: the build runs in a child that gives up its rights first.
  const pid_t child = ::fork();
  // A negative result means that no child exists, so there would be nothing to wait for.
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed before the user, because once the superuser's identity is gone the
    // process may no longer change its group. Exit code 2 keeps a failure to drop rights apart
    // from a wrong report.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    auto build = build_vault_graph(vault.path(), vault_build_options(VaultDialect::loose), 1);
    // Expects `open.md` as the only concept and the folder as the only error. The child then
    // leaves through `_exit`, which runs no destructors, so the temporary directory is not removed
    // while the parent still uses it.
    const bool reported = build && build->report.concepts == 1 && build->report.errors.size() == 1 &&
                          build->report.errors[0] == "cannot list directory shut: Permission denied";
    ::_exit(reported ? 0 : 1);
  }
  int status = 0;
  // The parent waits before it restores the permissions, otherwise the child could find the folder
  // readable. They are restored ahead of the status checks, so a failing check does not leave a
  // locked folder behind for the cleanup.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod((vault / "shut").c_str(), 0755);
  // The exit code is only meaningful after a normal exit; a child killed by a signal is caught
  // here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "exit 1: the unreadable folder was not reported as expected";
}

}  // namespace
}  // namespace vantrel::ingest::vault

namespace vantrel::ingest::vault {
namespace {

TEST(VaultReport, RendersEveryCountThenTheMessages) {
  // An empty report still prints every line, with `none` for empty maps and lists, so readers can
  // rely on each line being present.
  EXPECT_EQ(vault_build_report_text({}),
            "files scanned: 0\nconcepts: 0\nnodes: none\nedges: none\ndangling links: 0\nfolder notes: 0\n"
            "missing attachments: 0 (0 ambiguous)\nindexes declared: 0\ntext indexes built: 0\nskills imported: 0\n"
            "recipes imported: 0\nforced chunk splits: 0\nembed targets: none\nerrors: none\nwarnings: none\n");
  VaultBuildReport report;
  // `Tag` is given first but `Note` is printed first, because the counts are listed in key order.
  report.nodes = {{"Tag", 2}, {"Note", 3}};
  report.warnings = {"a", "b"};
  report.embed_targets = {{"Note", "body"}, {"Tag", "title"}};
  const std::string text = vault_build_report_text(report);
  // The newlines on both sides of the searched text make it match a complete line and not part of
  // a longer one.
  EXPECT_NE(text.find("\nnodes: Note 3, Tag 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nembed targets: Note.body, Tag.title\n"), std::string::npos) << text;
  // Messages close the report. A list that is not empty shows its count and one indented entry per
  // message.
  EXPECT_TRUE(text.ends_with("errors: none\nwarnings (2):\n  - a\n  - b\n")) << text;
}

}  // namespace
}  // namespace vantrel::ingest::vault

namespace vantrel::ingest::vault {
namespace {

TEST(VaultBuild, NoteTypesThatNameTheBuildsOwnLabelsOrOddTextsStillBuild) {
  tessel::testing::TempDir vault;
  // A space, a backtick and a leading digit are all things that a bare Cypher label cannot
  // contain, so these types need quoting wherever they are used as labels.
  write(vault / "a.md", "---\ntype: \"a b\"\n---\n");
  write(vault / "b.md", "---\ntype: \"`x`\"\n---\n");
  write(vault / "c.md", "---\ntype: \"1abc\"\n---\n");
  write(vault / "e.md", "---\ntype: Tag\ntags: [x]\n---\n");
  write(vault / "f.md", "---\ntype: Source\n---\n[x](https://a.b)\n");
  auto build = build_vault_graph(vault.path(), vault_build_options(VaultDialect::loose), 1);
  ASSERT_TRUE(build.has_value()) << build.error();
  EXPECT_EQ(build->report.concepts, 5u);
  // A note typed Tag or Source shares its node type with the hubs and sources of the build.
  EXPECT_EQ(rows(build->graph, "MATCH (t:Tag) RETURN t.id ORDER BY t.id"), (std::vector<std::string>{"e", "x"}));
  EXPECT_EQ(rows(build->graph, "MATCH (s:Source) RETURN s.id ORDER BY s.id"), (std::vector<std::string>{"f", "https://a.b"}));
  // The type is kept as written, space included, and is reachable through a quoted label.
  EXPECT_EQ(rows(build->graph, "MATCH (n:`a b`) RETURN n.id"), (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace vantrel::ingest::vault

namespace vantrel::ingest::vault {
namespace {

TEST(VaultFolders, FoldersHoldTheirNotesAndIndexFilesNameThem) {
  tessel::testing::TempDir vault;
  // Lies in the root, which gets no folder node, so this note appears in no CONTAINS row.
  write(vault / "top.md", "---\na: 1\n---\n");
  write(vault / "a" / "d.md", "---\na: 1\n---\n");
  write(vault / "a" / "b" / "c.md", "---\na: 1\n---\n");
  write(vault / "a" / "index.md", "\n# Alpha Project\nWork on alpha.\n");
  // `#nohash` has no space after the hash and is therefore text, not a heading: it becomes the
  // description. The title comes from the second line and keeps its trailing `#`.
  write(vault / "a" / "b" / "index.md", "#nohash\n## Sub #\n");
  // A folder holding nothing but an index file gets no node, so `Empty` must not turn up among the
  // folders.
  write(vault / "only_files" / "index.md", "# Empty\n");
  auto build = build_vault_graph(vault.path(), vault_build_options(VaultDialect::loose), 1);
  ASSERT_TRUE(build.has_value()) << build.error();
  EXPECT_EQ(rows(build->graph, "MATCH (f:Folder) RETURN f.id, f.title, f.description ORDER BY f.id"),
            (std::vector<std::string>{"a|Alpha Project|Work on alpha.", "a/b|Sub #|#nohash"}));
  // Each folder holds only its direct children: `a` contains the folder `a/b` and the note `a/d`,
  // while `a/b/c` hangs from `a/b`.
  EXPECT_EQ(rows(build->graph, "MATCH (f:Folder)-[:CONTAINS]->(x) RETURN f.id, x.id ORDER BY f.id, x.id"),
            (std::vector<std::string>{"a|a/b", "a|a/d", "a/b|a/b/c"}));
  EXPECT_EQ(build->report.folder_notes, 0u);
}

TEST(VaultFolders, ObsidianFolderNotesStandForTheirFolders) {
  tessel::testing::TempDir vault;
  // `projects.md` beside the folder and `projects/projects.md` inside it both claim to be the
  // folder's note. Only one can be, so the count below is 1.
  write(vault / "projects.md", "# Projects\n");
  write(vault / "projects" / "x.md", "x\n");
  write(vault / "projects" / "projects.md", "inner\n");
  write(vault / "projects" / "sub" / "y.md", "y\n");
  auto build = build_vault_graph(vault.path(), vault_build_options(VaultDialect::obsidian), 1);
  ASSERT_TRUE(build.has_value()) << build.error();
  EXPECT_EQ(build->report.folder_notes, 1u);
  // Both files take the id "projects" from their names; the collision falls back to their paths first.
  EXPECT_EQ(build->report.errors,
            (std::vector<std::string>{"id collision: 2 notes resolve to id `projects` (projects.md, projects/projects.md); "
                                      "each falls back to its path-relative id",
                                      "folder note declared twice for `projects/`: `projects.md` and "
                                      "`projects/projects.md`; `projects.md` is used"}));
  // The folder note takes the place of its folder, so `projects` has no Folder node and only the
  // subfolder remains.
  EXPECT_EQ(rows(build->graph, "MATCH (f:Folder) RETURN f.id"), (std::vector<std::string>{"projects/sub"}));
  // Notes in the folder hang from the folder note by CHILD_OF. The inner `projects.md`, which lost
  // the claim, is treated as an ordinary child.
  EXPECT_EQ(rows(build->graph, "MATCH (a)-[:CHILD_OF]->(b) RETURN a.file_path, b.file_path ORDER BY a.file_path"),
            (std::vector<std::string>{"projects/projects.md|projects.md", "projects/x.md|projects.md"}));
  // Subfolders are still linked by CONTAINS, here starting from the note that stands for the
  // parent folder.
  EXPECT_EQ(rows(build->graph, "MATCH (a)-[:CONTAINS]->(b) RETURN a.id, b.id ORDER BY a.id, b.id"),
            (std::vector<std::string>{"projects|projects/sub", "projects/sub|y"}));
}

}  // namespace
}  // namespace vantrel::ingest::vault

namespace vantrel::ingest::vault {
namespace {

TEST(VaultAttachments, ReferencedFilesBecomeImagesAndAttachmentsAndMissingOnesAreReported) {
  tessel::testing::TempDir vault;
  // The references cover each way of resolving: relative to the note, through `..`, by file name
  // alone (`logo.svg` lies in `other/`), nowhere at all, and by a name that two files share. The
  // last one points to `img/cat.png`, which does not exist there, and is found by its file name
  // under `notes/`.
  write(vault / "notes" / "n.md",
        "# Trip\n![a cat](img/cat.png) ![a cat](img/cat.png) [plan](../docs/plan.pdf) ![[logo.svg]] ![](gone.png) "
        "![x](dup.png) ![](../img/cat.png)\n");
  write(vault / "notes" / "img" / "cat.png", "PNG");
  write(vault / "docs" / "plan.pdf", "PDF1");
  write(vault / "other" / "logo.svg", "<svg/>");
  write(vault / "a" / "dup.png", "1");
  write(vault / "b" / "dup.png", "2");
  // No note refers to this file, so it must get no node.
  write(vault / "unused.png", "x");
  auto build = build_vault_graph(vault.path(), vault_build_options(VaultDialect::obsidian), 1);
  ASSERT_TRUE(build.has_value()) << build.error();
  // `gone.png` and `dup.png` both count as missing; `dup.png` is also the one ambiguous case, so
  // the second count is part of the first.
  EXPECT_EQ(build->report.missing_attachments, 2u);
  EXPECT_EQ(build->report.ambiguous_attachments, 1u);
  // The text of an image is its alt texts and the titles of the notes that show it, one per line.
  EXPECT_EQ(rows(build->graph, "MATCH (i:Image) RETURN i.id, i.mime, i.size_bytes, left(i.text, 5), size(i.text), "
                               "i.missing ORDER BY i.id"),
            (std::vector<std::string>{"dup.png|||||true", "gone.png|||||true", "notes/img/cat.png|image/png|3|a cat|10|"}));
  EXPECT_EQ(rows(build->graph, "MATCH (a:Attachment) RETURN a.id, a.mime, a.title ORDER BY a.id"),
            (std::vector<std::string>{"docs/plan.pdf|application/pdf|plan.pdf", "other/logo.svg|image/svg+xml|logo.svg"}));
  // The same reference twice is one edge; the same image through another path and without alt text is another.
  EXPECT_EQ(rows(build->graph, "MATCH (:notes)-[r:HAS_IMAGE]->(i) RETURN r.ordinal, i.id, r.alt, r.section ORDER BY r.ordinal"),
            (std::vector<std::string>{"0|notes/img/cat.png|a cat|Trip", "1|gone.png||Trip", "2|dup.png|x|Trip",
                                      "3|notes/img/cat.png||Trip"}));
  // Looked up singly, so other warnings and their order do not matter here.
  const auto& warnings = build->report.warnings;
  EXPECT_NE(std::ranges::find(warnings, "missing attachment: `gone.png`"), warnings.end());
  EXPECT_NE(std::ranges::find(warnings, "missing attachment `dup.png`: the filename matches `a/dup.png`, `b/dup.png` "
                                        "\xE2\x80\x94 qualify it"),
            warnings.end());
}

}  // namespace
}  // namespace vantrel::ingest::vault

namespace vantrel::ingest::vault {
namespace {

// Links that make the same row (source, target and properties) are one edge, the first kept, whether they
// are written alike or only resolve to the same note; a link whose section or anchor differs is an edge of
// its own.
struct TwinLinkCase {
  // Used as the suffix of the test name, so it must be unique and limited to letters, digits and
  // underscores.
  const char* name;
  const char* body;
  std::vector<std::string> edges;  // section|anchor of each LINKS_TO edge from a to b, ordered (no anchor last)
};

class TwinLinks : public ::testing::TestWithParam<TwinLinkCase> {};

TEST_P(TwinLinks, AreOneEdge) {
  tessel::testing::TempDir vault;
  write(vault / "a.md", GetParam().body);
  write(vault / "b.md", "# B\n");
  auto build = build_vault_graph(vault.path(), vault_build_options(VaultDialect::obsidian), 2);
  ASSERT_TRUE(build.has_value()) << build.error();
  // The report's total is compared as well as the rows, so a stray link edge between any other
  // pair of nodes would also fail the test.
  EXPECT_EQ(build->report.edges["LINKS_TO"], GetParam().edges.size());
  EXPECT_EQ(rows(build->graph, "MATCH (:Note {concept_id: 'a'})-[r:LINKS_TO]->(:Note {concept_id: 'b'}) "
                               "RETURN r.section, r.anchor ORDER BY r.section, r.anchor"),
            GetParam().edges);
}

// In `anchors`, four links give three edges because `b#x` occurs twice. In `front_matter_and_body`
// the body link stands before any heading, so it has no section and merges with the front matter
// link; under `# S` in the last case it has one, and two edges remain. An empty part on either
// side of `|` is a missing section or anchor, and missing values sort last.
INSTANTIATE_TEST_SUITE_P(
    Rows, TwinLinks,
    ::testing::Values(
        TwinLinkCase{"same_link_twice", "# S\n[[b]] and [[b]]\n", {"S|"}},
        TwinLinkCase{"wiki_and_markdown_alike", "# S\n[[b]] then [x](b.md)\n", {"S|"}},
        TwinLinkCase{"two_sections", "# S\n[[b]]\n# T\n[[b]]\n[[b]]\n", {"S|", "T|"}},
        TwinLinkCase{"anchors", "# S\n[[b#x]] [[b#y]] [[b#x]] [[b]]\n", {"S|x", "S|y", "S|"}},
        TwinLinkCase{"twins_far_apart", "# S\n[[b]]\n# T\n[[b]]\n# S\n[[b]]\n", {"S|", "T|"}},
        TwinLinkCase{"front_matter_and_body", "---\nlinks_to: \"[[b]]\"\n---\n[[b]]\n", {"|"}},
        TwinLinkCase{"targets_that_resolve_alike", "# S\n[[b]], [[B]] and [[ b ]]\n", {"S|"}},
        TwinLinkCase{"front_matter_and_section", "---\nlinks_to: \"[[b]]\"\n---\n# S\n[[b]]\n", {"S|", "|"}}),
    [](const ::testing::TestParamInfo<TwinLinkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::ingest::vault
