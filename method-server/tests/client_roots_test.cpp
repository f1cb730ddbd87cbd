/*
 * Follows a client's answer to roots/list until it becomes the workspace's active root.
 * file_uri_to_path is checked alone with a table of URIs, then refresh_client_roots runs against a
 * ScriptedChannel and a workspace on a temporary tree. The last test reads the capability flags
 * out of an initialize record. RefreshTest builds its tree anew for each test, so a root adopted
 * in one does not reach the next.
 */
#include <gtest/gtest.h>

#include "server/core/client_roots.hpp"
#include "test_support.hpp"

namespace ferrule::core {
namespace {

using testing::TempDir;

struct UriCase {
  const char* uri;
  const char* path;   // null when refused
  const char* error;
};
// The suite has no name generator, so its cases are numbered and this printed URI is what tells a
// failing row apart.
void PrintTo(const UriCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.uri); }

class FileUriTest : public ::testing::TestWithParam<UriCase> {};

TEST_P(FileUriTest, TurnsFileUrisIntoLocalPaths) {
  auto path = file_uri_to_path(GetParam().uri);
  if (GetParam().path != nullptr) {
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, GetParam().path);
  } else {
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error(), GetParam().error);
  }
}

// Scheme and localhost match in any letter case, and the query and fragment are dropped. Escapes
// are decoded to bytes and the result must be UTF-8: %c3%a9 is one character, while %c3 alone is a
// lead byte with nothing after it. Errors about escapes quote the path as it was sent.
INSTANTIATE_TEST_SUITE_P(
    Uris, FileUriTest,
    ::testing::Values(
        UriCase{"file:///srv/code", "/srv/code", nullptr}, UriCase{"FILE://LocalHost/srv", "/srv", nullptr},
        UriCase{"file:/srv", "/srv", nullptr}, UriCase{"file:///srv/a%20b", "/srv/a b", nullptr},
        UriCase{"file:///srv?x=1#top", "/srv", nullptr}, UriCase{"file:///caf%c3%a9", "/caf\xc3\xa9", nullptr},
        UriCase{"ftp://host/x", nullptr, "only file:// roots are supported (got \"ftp\")"},
        UriCase{"no-colon", nullptr, "only file:// roots are supported (got \"no-colon\")"},
        UriCase{"file://", nullptr, "no path component"}, UriCase{"file://localhost", nullptr, "no path component"},
        UriCase{"file:", nullptr, "no path component"},
        UriCase{"file://server/share", nullptr,
                "host \"server\" is not this machine; only file:// URIs with an empty host or `localhost` name a local path"},
        UriCase{"file:srv", nullptr, "path srv is not absolute"},
        UriCase{"file:///a%2", nullptr, "truncated percent-escape in \"/a%2\""},
        UriCase{"file:///a%zz", nullptr, "invalid percent-escape `%zz` in \"/a%zz\""},
        UriCase{"file:///a%c3", nullptr, "percent-decoded \"/a%c3\" is not valid UTF-8"}));

// A client that answers roots/list from a script.
class ScriptedChannel final : public protocol::ClientChannel {
 public:
  explicit ScriptedChannel(std::expected<nlohmann::json, std::string> answer) : answer_(std::move(answer)) {}
  // Answers at once with a copy of the script, so repeated requests get the same answer. The
  // parameters are ignored; method and limit are kept for the test to check.
  std::expected<nlohmann::json, std::string> request(const std::string& method, nlohmann::json,
                                                     std::chrono::milliseconds limit) override {
    last_method = method;
    last_limit = limit;
    return answer_;
  }
  // Notifications leave no trace here, so a test cannot tell whether one was sent.
  void notify(const std::string&, nlohmann::json) override {}
  std::string last_method;
  std::chrono::milliseconds last_limit{0};

 private:
  std::expected<nlohmann::json, std::string> answer_;
};

class RefreshTest : public ::testing::Test {
 protected:
  // The sandbox is box and the workspace starts in box/root. The directory outside does exist, so
  // a refusal of it is due to its place and not to its absence.
  void SetUp() override {
    std::filesystem::create_directories(tree_.path() / "box" / "root");
    std::filesystem::create_directories(tree_.path() / "box" / "chosen");
    std::filesystem::create_directories(tree_.path() / "outside");
    tree_.write("box/file.txt", "x");
    workspace_ = *workspace::Workspace::with_client_root_adoption(*workspace::Workspace::with_sandbox_root(
        *workspace::Workspace::open_local(tree_.path() / "box" / "root"), tree_.path() / "box"));
  }
  std::string uri(const std::string& relative) const { return "file://" + (tree_.path() / relative).string(); }

  TempDir tree_;
  std::shared_ptr<workspace::Workspace> workspace_;
};

TEST_F(RefreshTest, AdoptsTheFirstUsableRootInsideTheSandbox) {
  // The first three roots fail for different reasons: a foreign scheme, a place outside the
  // sandbox, and a file where a directory is needed. The usable one comes last, so a refusal must
  // not end the search.
  ScriptedChannel channel(nlohmann::json{{"roots",
                                          {{{"uri", "ftp://x/y"}},
                                           {{"uri", uri("outside")}},
                                           {{"uri", uri("box/file.txt")}},
                                           {{"uri", uri("box/chosen")}}}}});
  refresh_client_roots(*workspace_, channel, "initialized");
  EXPECT_EQ(channel.last_method, "roots/list");
  EXPECT_EQ(channel.last_limit, std::chrono::seconds(5));
  EXPECT_EQ(workspace_->active_root(), tree_.path() / "box" / "chosen");
}

TEST_F(RefreshTest, NothingUsableLeavesTheWorkspaceUnchanged) {
  // An empty list, a failed request and a list whose one root is refused. All three run on the
  // same workspace.
  for (auto answer : {std::expected<nlohmann::json, std::string>(nlohmann::json{{"roots", nlohmann::json::array()}}),
                      std::expected<nlohmann::json, std::string>(std::unexpected(std::string("timeout"))),
                      std::expected<nlohmann::json, std::string>(nlohmann::json{{"roots", {{{"uri", uri("outside")}}}}})}) {
    ScriptedChannel channel(answer);
    refresh_client_roots(*workspace_, channel, "roots/list_changed");
    EXPECT_EQ(workspace_->active_root(), tree_.path() / "box" / "root");
  }
}

TEST(ClientCapabilities, ReadFromTheInitializeRecord) {
  const auto record = [](const char* text) { return std::make_shared<const nlohmann::json>(nlohmann::json::parse(text)); };
  EXPECT_FALSE(client_advertises_roots(record(R"({"capabilities":{}})")));
  EXPECT_TRUE(client_advertises_roots(record(R"({"capabilities":{"roots":{}}})")));
  // Supporting roots does not imply listChanged; a missing flag counts as false.
  EXPECT_FALSE(client_advertises_roots_list_changed(record(R"({"capabilities":{"roots":{}}})")));
  EXPECT_TRUE(client_advertises_roots_list_changed(record(R"({"capabilities":{"roots":{"listChanged":true}}})")));
  // A null record reads as a client without roots.
  EXPECT_FALSE(client_advertises_roots(nullptr));
}

}  // namespace
}  // namespace ferrule::core
