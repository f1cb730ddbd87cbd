#include <gtest/gtest.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "codec/json/json_tree.hpp"
#include "freshness/fingerprint.hpp"
#include "freshness/sidecar.hpp"
#include "freshness/status_command.hpp"
#include "graph/parallel/thread_start.hpp"
#include "process/child_process.hpp"
#include "support/param_names.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::cli::freshness {
namespace {

namespace fs = std::filesystem;
using tessel::testing::TempDir;

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string fingerprint_of(const fs::path& root) { return source_fingerprint(root.string(), std::nullopt, {}).value(); }

// ---- Which files make up the source state ----

struct NameCase {
  const char* name;
  bool tracked;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class TrackedFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(TrackedFileName, FollowsExtensionAndManifestRules) {
  EXPECT_EQ(is_tracked_file_name(GetParam().name), GetParam().tracked);
}

INSTANTIATE_TEST_SUITE_P(Freshness, TrackedFileName,
                         ::testing::Values(NameCase{"main.rs", true}, NameCase{"main.RS", true},
                                           NameCase{"Cargo.toml", true}, NameCase{"PACKAGE.JSON", true},
                                           NameCase{"pyproject.toml", true}, NameCase{"README.md", true},
                                           NameCase{"notes.MDX", true}, NameCase{"guide.rst", true},
                                           NameCase{"script.R", true}, NameCase{".hidden.py", true},
                                           NameCase{".py", false}, NameCase{".gitignore", false},
                                           NameCase{"Makefile", false}, NameCase{"data.json", false},
                                           NameCase{"x.py.bak", false}, NameCase{"bad\xff.py", false}),
                         [](const auto& info) { return tessel::test_support::gtest_literal_name(info.param.name); });

// ---- Working-tree fingerprints ----

class WorkingTreeFingerprint : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() / "tree";
    write_text(root_ / "pkg" / "a.py", "def a():\n    pass\n");
    write_text(root_ / "pkg" / "b.py", "import a\n");
    before_ = fingerprint_of(root_);
  }
  TempDir dir_;
  fs::path root_;
  std::string before_;
};

TEST_F(WorkingTreeFingerprint, EmptyTreeIsTheHashOfItsPathAlone) {
  const fs::path empty = dir_.path() / "empty";
  fs::create_directories(empty);
  Fnv1a64 expected;
  expected.fold(empty.string());
  EXPECT_EQ(fingerprint_of(empty), expected.text());
  EXPECT_TRUE(fingerprint_of(empty).starts_with("fnv1a64:"));
  EXPECT_EQ(fingerprint_of(empty).size(), 8u + 16u);
}

TEST_F(WorkingTreeFingerprint, IsStableAndIgnoresTouches) {
  EXPECT_EQ(fingerprint_of(root_), before_);
  fs::last_write_time(root_ / "pkg" / "a.py", fs::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_EQ(fingerprint_of(root_), before_);
}

TEST_F(WorkingTreeFingerprint, MovingTheTreeChangesIt) {
  const fs::path moved = dir_.path() / "moved";
  fs::rename(root_, moved);
  EXPECT_NE(fingerprint_of(moved), before_);
}

// The hashing threads the system refuses leave their files to the calling thread: the fingerprint is the
// same whatever number of them started.
TEST_F(WorkingTreeFingerprint, IsTheSameWhenHashingThreadsAreRefused) {
  for (int i = 0; i < 40; ++i) write_text(root_ / "many" / ("m" + std::to_string(i) + ".py"), "x = " + std::to_string(i) + "\n");
  const std::string unhindered = fingerprint_of(root_);
  for (const unsigned allowed : {0u, 1u, 2u}) {
    tessel::graph::parallel::ThreadStartRefusal refusal(allowed);
    EXPECT_EQ(fingerprint_of(root_), unhindered) << allowed;
  }
}

struct ChangeCase {
  const char* name;
  void (*change)(const fs::path& root);
  bool changes_fingerprint;
};
void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class WorkingTreeChange : public WorkingTreeFingerprint, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(WorkingTreeChange, ChangesFingerprintOnlyWhenTrackedStateChanges) {
  GetParam().change(root_);
  EXPECT_EQ(fingerprint_of(root_) != before_, GetParam().changes_fingerprint);
}

INSTANTIATE_TEST_SUITE_P(
    Freshness, WorkingTreeChange,
    ::testing::Values(
        ChangeCase{"edit_bytes", [](const fs::path& r) { write_text(r / "pkg" / "a.py", "def a():\n    return 1\n"); }, true},
        ChangeCase{"rename_file", [](const fs::path& r) { fs::rename(r / "pkg" / "a.py", r / "pkg" / "c.py"); }, true},
        ChangeCase{"add_file", [](const fs::path& r) { write_text(r / "pkg" / "d.py", ""); }, true},
        ChangeCase{"delete_file", [](const fs::path& r) { fs::remove(r / "pkg" / "b.py"); }, true},
        ChangeCase{"add_readme", [](const fs::path& r) { write_text(r / "README.md", "# x\n"); }, true},
        ChangeCase{"add_cargo_manifest", [](const fs::path& r) { write_text(r / "Cargo.toml", "[package]\n"); }, true},
        ChangeCase{"add_untracked_file", [](const fs::path& r) { write_text(r / "Makefile", "all:\n"); }, false},
        ChangeCase{"add_under_node_modules",
                   [](const fs::path& r) { write_text(r / "node_modules" / "x" / "i.js", "x"); }, false},
        ChangeCase{"add_under_hidden_directory", [](const fs::path& r) { write_text(r / ".git" / "h.py", "x"); }, false},
        ChangeCase{"add_symlink_to_tracked",
                   [](const fs::path& r) { fs::create_symlink(r / "pkg" / "a.py", r / "pkg" / "link.py"); }, false}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.name); });

TEST(Freshness, FileOrderDoesNotDependOnListingOrComponentPunctuation) {
  // "a/b" sorts before "a.b": paths compare component by component.
  TempDir dir;
  write_text(dir.path() / "a" / "b.py", "1");
  write_text(dir.path() / "a.b.py", "2");
  Fnv1a64 expected;
  expected.fold(dir.path().string());
  for (const auto& [relative, bytes] : {std::pair{"a/b.py", "1"}, std::pair{"a.b.py", "2"}}) {
    Fnv1a64 file;
    file.fold(relative);
    file.fold(bytes);
    expected.fold_u64(file.value());
  }
  EXPECT_EQ(fingerprint_of(dir.path()), expected.text());
}

// A file larger than the build parses (the build records it "too_large") adds its size and modification time to
// the source state instead of its bytes, so a check never reads gigabytes the graph never held: an edit that keeps
// both is not seen, one that changes either is, and a file of exactly the bound is still read. The files are
// sparse and cost no disk.
struct LargeFileCase {
  const char* name;
  std::uint64_t size;
  void (*change)(const fs::path& file);
  bool changes_fingerprint;
};
void PrintTo(const LargeFileCase& c, std::ostream* out) { *out << c.name; }

// Overwrites the first byte and puts the modification time back.
void edit_keeping_size_and_time(const fs::path& file) {
  const fs::file_time_type time = fs::last_write_time(file);
  {
    std::fstream stream(file, std::ios::binary | std::ios::in | std::ios::out);
    stream.seekp(0);
    stream.put('x');
  }
  fs::last_write_time(file, time);
}

class LargeSourceFile : public ::testing::TestWithParam<LargeFileCase> {};

TEST_P(LargeSourceFile, AboveTheBuildsBoundCountsBySizeAndTime) {
  TempDir dir;
  const fs::path root = dir.path() / "tree";
  write_text(root / "m.py", "x = 1\n");
  write_text(root / "big.c", "");
  fs::resize_file(root / "big.c", GetParam().size);
  const std::string before = fingerprint_of(root);
  // The build's ledger values the unparsed file by the same rule.
  auto ledger = open_working_tree_state(root.string());
  ASSERT_TRUE(ledger);
  EXPECT_EQ(working_tree_fingerprint(root.string(), **ledger), before);
  GetParam().change(root / "big.c");
  EXPECT_EQ(fingerprint_of(root) != before, GetParam().changes_fingerprint);
}

INSTANTIATE_TEST_SUITE_P(
    Freshness, LargeSourceFile,
    ::testing::Values(
        LargeFileCase{"above_bound_edit_keeping_size_and_time", kUnreadSourceFileBytes + 1, edit_keeping_size_and_time,
                      false},
        LargeFileCase{"at_bound_edit_keeping_size_and_time", kUnreadSourceFileBytes, edit_keeping_size_and_time, true},
        LargeFileCase{"above_bound_touched",
                      kUnreadSourceFileBytes + 1,
                      [](const fs::path& f) { fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(1)); },
                      true},
        LargeFileCase{"above_bound_grown", kUnreadSourceFileBytes + 1,
                      [](const fs::path& f) { fs::resize_file(f, kUnreadSourceFileBytes + 2); }, true}),
    tessel::test_support::CaseName{});

// A chain of directories with 200-byte names below `parent`, made and removed through descriptors of open
// directories, so that it reaches past PATH_MAX, which no call given a whole path accepts. As root, permission
// bits deny nothing; a path the system cannot take is the unreadable entry every machine can make.
class DeepChain {
 public:
  static inline const std::string kName = std::string(200, 'd');

  DeepChain(const fs::path& parent, std::size_t levels) {
    fds_.push_back(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; i < levels; ++i) {
      EXPECT_EQ(::mkdirat(fds_.back(), kName.c_str(), 0755), 0);
      fds_.push_back(::openat(fds_.back(), kName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      EXPECT_GE(fds_.back(), 0);
    }
  }
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;
  ~DeepChain() {
    for (const auto& [level, name] : files_) ::unlinkat(fds_[level], name.c_str(), 0);
    for (std::size_t level = fds_.size() - 1; level > 0; --level) {
      ::close(fds_[level]);
      ::unlinkat(fds_[level - 1], kName.c_str(), AT_REMOVEDIR);
    }
    ::close(fds_[0]);
  }

  // Writes `name` into the directory `level` steps below the parent.
  void write(std::size_t level, const std::string& name, std::string_view text) {
    const int fd = ::openat(fds_[level], name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    files_.emplace_back(level, name);
  }

  // The most levels whose deepest directory's path below `parent` stays shorter than PATH_MAX.
  static std::size_t levels_within_path_max(const fs::path& parent) {
    return (PATH_MAX - 1 - parent.native().size()) / (kName.size() + 1);
  }

 private:
  std::vector<int> fds_;
  std::vector<std::pair<std::size_t, std::string>> files_;
};

struct UnreachableCase {
  const char* name;
  std::size_t levels_past_limit;  // added to the levels that stay within PATH_MAX
  std::size_t leaf_name_bytes;    // the tracked file's name, ".py" included
};
void PrintTo(const UnreachableCase& c, std::ostream* out) { *out << c.name; }

class UnreachableEntry : public ::testing::TestWithParam<UnreachableCase> {};

// A tracked file that cannot be read, or one inside a directory that cannot be listed, is left out of the
// source state as the build's walk leaves it out of the graph: the fingerprint is that of the tree without it,
// where it used to fail the whole build or status with a message naming no path.
TEST_P(UnreachableEntry, IsLeftOutInsteadOfFailingTheFingerprint) {
  TempDir dir;
  const fs::path root = dir.path() / "tree";
  write_text(root / "a.py", "a = 1\n");
  const std::size_t within = DeepChain::levels_within_path_max(root);
  const std::size_t levels = within + GetParam().levels_past_limit;
  DeepChain chain(root, levels);
  chain.write(1, "near.py", "reachable = True\n");
  const std::string expected = fingerprint_of(root);
  chain.write(levels, std::string(GetParam().leaf_name_bytes - 3, 'f') + ".py", "unreachable = True\n");
  auto fingerprint = source_fingerprint(root.string(), std::nullopt, {});
  ASSERT_TRUE(fingerprint) << fingerprint.error().chain_text();
  EXPECT_EQ(*fingerprint, expected);
}

INSTANTIATE_TEST_SUITE_P(Freshness, UnreachableEntry,
                         ::testing::Values(UnreachableCase{"file_path_past_path_max", 0, 250},
                                           UnreachableCase{"directory_past_path_max", 1, 7}),
                         tessel::test_support::CaseName{});

TEST(Freshness, UnlistableWalkRootNamesItsPath) {
  TempDir dir;
  std::vector<TrackedFile> files;
  const auto collected = collect_source_files(dir.path(), dir.path() / "gone", files);
  ASSERT_FALSE(collected);
  EXPECT_EQ(collected.error().chain_text(),
            "could not read source directory " + (dir.path() / "gone").string() + ": No such file or directory");
}

TEST(Freshness, ManifestSourceHashesItsDirectory) {
  TempDir dir;
  write_text(dir.path() / "pyproject.toml", "[project]\n");
  write_text(dir.path() / "m.py", "x = 1\n");
  const std::string manifest = (dir.path() / "pyproject.toml").string();
  Fnv1a64 expected;
  expected.fold(manifest);
  ASSERT_TRUE(fingerprint_files_parallel(dir.path(), expected));
  EXPECT_EQ(source_fingerprint(manifest, std::nullopt, {}).value(), expected.text());
}

// The ledger a build hands its parse: a parsed file is valued from the bytes the parse reports (so a change
// made after the parse read it shows as a different state), the files the build reads before its parse
// (manifests) and the files it never parses are valued when the ledger opens, and every file no parse
// reported is read at the end; with reports of the bytes on disk the result is the plain fingerprint.
struct LedgerCase {
  const char* name;
  const char* reported_file;  // relative to the tree; empty: no report
  const char* reported_bytes;
  bool equals_disk_state;
};
void PrintTo(const LedgerCase& c, std::ostream* out) { *out << c.name; }

class SourceLedger : public ::testing::TestWithParam<LedgerCase> {};

TEST_P(SourceLedger, ValuesReportedFilesFromTheirReportedBytes) {
  TempDir dir;
  const fs::path root = dir.path() / "tree";
  write_text(root / "pyproject.toml", "[project]\n");
  write_text(root / "pkg" / "m.py", "x = 1\n");
  write_text(root / "README.md", "# notes\n");
  const std::string on_disk = fingerprint_of(root);

  auto ledger = open_working_tree_state(root.string());
  ASSERT_TRUE(ledger) << ledger.error().chain_text();
  if (*GetParam().reported_file != '\0') {
    (*ledger)->source_read(root / GetParam().reported_file, GetParam().reported_bytes);
  }
  const std::string got = working_tree_fingerprint(root.string(), **ledger);
  EXPECT_EQ(got == on_disk, GetParam().equals_disk_state) << got << " vs " << on_disk;
}

INSTANTIATE_TEST_SUITE_P(
    Freshness, SourceLedger,
    ::testing::Values(LedgerCase{"no_report_reads_every_file", "", "", true},
                      LedgerCase{"parsed_bytes_as_on_disk", "pkg/m.py", "x = 1\n", true},
                      LedgerCase{"parsed_bytes_older_than_disk", "pkg/m.py", "x = 0\n", false},
                      LedgerCase{"manifest_valued_before_the_build", "pyproject.toml", "[tool]\n", true},
                      LedgerCase{"document_valued_before_the_build", "README.md", "other\n", true},
                      LedgerCase{"unlisted_path_ignored", "pkg/other.py", "y = 2\n", true}),
    tessel::test_support::CaseName{});

TEST(Freshness, LedgerTakesTheFirstReportOfAFile) {
  TempDir dir;
  write_text(dir.path() / "m.py", "x = 1\n");
  const std::string on_disk = fingerprint_of(dir.path());
  auto ledger = open_working_tree_state(dir.path().string());
  ASSERT_TRUE(ledger);
  (*ledger)->source_read(dir.path() / "m.py", "x = 1\n");
  (*ledger)->source_read(dir.path() / "m.py", "x = 2\n");
  EXPECT_EQ(working_tree_fingerprint(dir.path().string(), **ledger), on_disk);
}

TEST(Freshness, ArtifactFingerprintIsSizeAndBytes) {
  TempDir dir;
  write_text(dir / "g.tsl", "abc");
  Fnv1a64 expected;
  expected.fold("abc");
  const ArtifactFingerprint got = artifact_fingerprint(dir / "g.tsl").value();
  EXPECT_EQ(got.bytes, 3u);
  EXPECT_EQ(got.fingerprint, expected.text());
  EXPECT_FALSE(artifact_fingerprint(dir / "absent.tsl").has_value());
}

TEST(Freshness, ArtifactFingerprintReadsOnlyARegularFile) {
  TempDir dir;
  // A character device read-only through a link: nothing is written to it.
  fs::create_symlink("/dev/null", dir / "device.tsl");
  auto fingerprint = artifact_fingerprint(dir / "device.tsl");
  ASSERT_FALSE(fingerprint.has_value());
  EXPECT_EQ(fingerprint.error().message(), "not a regular file: " + (dir / "device.tsl").string());
}

// ---- Status verdicts ----

class StatusVerdict : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = fs::canonical(dir_.path()).string() + "/src";
    write_text(fs::path(source_) / "m.py", "x = 1\n");
    artifact_ = dir_.path() / "out" / "g.tsl";
    write_text(artifact_, "graph bytes");
    record_sidecar();
  }

  void record_sidecar() {
    SidecarRecord record;
    const ArtifactFingerprint artifact = artifact_fingerprint(artifact_).value();
    record.artifact_bytes = artifact.bytes;
    record.artifact_fingerprint = artifact.fingerprint;
    record.fingerprint = fingerprint_of(source_);
    record.mode = "working-tree";
    record.output = artifact_.string();
    record.source = source_;
    ASSERT_TRUE(write_sidecar(sidecar_path(artifact_), record));
  }

  nlohmann::json verdict() { return status_command(artifact_).value(); }
  static std::string member(const nlohmann::json& v, const char* key) { return v.at(key).get<std::string>(); }

  TempDir dir_;
  std::string source_;
  fs::path artifact_;
};

TEST_F(StatusVerdict, FreshWhenNothingChanged) {
  const nlohmann::json v = verdict();
  EXPECT_EQ(member(v, "status"), "fresh");
  EXPECT_EQ(member(v, "reason"), "source and graph artifact fingerprints match");
  EXPECT_EQ(member(v, "graph"), fs::canonical(artifact_).string());
  EXPECT_EQ(member(v, "metadata"), fs::canonical(artifact_).string() + ".meta.json");
  EXPECT_EQ(member(v, "mode"), "working-tree");
  EXPECT_EQ(status_text(v, false), "fresh: " + fs::canonical(artifact_).string() +
                                       "\nsource and graph artifact fingerprints match\n");
  // The JSON form lists members in ascending name order on one line.
  const std::string json = status_text(v, true);
  EXPECT_TRUE(json.starts_with("{\"fresh\":true,\"graph\":")) << json;
  EXPECT_TRUE(json.ends_with("\"status\":\"fresh\"}\n")) << json;
}

TEST_F(StatusVerdict, StaleReasonsInTableOrder) {
  write_text(artifact_, "graph bytes!");  // appended
  EXPECT_EQ(member(verdict(), "reason"), "graph artifact size changed since it was built");
  write_text(artifact_, "GRAPH BYTES");  // same size, other bytes
  EXPECT_EQ(member(verdict(), "reason"), "graph artifact contents changed since it was built");
  write_text(fs::path(source_) / "m.py", "x = 2\n");  // the source wins over the artifact
  const nlohmann::json v = verdict();
  EXPECT_EQ(member(v, "status"), "stale");
  EXPECT_EQ(member(v, "reason"), "source changed since the graph was built");
}

struct UnreadCase {
  const char* name;
  std::size_t directories;  // chains whose deepest directory is past PATH_MAX, listed first in path order
  std::size_t files;        // then chains whose deepest directory holds a file whose path is past PATH_MAX
  const char* counted;      // what the message says of the paths past the first ten
};
void PrintTo(const UnreadCase& c, std::ostream* out) { *out << c.name; }

// A directory that cannot be listed, or a tracked file that cannot be read, holds what nobody hashed, so a
// matching fingerprint proves nothing: the check fails naming them in path order (the first ten, then a count)
// instead of saying "fresh".
class UnreadSourcePaths : public StatusVerdict, public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(UnreadSourcePaths, MakeStatusAnErrorNamingThem) {
  const UnreadCase& c = GetParam();
  std::vector<std::unique_ptr<DeepChain>> chains;
  std::vector<std::string> unread;  // "directory {path}" or "file {path}"
  for (std::size_t i = 0; i < c.directories + c.files; ++i) {
    const bool directory = i < c.directories;
    const fs::path parent = fs::path(source_) / ("u" + std::to_string(10 + i));
    fs::create_directories(parent);
    const std::size_t levels = DeepChain::levels_within_path_max(parent) + (directory ? 1 : 0);
    chains.push_back(std::make_unique<DeepChain>(parent, levels));
    const std::string leaf = directory ? "deep.py" : std::string(250, 'f') + ".py";
    chains.back()->write(levels, leaf, "hidden = True\n");
    std::string path = parent.string();
    for (std::size_t level = 0; level < levels; ++level) path += "/" + DeepChain::kName;
    unread.push_back(directory ? "directory " + path : "file " + path + "/" + leaf);
  }
  record_sidecar();  // the fingerprint of what can be read matches
  std::string expected;
  for (std::size_t i = 0; i < std::min<std::size_t>(unread.size(), 10); ++i) {
    expected += (i == 0 ? "" : "; ") + ("could not read source " + unread[i]) + ": File name too long";
  }
  expected += c.counted;
  const auto checked = status_command(artifact_);
  ASSERT_FALSE(checked.has_value()) << checked->dump();
  EXPECT_EQ(checked.error().message(), "could not read source " + unread[0]);
  EXPECT_EQ(checked.error().chain_text(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Freshness, UnreadSourcePaths,
    ::testing::Values(UnreadCase{"one_directory", 1, 0, ""}, UnreadCase{"two_directories", 2, 0, ""},
                      UnreadCase{"one_file", 0, 1, ""}, UnreadCase{"directory_and_file", 1, 1, ""},
                      UnreadCase{"one_past_the_named", 11, 0, "; 1 more source directory could not be read"},
                      UnreadCase{"files_past_the_named", 10, 2, "; 2 more source files could not be read"},
                      UnreadCase{"both_past_the_named", 11, 1,
                                 "; 1 more source directory could not be read; 1 more source file could not be read"}),
    tessel::test_support::CaseName{});

TEST_F(StatusVerdict, MissingSidecarOrArtifact) {
  fs::remove(sidecar_path(artifact_));
  const nlohmann::json v = verdict();
  EXPECT_EQ(member(v, "status"), "missing");
  EXPECT_EQ(status_text(v, false), "missing: " + fs::canonical(artifact_).string() +
                                       "\ngraph artifact or metadata sidecar is missing\n");
  EXPECT_EQ(member(status_command(dir_ / "nothing.tsl").value(), "status"), "missing");
}

TEST_F(StatusVerdict, UnsupportedFormatIsStale) {
  write_text(sidecar_path(artifact_), R"({"format": 1, "source": "x", "revisions": []})");
  const nlohmann::json v = verdict();
  EXPECT_EQ(member(v, "status"), "stale");
  EXPECT_EQ(member(v, "reason"), "unsupported metadata format");
}

// Only the unsigned integer 2 is the format: the same number as a double, a text or a negative number is
// another format.
struct FormatCase {
  const char* name;
  const char* format;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class FormatOfAnotherKind : public StatusVerdict, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatOfAnotherKind, IsStale) {
  write_text(sidecar_path(artifact_),
             std::string(R"({"format": )") + GetParam().format + R"(, "source": "x", "revisions": []})");
  const nlohmann::json v = verdict();
  EXPECT_EQ(member(v, "status"), "stale");
  EXPECT_EQ(member(v, "reason"), "unsupported metadata format");
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatOfAnotherKind,
                         ::testing::Values(FormatCase{"Double", "2.0"}, FormatCase{"Exponent", "2e0"},
                                           FormatCase{"Text", "\"2\""}, FormatCase{"Negative", "-2"},
                                           FormatCase{"Boolean", "true"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SidecarErrorCase {
  const char* name;
  const char* sidecar;
  const char* message_start;
};
void PrintTo(const SidecarErrorCase& c, std::ostream* out) { *out << c.name; }

class BrokenSidecar : public StatusVerdict, public ::testing::WithParamInterface<SidecarErrorCase> {};

TEST_P(BrokenSidecar, IsAnError) {
  write_text(sidecar_path(artifact_), GetParam().sidecar);
  auto result = status_command(artifact_);
  ASSERT_FALSE(result.has_value());
  std::string expected = GetParam().message_start;
  if (expected == "invalid metadata sidecar: ") expected += fs::canonical(artifact_).string() + ".meta.json";
  EXPECT_EQ(result.error().message(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Freshness, BrokenSidecar,
    ::testing::Values(SidecarErrorCase{"not_json", "not json", "invalid metadata sidecar: "},
                      SidecarErrorCase{"trailing_text", R"({"format": 2} x)", "invalid metadata sidecar: "},
                      SidecarErrorCase{"no_source", R"({"format": 2, "revisions": []})", "metadata is missing source"},
                      SidecarErrorCase{"no_revisions", R"({"format": 2, "source": "/x"})", "metadata is missing revisions"}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.name); });

// A sidecar is read only when it is a regular file of at most kMaxSidecarBytes; anything else would hold the
// command (a pipe) or feed it without end (a device).
struct UnreadableSidecarCase {
  const char* name;
  void (*plant)(const fs::path& sidecar);
  const char* cause;
};
void PrintTo(const UnreadableSidecarCase& c, std::ostream* out) { *out << c.name; }

class UnreadableSidecar : public StatusVerdict, public ::testing::WithParamInterface<UnreadableSidecarCase> {};

TEST_P(UnreadableSidecar, IsACouldNotReadError) {
  fs::remove(sidecar_path(artifact_));
  GetParam().plant(sidecar_path(artifact_));
  auto result = status_command(artifact_);
  ASSERT_FALSE(result.has_value());
  const std::string sidecar = fs::canonical(artifact_).string() + ".meta.json";
  EXPECT_EQ(result.error().chain_text(), "could not read " + sidecar + ": " + GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(
    Freshness, UnreadableSidecar,
    ::testing::Values(
        UnreadableSidecarCase{"link_to_character_device",
                              [](const fs::path& sidecar) { fs::create_symlink("/dev/null", sidecar); },
                              "not a regular file"},
        UnreadableSidecarCase{"directory", [](const fs::path& sidecar) { fs::create_directory(sidecar); },
                              "not a regular file"},
        UnreadableSidecarCase{"one_byte_over_the_bound",
                              [](const fs::path& sidecar) {
                                std::ofstream(sidecar) << "{}";
                                fs::resize_file(sidecar, kMaxSidecarBytes + 1);  // sparse: costs no disk
                              },
                              "larger than 16777216 bytes, the most a metadata sidecar may hold"}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.name); });

TEST_F(StatusVerdict, SidecarOfExactlyTheBoundIsRead) {
  const fs::path sidecar = sidecar_path(artifact_);
  std::string text;
  {
    std::ifstream in(sidecar, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  text.resize(kMaxSidecarBytes, ' ');  // white space after the value is allowed
  write_text(sidecar, text);
  EXPECT_EQ(member(verdict(), "status"), "fresh");
}

// A bounded check (a query's) stops at its first bound reached with the text the caller gave for it; within
// its bounds it gives the verdict an unbounded check gives. The clock is a counter that advances one
// millisecond per reading, so where the deadline falls does not depend on how fast the machine is.
struct BoundsCase {
  const char* name;
  std::optional<std::uint64_t> max_entries;
  std::int64_t deadline_tick;  // readings of the clock before the deadline has passed
  const char* error;           // empty: the check completes
};
void PrintTo(const BoundsCase& c, std::ostream* out) { *out << c.name; }

class BoundedCheck : public StatusVerdict, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(BoundedCheck, StopsAtItsFirstBound) {
  // The walk meets six entries: the root, m.py, pkg and the three files in pkg.
  for (const char* name : {"a.py", "b.py", "c.py"}) write_text(fs::path(source_) / "pkg" / name, name);
  record_sidecar();
  const auto epoch = CheckBounds::Clock::time_point{};
  auto readings = std::make_shared<std::atomic<std::int64_t>>(0);
  CheckBounds bounds;
  bounds.max_entries = GetParam().max_entries;
  bounds.entries_text = "too many entries";
  bounds.deadline = epoch + std::chrono::milliseconds(GetParam().deadline_tick);
  bounds.deadline_text = "out of time";
  bounds.now = [readings, epoch] { return epoch + std::chrono::milliseconds(++*readings); };
  auto result = status_command(artifact_, bounds);
  if (*GetParam().error == '\0') {
    ASSERT_TRUE(result.has_value()) << result.error().chain_text();
    EXPECT_EQ(member(*result, "status"), "fresh");
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().chain_text(), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Freshness, BoundedCheck,
    ::testing::Values(BoundsCase{"within_bounds", 100, 1'000'000, ""},
                      BoundsCase{"entries_exactly_the_ceiling", 6, 1'000'000, ""},
                      BoundsCase{"entries_past_the_ceiling", 5, 1'000'000, "too many entries"},
                      BoundsCase{"deadline_passes_in_the_walk", std::nullopt, 4, "out of time"},
                      BoundsCase{"deadline_passes_while_hashing", std::nullopt, 7, "out of time"}),
    tessel::test_support::CaseName{});

TEST(Freshness, ArtifactFingerprintStopsAtThePassedDeadline) {
  TempDir dir;
  write_text(dir / "g.tsl", "abc");
  CheckBounds bounds;
  bounds.deadline = CheckBounds::Clock::now();
  bounds.deadline_text = "out of time";
  bounds.now = [] { return CheckBounds::Clock::time_point::max(); };
  auto fingerprint = artifact_fingerprint(dir / "g.tsl", bounds);
  ASSERT_FALSE(fingerprint.has_value());
  EXPECT_EQ(fingerprint.error().chain_text(), "out of time");
}

TEST(Freshness, SidecarIsPrettySortedAndUnterminated) {
  SidecarRecord record;
  record.artifact_bytes = 7;
  record.artifact_fingerprint = "fnv1a64:0000000000000001";
  record.fingerprint = "fnv1a64:0000000000000002";
  record.mode = "multi-revision";
  record.output = "out.tsl";
  record.revisions = {"a", "b"};
  record.source = "/src";
  EXPECT_EQ(tessel::codec::json::to_pretty_json(sidecar_object(record)),
            "{\n"
            "  \"artifact_bytes\": 7,\n"
            "  \"artifact_fingerprint\": \"fnv1a64:0000000000000001\",\n"
            "  \"embed_skills\": false,\n"
            "  \"fingerprint\": \"fnv1a64:0000000000000002\",\n"
            "  \"format\": 2,\n"
            "  \"include_docs\": false,\n"
            "  \"include_tests\": true,\n"
            "  \"max_loc_per_file\": null,\n"
            "  \"mode\": \"multi-revision\",\n"
            "  \"output\": \"out.tsl\",\n"
            "  \"repo_root\": null,\n"
            "  \"revisions\": [\n"
            "    \"a\",\n"
            "    \"b\"\n"
            "  ],\n"
            "  \"source\": \"/src\"\n"
            "}");
}

// ---- Revision fingerprints (git) ----

class RevisionFingerprint : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_ = fs::canonical(dir_.path()).string();
    git({"init", "-q"});
    write_text(fs::path(repo_) / "a.py", "1");
    git({"add", "a.py"});
    git({"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m", "one"});
  }
  void git(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"git", "-C", repo_});
    auto run = vantrel::ingest::process::run_captured(arguments);
    ASSERT_TRUE(run.has_value() && run->succeeded) << (run ? run->standard_error : run.error().message());
  }
  TempDir dir_;
  std::string repo_;
};

TEST_F(RevisionFingerprint, FollowsWhatTheRevisionResolvesTo) {
  const std::vector<std::string> revisions{"HEAD"};
  const std::string first = source_fingerprint(repo_, std::nullopt, revisions).value();
  write_text(fs::path(repo_) / "untracked.py", "2");  // the working tree does not matter in revision mode
  EXPECT_EQ(source_fingerprint(repo_, std::nullopt, revisions).value(), first);
  git({"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "--allow-empty", "-m", "two"});
  EXPECT_NE(source_fingerprint(repo_, std::nullopt, revisions).value(), first);
}

TEST_F(RevisionFingerprint, UnknownRevisionIsAnErrorNamingIt) {
  const std::vector<std::string> revisions{"no-such-rev"};
  auto result = source_fingerprint(repo_, std::nullopt, revisions);
  ASSERT_FALSE(result.has_value());
  const std::string prefix = "could not resolve git revision no-such-rev in " + repo_ + ": ";
  EXPECT_TRUE(result.error().message().starts_with(prefix)) << result.error().message();
  EXPECT_GT(result.error().message().size(), prefix.size());  // git's own message follows
  EXPECT_NE(result.error().message().back(), '\n');
}

TEST_F(RevisionFingerprint, RevisionThatLooksLikeAnOptionNeverReachesGit) {
  const std::vector<std::string> revisions{"--output=/tmp/x"};
  auto result = source_fingerprint("/nonexistent", repo_, revisions);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "could not resolve git revision --output=/tmp/x in " + repo_ + ": a revision may not start with '-'");
}

// ---- The order of the source state ----

struct OrderCase {
  const char* a;
  const char* b;
};

// Each pair is compared both ways against std::filesystem::path's own order, which the source state was
// always folded in: where one component ends and the other goes on ("a/b" against "a.b", "a-b", "a b"),
// prefixes, equal paths and bytes above 0x7f (compared unsigned).
TEST(TrackedPathOrder, IsThePathsComponentOrder) {
  const OrderCase cases[] = {
      {"a/b.py", "a.b.py"},  {"a/b.py", "a-b.py"}, {"a/b.py", "a b.py"},    {"a/z.py", "a0.py"},
      {"ab/c.py", "a/c.py"}, {"a", "a/b"},         {"a.py", "a.py"},        {"x/\xc3\xa9.py", "x/e.py"},
      {"\x01.py", "a/b"},      {"a/b/c.py", "a/bc.py"}, {"pkg/sub/x.go", "pkg/sub-x.go"}, {"", "a"},
  };
  for (const OrderCase& c : cases) {
    const fs::path a(c.a);
    const fs::path b(c.b);
    EXPECT_EQ(tracked_path_less(a, b), a < b) << c.a << " < " << c.b;
    EXPECT_EQ(tracked_path_less(b, a), b < a) << c.b << " < " << c.a;
  }
}

// ---- Listing the tracked files ----

// The tracked files below `root` as a plain serial walk finds them (links not followed, pruned directories
// skipped), relative paths only: the oracle of the threaded listing.
std::set<std::string> listed_serially(const fs::path& root) {
  std::set<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && !it->is_symlink() && (name.starts_with(".") || name == "node_modules")) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && !it->is_symlink() && is_tracked_file_name(name)) {
      out.insert(it->path().lexically_relative(root).string());
    }
  }
  return out;
}

std::set<std::string> listed(const fs::path& root) {
  std::vector<TrackedFile> files;
  auto collected = collect_source_files(root, root, files);
  EXPECT_TRUE(collected) << collected.error().chain_text();
  std::set<std::string> out;
  for (const TrackedFile& file : files) {
    EXPECT_EQ(file.full, root / file.relative);
    EXPECT_TRUE(out.insert(file.relative.string()).second) << "listed twice: " << file.relative;
  }
  return out;
}

class TrackedListing : public ::testing::Test {
 protected:
  // A tree wide and deep enough that several threads list parts of it: 30 packages of 3 levels, with a
  // pruned cache, a hidden directory, links to a file and to a directory, an untracked file and a manifest.
  void SetUp() override {
    root_ = dir_.path() / "tree";
    for (int p = 0; p < 30; ++p) {
      const fs::path package = root_ / ("pkg" + std::to_string(p));
      write_text(package / "a.py", "a = 1\n");
      write_text(package / "deep" / "er" / ("m" + std::to_string(p) + ".go"), "package m\n");
      write_text(package / "deep" / "notes.txt", "untracked\n");
    }
    write_text(root_ / "Cargo.toml", "[package]\n");
    write_text(root_ / "README.md", "# tree\n");
    write_text(root_ / "node_modules" / "dep" / "index.js", "x\n");
    write_text(root_ / ".hidden" / "h.py", "x\n");
    fs::create_symlink(root_ / "pkg0" / "a.py", root_ / "pkg1" / "link.py");
    fs::create_symlink(root_ / "pkg2", root_ / "pkg3" / "linked_dir");
  }
  TempDir dir_;
  fs::path root_;
};

TEST_F(TrackedListing, FindsWhatASerialWalkFinds) {
  const std::set<std::string> expected = listed_serially(root_);
  ASSERT_EQ(expected.size(), 30u * 2u + 2u);
  EXPECT_EQ(listed(root_), expected);
}

// Listing threads the system refuses leave their directories to the threads that started, at the least the
// calling one: the listing is the same whatever number of them started.
TEST_F(TrackedListing, IsTheSameWhenListingThreadsAreRefused) {
  const std::set<std::string> expected = listed_serially(root_);
  for (const unsigned allowed : {0u, 1u, 2u}) {
    tessel::graph::parallel::ThreadStartRefusal refusal(allowed);
    EXPECT_EQ(listed(root_), expected) << allowed;
  }
}

// The ceiling counts the entries the walk meets (the root, every entry below it but what pruned directories
// hold), whichever thread meets them: exactly as many pass, one fewer stops the listing with its text.
TEST_F(TrackedListing, CeilingCountsEveryEntryTheWalkMeets) {
  // Per package: the directory, a.py, deep, er, the .go file, notes.txt; a link in pkg1 and in pkg3; the
  // root, the two root files. node_modules and .hidden are pruned and not counted.
  const std::uint64_t met = 1 + 30 * 6 + 2 + 2;
  for (const auto& [ceiling, fails] : {std::pair{met, false}, std::pair{met - 1, true}, std::pair{std::uint64_t{0}, true}}) {
    CheckBounds bounds;
    bounds.max_entries = ceiling;
    bounds.entries_text = "too many entries";
    std::vector<TrackedFile> files;
    auto collected = collect_source_files(root_, root_, files, bounds);
    ASSERT_EQ(collected.has_value(), !fails) << ceiling;
    if (fails) {
      EXPECT_EQ(collected.error().chain_text(), "too many entries");
    }
  }
}

}  // namespace
}  // namespace vantrel::cli::freshness
