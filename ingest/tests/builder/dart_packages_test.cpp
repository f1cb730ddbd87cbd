/*
 * Checks how Dart files get the package-based module path that `package:` imports refer to. One
 * part feeds pubspec texts to the name reader; the other writes small trees to disk, runs
 * `name_package_libraries` over parsed file records and reads back what it stored in them. The
 * name comes from the nearest pubspec above a file, and a file gets a path when it lies in the
 * `lib` folder beside that pubspec.
 */
#include "builder/dart_packages/dart_packages.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builder/resolution_fixture.hpp"
#include "parsers/shared/naming.hpp"
#include "support/temp_tree.hpp"

namespace vantrel::ingest::dart_packages {
namespace {

using testing_support::TempTree;

// The label becomes part of the test's name, so it may hold letters, digits and underscores only.
// A `name` of nullopt means the text states no usable package name.
struct NameCase {
  const char* label;
  const char* text;
  std::optional<std::string> name;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class PubspecName : public ::testing::TestWithParam<NameCase> {};
TEST_P(PubspecName, IsTheTopLevelNameKey) { EXPECT_EQ(pubspec_package_name(GetParam().text), GetParam().name); }
INSTANTIATE_TEST_SUITE_P(
    Texts, PubspecName,
    ::testing::Values(NameCase{"plain", "name: shelf\nversion: 1.0.0\n", "shelf"},
                      NameCase{"after_other_keys", "version: 1.0.0\r\nname: shelf_router\r\n", "shelf_router"},
                      NameCase{"quoted_with_comment", "name: 'courier' # the package\n", "courier"},
                      NameCase{"double_quoted", "name: \"courier\"\n", "courier"},
                      // a dependency's `name:` is nested under its key, and no package's
                      NameCase{"indented_only", "dependencies:\n  name: other\n", std::nullopt},
                      NameCase{"nested_then_top", "dependencies:\n  name: other\nname: mine\n", "mine"},
                      NameCase{"no_name", "version: 1.0.0\n", std::nullopt},
                      NameCase{"empty_value", "name:\n", std::nullopt},
                      // a name no `package:` URI can write, or one with a path in it, names nothing
                      NameCase{"path_like", "name: ../etc\n", std::nullopt},
                      NameCase{"dotted", "name: a.b\n", std::nullopt},
                      NameCase{"spaced", "name: a b\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

// The package library each Dart file of `paths` gets in a tree: the pubspec of the nearest folder decides.
std::vector<std::string> package_libraries(const TempTree& tree, const std::vector<std::string>& paths) {
  std::vector<ParsedFile> files;
  for (const std::string& path : paths) {
    // The record carries the dotted module path relative to the tree's root, as
    // `pkgs.net_core.lib.wire` for the nested package; the expected results have the part before
    // `lib` replaced by the package's name.
    files.push_back(test_fixture::file(path, "dart", {}, module_path_for_file(tree / path, tree.root(), '.')));
  }
  name_package_libraries(tree.root(), files);
  std::vector<std::string> out;
  for (const ParsedFile& file : files) out.push_back(file.package_library);
  return out;
}

// `pkgs/net_core/lib/src/a/b.dart` meets `wire` before `courier` and becomes `wire.lib.src.a.b`.
// `test/lib/x.dart` has a `lib` folder, but not one beside a pubspec, and `pkgs/plain/lib/p.dart`
// fails the same way against the root's.
TEST(DartPackageLibraries, TakeTheNameTheNearestPubspecStates) {
  TempTree tree;
  tree.write("pubspec.yaml", "name: courier\n");
  tree.write("pkgs/net_core/pubspec.yaml", "name: wire\n");
  // A pubspec without a name still ends the search, so files below it do not fall back to
  // `courier`.
  tree.write("pkgs/unnamed/pubspec.yaml", "version: 1.0.0\n");
  EXPECT_EQ(package_libraries(tree, {"lib/courier.dart", "lib/src/send.dart", "bin/main.dart", "test/lib/x.dart",
                                     "pkgs/net_core/lib/wire.dart", "pkgs/net_core/lib/src/a/b.dart",
                                     "pkgs/unnamed/lib/u.dart", "pkgs/plain/lib/p.dart"}),
            (std::vector<std::string>{"courier.lib.courier", "courier.lib.src.send", "", "", "wire.lib.wire",
                                      "wire.lib.src.a.b", "", ""}));
}

TEST(DartPackageLibraries, WithoutAPubspecNoneIsNamed) {
  TempTree tree;
  EXPECT_EQ(package_libraries(tree, {"lib/a.dart"}), std::vector<std::string>{""});
}

TEST(DartPackageLibraries, APubspecThatIsALinkOrTooLargeNamesNothing) {
  TempTree tree;
  const std::filesystem::path real = tree.write("elsewhere/pubspec.yaml", "name: linked\n");
  std::filesystem::create_directories(tree / "linked");
  std::filesystem::create_symlink(real, tree / "linked/pubspec.yaml");
  // The name line comes first and the rest is one YAML comment, so the size alone, ten bytes over
  // the limit, keeps this name from being used.
  tree.write("big/pubspec.yaml", "name: big\n" + std::string(kMaxPubspecBytes, '#'));
  // The link is the package's manifest still: it names nothing, and the root's name does not reach below it.
  tree.write("pubspec.yaml", "name: root\n");
  EXPECT_EQ(package_libraries(tree, {"linked/lib/a.dart", "big/lib/b.dart", "lib/c.dart"}),
            (std::vector<std::string>{"", "", "root.lib.c"}));
}

TEST(DartPackageLibraries, OtherLanguagesAndFilesOutsideTheRootAreLeftAlone) {
  TempTree tree;
  tree.write("pubspec.yaml", "name: app\n");
  // Both records have a `lib` folder in their path and a named pubspec at the root, so the
  // language alone excludes the first and the place outside the root the second.
  std::vector<ParsedFile> files{test_fixture::file("lib/a.ts", "typescript", {}, "x.lib.a"),
                                test_fixture::file("/abs/lib/a.dart", "dart", {}, "abs.lib.a")};
  name_package_libraries(tree.root(), files);
  EXPECT_EQ(files[0].package_library, "");
  EXPECT_EQ(files[1].package_library, "");
}

}  // namespace
}  // namespace vantrel::ingest::dart_packages
