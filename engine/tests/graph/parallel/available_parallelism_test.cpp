/*
 * Tests how many CPUs the process may use, from two sides. One test compares the live answer with
 * the scheduler's affinity mask. The other feeds invented cgroup texts to the quota reader through
 * a callback over an in-memory map, so its results do not depend on the host's own cgroups.
 */
#include "graph/parallel/available_parallelism.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <optional>
#include <string>

#include "support/param_names.hpp"

namespace tessel::graph::parallel {
namespace {

TEST(AvailableParallelism, NeverExceedsTheAffinityMask) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
  EXPECT_GE(available_parallelism(), 1u);
  // Only an upper bound, so an answer below the mask passes too.
  EXPECT_LE(available_parallelism(), static_cast<unsigned>(CPU_COUNT(&set)));
}

struct CgroupCase {
  const char* name;
  // Lines have the form id:controllers:path. "0::/a/b" is the v2 form; "12:cpu,cpuacct:/g" is v1,
  // where the controller list also names the directory below the mount.
  const char* proc_self_cgroup;
  // Files below the cgroup mount, by relative path.
  std::map<std::string, std::string> files;
  // Quota divided by period, rounded down but at least 1: 250000/100000 gives 2 and 50000/100000
  // gives 1. No value means no usable limit: "max", -1, an unreadable number, a zero period or no
  // file.
  std::optional<unsigned> expected;
};

void PrintTo(const CgroupCase& c, std::ostream* os) { *os << c.name; }

class CgroupLimit : public ::testing::TestWithParam<CgroupCase> {};

TEST_P(CgroupLimit, ReadsQuotaAlongTheHierarchy) {
  const auto& files = GetParam().files;
  // Keys must equal the requested path exactly, with no leading slash, as in "a/b/cpu.max". A path
  // not in the map answers nullopt, which stands for a missing file.
  const CgroupFileReader read = [&](std::string_view below_mount) -> std::optional<std::string> {
    const auto found = files.find(std::string(below_mount));
    if (found == files.end()) return std::nullopt;
    return found->second;
  };
  // When several levels have a quota the smallest counts: 4 CPUs at a/b, 2 at a and "max" at the
  // root give 2.
  EXPECT_EQ(cgroup_cpu_limit(GetParam().proc_self_cgroup, read), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CgroupLimit,
    ::testing::Values(
        CgroupCase{"v2_unlimited", "0::/a/b\n", {{"a/b/cpu.max", "max 100000\n"}}, std::nullopt},
        CgroupCase{"v2_fraction_rounds_down_to_one", "0::/a\n", {{"a/cpu.max", "150000 100000\n"}}, 1u},
        CgroupCase{"v2_fraction_above_one_rounds_down", "0::/a\n", {{"a/cpu.max", "250000 100000\n"}}, 2u},
        CgroupCase{"v2_below_one_cpu_is_one", "0::/a\n", {{"a/cpu.max", "50000 100000\n"}}, 1u},
        CgroupCase{"v2_smallest_ancestor_wins",
                   "0::/a/b\n",
                   {{"a/b/cpu.max", "400000 100000\n"}, {"a/cpu.max", "200000 100000\n"}, {"cpu.max", "max 100000\n"}},
                   2u},
        CgroupCase{"v2_root_group_quota", "0::/\n", {{"cpu.max", "300000 100000\n"}}, 3u},
        CgroupCase{"v2_unreadable_numbers", "0::/a\n", {{"a/cpu.max", "lots 100000\n"}}, std::nullopt},
        CgroupCase{"v2_zero_period", "0::/a\n", {{"a/cpu.max", "100000 0\n"}}, std::nullopt},
        CgroupCase{"v1_quota", "12:cpu,cpuacct:/g\n5:memory:/g\n",
                   {{"cpu,cpuacct/g/cpu.cfs_quota_us", "300000\n"}, {"cpu,cpuacct/g/cpu.cfs_period_us", "100000\n"}},
                   3u},
        CgroupCase{"v1_unlimited", "12:cpu,cpuacct:/g\n",
                   {{"cpu,cpuacct/g/cpu.cfs_quota_us", "-1\n"}, {"cpu,cpuacct/g/cpu.cfs_period_us", "100000\n"}},
                   std::nullopt},
        CgroupCase{"v1_without_cpu_controller", "5:memory:/g\n",
                   {{"memory/g/cpu.cfs_quota_us", "100000\n"}, {"memory/g/cpu.cfs_period_us", "100000\n"}},
                   std::nullopt},
        CgroupCase{"no_files", "0::/\n", {}, std::nullopt}),
    tessel::test_support::CaseName{});

}  // namespace
}  // namespace tessel::graph::parallel
