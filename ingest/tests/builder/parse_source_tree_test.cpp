#include "builder/parse_source_tree.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/recording_parser.hpp"
#include "support/scoped_timing_variable.hpp"
#include "support/temp_tree.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest {
namespace {

using testing_support::RecordingParser;
using testing_support::ScopedTimingVariable;
using testing_support::TempTree;

const SourceParseSetup kRecording{RecordingParser::make, nullptr};

std::vector<std::string> file_paths(const ParseResult& result) {
  std::vector<std::string> paths;
  for (const ParsedFile& file : result.files) paths.push_back(file.language + ":" + file.path);
  return paths;
}

ParseResult parse_root(const TempTree& tree, std::optional<std::uint64_t> limit = std::nullopt) {
  const std::filesystem::path roots[] = {tree.root()};
  return parse_source_tree(roots, tree.root(), false, limit, kRecording);
}


TEST(ParseSourceTree, GroupsByLanguageInNameOrderAndPathOrder) {
  TempTree tree;
  for (const char* path : {"src/a.rs", "src/a/b.rs", "web/app.tsx", "web/x.mjs", "pkg/mod.py", "Main.R", "main.r",
                           "README", "Makefile", ".bashrc", "name.", "x.PY", ".eslintrc.js",
                           "node_modules/dep/i.js", ".git/hooks/h.py", "target/debug/t.rs"}) {
    tree.write(path);
  }
  std::filesystem::create_symlink(tree / "pkg/mod.py", tree / "pkg/link.py");
  std::filesystem::create_directory_symlink(tree / "src", tree / "pkg/linked");
  const ParseResult result = parse_root(tree);
  // Languages in byte order of their names; files sorted by components (src/a/b.rs before src/a.rs).
  const std::vector<std::string> expected = {
      "javascript:.eslintrc.js", "javascript:web/x.mjs", "python:pkg/mod.py", "r:Main.R", "r:main.r",
      "rust:src/a/b.rs",         "rust:src/a.rs",        "typescript:web/app.tsx",
  };
  EXPECT_EQ(file_paths(result), expected);
  ASSERT_EQ(result.functions.size(), expected.size());
  EXPECT_EQ(result.functions[0].qualified_name, ".eslintrc.js::f");
}

struct HeaderCase {
  const char* name;
  std::vector<const char*> files;
  std::vector<std::string> expected;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderRule : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderRule, HeadersFollowCppWhenBothArePresent) {
  TempTree tree;
  for (const char* file : GetParam().files) tree.write(file);
  EXPECT_EQ(file_paths(parse_root(tree)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, HeaderRule,
    ::testing::Values(HeaderCase{"mixed", {"main.c", "util.h", "app.cpp"}, {"c:main.c", "cpp:app.cpp", "cpp:util.h"}},
                      HeaderCase{"c_only", {"main.c", "util.h"}, {"c:main.c", "c:util.h"}},
                      HeaderCase{"headers_only_c", {"app.cpp", "x.h"}, {"cpp:app.cpp", "cpp:x.h"}}),
    tessel::test_support::CaseName{});

TEST(ParseSourceTree, OversizedFilesBecomeTooLargeRecords) {
  TempTree tree;
  std::string hundred, hundred_one;
  for (int i = 0; i < 100; ++i) hundred += "x\n";
  hundred_one = hundred + "y";  // the last line counts without a final line feed
  tree.write("a/ok.py", hundred);
  tree.write("a/big.py", hundred_one);
  tree.write("a/short.py", std::string(99, 'z'));  // never counted: fewer bytes than the limit
  tree.write("b/x.rs", "1\n2\n");
  const ParseResult result = parse_root(tree, 100);
  EXPECT_EQ(file_paths(result), (std::vector<std::string>{"python:a/ok.py", "python:a/short.py", "python:a/big.py",
                                                          "rust:b/x.rs"}));
  const ParsedFile& big = result.files[2];
  EXPECT_EQ(big.skip_reason, "too_large");
  EXPECT_EQ(big.loc, 101u);
  EXPECT_EQ(big.filename, "big.py");
  EXPECT_TRUE(big.module.empty());
  EXPECT_FALSE(big.is_test);
  EXPECT_FALSE(big.annotations.has_value());
  EXPECT_EQ(result.functions.size(), 3u);  // the too-large file was not parsed
}

// Files over the byte bound are set aside before any parser reads them, with or without a line limit, and
// before the line limit is consulted; a file at the bound is parsed.
TEST(ParseSourceTree, FilesOverTheByteBoundBecomeTooLargeRecords) {
  TempTree tree;
  tree.write("at_bound.py", std::string(63, 'a') + "\n");        // 64 bytes, 1 line
  tree.write("over_bound.py", "a\n" + std::string(62, 'b') + "\nc");  // 66 bytes, 3 lines
  tree.write("b/over.rs", std::string(65, '\n'));
  SourceParseSetup bounded = kRecording;
  bounded.max_file_bytes = 64;
  const std::filesystem::path roots[] = {tree.root()};
  for (const std::optional<std::uint64_t> limit : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{1000}}) {
    const ParseResult result = parse_source_tree(roots, tree.root(), false, limit, bounded);
    EXPECT_EQ(file_paths(result),
              (std::vector<std::string>{"python:at_bound.py", "python:over_bound.py", "rust:b/over.rs"}));
    EXPECT_EQ(result.files[0].skip_reason, std::nullopt);
    EXPECT_EQ(result.files[1].skip_reason, "too_large");
    EXPECT_EQ(result.files[1].loc, 3u);
    EXPECT_EQ(result.files[2].skip_reason, "too_large");
    EXPECT_EQ(result.files[2].loc, 65u);
    ASSERT_EQ(result.functions.size(), 1u);  // only the file within the bound was parsed
    EXPECT_EQ(result.functions[0].file_path, "at_bound.py");
  }
}

// Records every report it gets; the parser pool calls it from several threads at once.
class RecordingObserver final : public SourceReadObserver {
 public:
  void source_read(const std::filesystem::path& path, std::string_view bytes) override {
    const std::lock_guard lock(mutex_);
    reads_.emplace_back(path.filename().string(), std::string(bytes));
  }
  std::vector<std::pair<std::string, std::string>> sorted_reads() {
    const std::lock_guard lock(mutex_);
    std::ranges::sort(reads_);
    return reads_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> reads_;
};

// Each parsed file is reported once, with the bytes the parse took; a file set aside as too large, a file of
// a language without a parser and a file of no language are never read for the parse, so never reported.
TEST(ParseSourceTree, ReadObserverSeesEachParsedFileOnceWithItsBytes) {
  TempTree tree;
  tree.write("a.py", "x = 1\n");
  tree.write("pkg/b.rs", "fn main() {}\n");
  tree.write("big.py", std::string(100, '#'));
  tree.write("notes.txt", "not source\n");
  tree.write("script.go", "package main\n");
  RecordingObserver observer;
  SourceParseSetup setup{[](std::string_view language) {
                           return language == "go" ? nullptr : RecordingParser::make(language);
                         },
                         nullptr, 64, &observer};
  const std::filesystem::path roots[] = {tree.root()};
  const ParseResult result = parse_source_tree(roots, tree.root(), false, std::nullopt, setup);
  EXPECT_EQ(observer.sorted_reads(), (std::vector<std::pair<std::string, std::string>>{
                                         {"a.py", "x = 1\n"}, {"b.rs", "fn main() {}\n"}}));
  EXPECT_EQ(file_paths(result), (std::vector<std::string>{"python:a.py", "python:big.py", "rust:pkg/b.rs"}));
}

TEST(ParseSourceTree, GeneratedAndMinifiedFilesAreFoundAndRecordedWithTheirReason) {
  TempTree tree;
  tree.write("gen/api.go", "// Code generated by protoc. DO NOT EDIT.\npackage api\n");
  tree.write("web/app.min.js", std::string(2048, 'x'));
  tree.write("web/app.js", "let a = 1;\n");
  const ParseResult result = parse_root(tree);
  EXPECT_EQ(file_paths(result), (std::vector<std::string>{"go:gen/api.go", "javascript:web/app.js",
                                                          "javascript:web/app.min.js"}));
  EXPECT_EQ(result.files[0].skip_reason, "generated");
  EXPECT_EQ(result.files[1].skip_reason, std::nullopt);
  EXPECT_EQ(result.files[2].skip_reason, "minified");
  ASSERT_EQ(result.functions.size(), 1u);  // only the ordinary file was mined
  EXPECT_EQ(result.functions[0].file_path, "web/app.js");
}

TEST(ParseSourceTree, LimitZeroSetsAsideEveryNonEmptyFile) {
  TempTree tree;
  tree.write("empty.py");
  tree.write("one.py", "a");
  tree.write("two.rs", "a\nb\n");
  const ParseResult result = parse_root(tree, 0);
  EXPECT_EQ(file_paths(result), (std::vector<std::string>{"python:empty.py", "python:one.py", "rust:two.rs"}));
  EXPECT_FALSE(result.files[0].skip_reason.has_value());
  EXPECT_EQ(result.files[1].loc, 1u);
  EXPECT_EQ(result.files[2].loc, 2u);
  EXPECT_EQ(result.files[2].skip_reason, "too_large");
}

TEST(ParseSourceTree, LineCounting) {
  TempTree tree;
  std::string lines_101;
  for (int i = 0; i < 101; ++i) lines_101 += "a\n";
  EXPECT_EQ(lines_over_limit(tree.write("a", lines_101), 100), 101u);
  EXPECT_EQ(lines_over_limit(tree.write("b", std::string(150, '\n')), 100), 150u);
  EXPECT_EQ(lines_over_limit(tree.write("c", std::string(100, '\n')), 99), 100u);
  EXPECT_EQ(lines_over_limit(tree.write("d", std::string(20000, 'x')), 0), 1u);
  EXPECT_EQ(lines_over_limit(tree / "missing", 0), std::nullopt);
}

TEST(ParseSourceTree, RootsAreNeverMergedAndMayBeFiles) {
  TempTree tree;
  tree.write("src/a.py");
  tree.write("src/pkg/b.py");
  const std::filesystem::path roots[] = {tree / "src", tree / "src/pkg", tree / "src/a.py"};
  const ParseResult result = parse_source_tree(roots, tree.root(), false, std::nullopt, kRecording);
  EXPECT_EQ(file_paths(result), (std::vector<std::string>{"python:src/a.py", "python:src/pkg/b.py",
                                                          "python:src/pkg/b.py", "python:src/a.py"}));
  EXPECT_EQ(parse_source_tree({}, tree.root(), false, std::nullopt, kRecording), ParseResult{});
}

TEST(ParseSourceTree, FaultInOneFileKeepsTheRest) {
  TempTree tree;
  tree.write("a.py");
  tree.write("boom.py");
  tree.write("c.py");
  ::testing::internal::CaptureStderr();
  const ParseResult result = parse_root(tree);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(file_paths(result), (std::vector<std::string>{"python:a.py", "python:c.py"}));
  EXPECT_NE(err.find("internal error: parser fault in " + (tree / "boom.py").string() + ": stand-in parser fault\n"),
            std::string::npos)
      << err;
}

TEST(ParseSourceTree, LanguagesWithoutParserAreLeftOut) {
  TempTree tree;
  tree.write("a.py");
  tree.write("b.rs");
  const std::filesystem::path roots[] = {tree.root()};
  const SourceParseSetup only_rust{[](std::string_view language) {
                                     return language == "rust" ? RecordingParser::make(language) : nullptr;
                                   },
                                   nullptr};
  EXPECT_EQ(file_paths(parse_source_tree(roots, tree.root(), false, std::nullopt, only_rust)),
            (std::vector<std::string>{"rust:b.rs"}));
}

TEST(ParseSourceTree, VerboseProgressLines) {
  ScopedTimingVariable unset(nullptr);
  TempTree tree;
  tree.write("a.py", "1\n2\n3\n");
  tree.write("b.py");
  tree.write("c.rs");
  tree.mkdir("empty");
  const std::filesystem::path roots[] = {tree.root(), tree / "empty"};
  ::testing::internal::CaptureStderr();
  parse_source_tree(roots, tree.root(), true, 2, kRecording);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string root = tree.root().string();
  const std::string expected_prefix = "  Detected languages in " + root + ": [\"python\", \"rust\"]\n"
                                      "  Found 2 python files\n"
                                      "  Found 1 rust files\n"
                                      "[timing] walk: ";
  EXPECT_TRUE(err.starts_with(expected_prefix)) << err;
  EXPECT_NE(err.find("s\n  Skipped 1 python files over max_loc_per_file (threshold 2)\n  Detected languages in " +
                     root + "/empty: []\n[timing] walk: "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[timing] parse dispatch: "), std::string::npos);
  EXPECT_TRUE(err.ends_with("s (2 files)\n")) << err;
}

TEST(ParseSourceTree, TimingVariableAloneWritesOnlyTimingLines) {
  ScopedTimingVariable empty("");
  TempTree tree;
  tree.write("a.py");
  ::testing::internal::CaptureStderr();
  parse_root(tree);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("[timing] walk: ")) << err;
  EXPECT_NE(err.find("s\n[timing] parse dispatch: "), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with("s (1 files)\n")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
}

TEST(ParseSourceTree, QuietWithoutVerboseOrVariable) {
  ScopedTimingVariable unset(nullptr);
  TempTree tree;
  tree.write("a.py");
  ::testing::internal::CaptureStderr();
  parse_root(tree);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(ParseDirectory, EntersEveryDirectoryAndFiltersByTheParsersExtensions) {
  TempTree tree;
  for (const char* file : {"a.js", "b.jsx", "node_modules/c.mjs", ".git/d.js", "e.ts", "f.JS"}) tree.write(file);
  const RecordingParser javascript(*language_entry("javascript"));
  ::testing::internal::CaptureStderr();
  ParseResult result = javascript.parse_directory(tree.root(), true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "  Found 4 javascript files\n");
  std::vector<std::string> paths = file_paths(result);
  std::sort(paths.begin(), paths.end());  // the walk keeps the listing order of the file system
  EXPECT_EQ(paths, (std::vector<std::string>{"javascript:.git/d.js", "javascript:a.js", "javascript:b.jsx",
                                             "javascript:node_modules/c.mjs"}));
  const RecordingParser python(*language_entry("python"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(python.parse_directory(tree.root(), true), ParseResult{});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "  Found 0 python files\n");
}

TEST(ParseFiles, ResultsFollowTheListOrder) {
  TempTree tree;
  const std::filesystem::path files[] = {tree.write("z.py"), tree.write("a.py"), tree.write("m.py")};
  const RecordingParser python(*language_entry("python"));
  EXPECT_EQ(file_paths(python.parse_files(files, tree.root())),
            (std::vector<std::string>{"python:z.py", "python:a.py", "python:m.py"}));
}

TEST(ParseFiles, CalledFromAParserPoolThreadDoesNotDeadlock) {
  TempTree tree;
  const std::filesystem::path files[] = {tree.write("a.py"), tree.write("b.py")};
  const RecordingParser python(*language_entry("python"));
  std::vector<ParseResult> nested(8);
  auto outer = create_parser_pool(4);
  ASSERT_TRUE(outer);
  (*outer)->for_each_index(nested.size(), [&](std::size_t i) { nested[i] = python.parse_files(files, tree.root()); });
  for (const ParseResult& result : nested) EXPECT_EQ(result.files.size(), 2u);
}

}  // namespace
}  // namespace vantrel::ingest
