/*
 * Checks that canonical_remote folds the different spellings of one repository's address into a
 * single string. Addresses on github.com lose their scheme or user prefix and become
 * "github.com/owner/name", while other hosts keep their scheme. Each case is one address with its
 * expected result.
 */
#include <gtest/gtest.h>

#include <string>

#include "repo_clone/repo_clone.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::repo_clone {
namespace {

struct RemoteCase {
  std::string name;
  std::string address;
  std::string canonical;
};
void PrintTo(const RemoteCase& c, std::ostream* os) { *os << c.name; }

class CanonicalRemote : public ::testing::TestWithParam<RemoteCase> {};

TEST_P(CanonicalRemote, FoldsTheUsualSpellings) { EXPECT_EQ(canonical_remote(GetParam().address), GetParam().canonical); }

INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalRemote,
    ::testing::Values(RemoteCase{"https", "https://github.com/acme/tool.git", "github.com/acme/tool"},
                      RemoteCase{"http with slashes", "http://github.com/acme/tool//", "github.com/acme/tool"},
                      RemoteCase{"ssh", "ssh://git@github.com/acme/tool", "github.com/acme/tool"},
                      RemoteCase{"scp-like in capitals", "  git@GitHub.com:Acme/Tool.git/\n", "github.com/acme/tool"},
                      RemoteCase{"twice .git", "https://github.com/acme/tool.git.git", "github.com/acme/tool"},
                      // The suffix goes before lower-casing, so a capital one stays.
                      RemoteCase{"capital suffix stays", "https://github.com/a/tool.GIT", "github.com/a/tool.git"},
                      RemoteCase{"scp prefix alone", "git@github.com:", "github.com/"},
                      RemoteCase{"slash goes before the prefix is read", "https://github.com/", "https://github.com"},
                      RemoteCase{"other host", "https://GitLab.com/acme/tool.git", "https://gitlab.com/acme/tool"},
                      RemoteCase{"look-alike host", "https://github.com.evil/a/t", "https://github.com.evil/a/t"}),
    tessel::test_support::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::repo_clone
