// Trees taken apart leaves first are destroyed without allocating, also when the library left a value marked
// structured without its container; the unwind guard takes a tree apart only when an exception leaves its
// scope. This binary's operator new can be told to refuse requests, as an exhausted heap would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "json_release/json_tree_release.hpp"
#include "json_release/parsed_json_tree.hpp"
#include "json_release/shared_json_tree.hpp"

namespace {

// 0: nothing is refused; n > 0: the nth request from now on throws, and every one after it.
thread_local long refuse_from = 0;
thread_local long requests = 0;

void refuse_from_request(long n) {
  requests = 0;
  refuse_from = n;
}

}  // namespace

// The array forms go through these two; delete is replaced beside new so that every block is freed by the
// allocator that made it (the sanitizers' allocator checks that). Once both are inlined into this file's
// tests, g++ sees a block of `new` handed to `free` and warns, although that block came from `malloc`.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (refuse_from != 0 && ++requests >= refuse_from) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using vantrel::json_release::JsonTreeUnwindRelease;
using vantrel::json_release::parse_json_tree;
using vantrel::json_release::release_json_tree;
using vantrel::json_release::share_json_tree;
using vantrel::json_release::share_json_tree_to_take;
using vantrel::json_release::JsonTreeRelease;

nlohmann::json nested(int levels) {
  nlohmann::json tree = "leaf";
  for (int level = 0; level < levels; ++level) {
    nlohmann::json outer = nlohmann::json::object();
    outer["level"] = level;
    outer["inner"] = std::move(tree);
    outer["list"] = nlohmann::json::array({1, "two", nlohmann::json::array({3})});
    tree = std::move(outer);
  }
  return tree;
}

struct TreeCase {
  const char* name;
  std::function<nlohmann::json()> make;
};

class ReleasedTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ReleasedTree, IsDestroyedWhileEveryAllocationIsRefused) {
  auto tree = std::make_optional(GetParam().make());
  release_json_tree(*tree);
  EXPECT_TRUE(tree->empty() || !tree->is_structured()) << tree->dump();
  refuse_from_request(1);
  tree.reset();  // the library's destructor of a non-empty tree would allocate here, and end the process
  refuse_from_request(0);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, ReleasedTree,
    ::testing::Values(
        TreeCase{"object_of_trees", [] { return nested(1); }},
        TreeCase{"deep_tree", [] { return nested(200); }},
        TreeCase{"array_of_objects", [] { return nlohmann::json::array({nested(2), nested(3), nlohmann::json::object()}); }},
        TreeCase{"scalar", [] { return nlohmann::json(std::string(64, 'x')); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A null that a refused allocation was turning into an array or object: marked structured, with no container.
struct HalfMadeCase {
  const char* name;
  std::function<void(nlohmann::json&)> grow;
};

class HalfMadeValue : public ::testing::TestWithParam<HalfMadeCase> {};

TEST_P(HalfMadeValue, IsReleasedToANull) {
  nlohmann::json tree = nlohmann::json::object();
  tree["members"] = nlohmann::json::array();
  nlohmann::json& grown = tree["members"].emplace_back();  // a null inside the tree
  refuse_from_request(1);
  EXPECT_THROW(GetParam().grow(grown), std::bad_alloc);
  refuse_from_request(0);
  release_json_tree(tree);
  EXPECT_EQ(tree, nlohmann::json::object());
}  // destroying the half-made value left as it was reads through its missing container

INSTANTIATE_TEST_SUITE_P(
    Growths, HalfMadeValue,
    ::testing::Values(HalfMadeCase{"member_of_a_null", [](nlohmann::json& value) { value["key"] = 1; }},
                      HalfMadeCase{"push_onto_a_null", [](nlohmann::json& value) { value.push_back(1); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A copy refused at each of its allocations in turn ends in bad_alloc with a partial tree the guard takes
// apart, never in the process ending; unrefused, it is the tree.
TEST(CopiedTree, IsCopiedOrRefusedAtEveryAllocation) {
  const nlohmann::json from = nlohmann::json::array({nested(3), nested(1), nlohmann::json::object()});
  long refused = 0;
  for (long n = 1;; ++n) {
    nlohmann::json into;
    bool copied = false;
    try {
      const JsonTreeUnwindRelease release_into(into);
      refuse_from_request(n);
      vantrel::json_release::copy_json_tree(from, into);
      copied = true;
    } catch (const std::bad_alloc&) {
      ++refused;
    }
    refuse_from_request(0);
    if (copied) {
      EXPECT_EQ(into, from);
      break;
    }
    EXPECT_TRUE(into.empty() || !into.is_structured()) << "the partial copy was left whole at request " << n;
  }
  EXPECT_GT(refused, 20);  // the tree's copy makes more allocations than that: each was refused in turn
}

nlohmann::json built_under_unwind_guard(bool fail) {
  nlohmann::json tree = nlohmann::json::object();
  const JsonTreeUnwindRelease release_tree(tree);
  tree["inner"] = nested(2);
  if (fail) throw std::runtime_error("refused");
  return tree;
}

TEST(JsonTreeUnwindRelease, LeavesATreeReturnedByNameWhole) {
  EXPECT_EQ(built_under_unwind_guard(false)["inner"], nested(2));
}

TEST(JsonTreeUnwindRelease, TakesApartATreeAnExceptionUnwindsThrough) {
  nlohmann::json outside = nested(3);
  try {
    const JsonTreeUnwindRelease release_outside(outside);
    throw std::runtime_error("refused");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(outside, nlohmann::json::object());
  EXPECT_THROW(built_under_unwind_guard(true), std::runtime_error);
}

TEST(JsonTreeUnwindRelease, LeavesATreeWholeWhenTheScopeEndsInsideAnotherUnwind) {
  // A guard made while an exception is already in flight (in a destructor run by the unwind) counts only
  // the exceptions past that one.
  nlohmann::json kept = nested(1);
  struct GuardInDestructor {
    nlohmann::json& tree;
    ~GuardInDestructor() { const JsonTreeUnwindRelease release(tree); }
  };
  try {
    const GuardInDestructor guard{kept};
    throw std::runtime_error("outer");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(kept, nested(1));
}

// The last owner of a shared tree lets it go while every allocation is refused; so does a share whose copy or
// control block is refused. Each would end the process if the library's destructor were left the tree.
TEST_P(ReleasedTree, SharedIsLetGoByItsLastOwnerWhileEveryAllocationIsRefused) {
  auto first = share_json_tree(GetParam().make());
  auto second = first;
  EXPECT_EQ(*second, GetParam().make());
  refuse_from_request(1);
  first.reset();
  second.reset();
  refuse_from_request(0);
}

// A queued job's parameters: the job takes part of the tree and its last copy lets go of the rest while every
// allocation is refused, or it is dropped without running and lets go of it all.
TEST_P(ReleasedTree, SharedToTakeIsLetGoWhateverTheTakerLeft) {
  for (const bool taken : {true, false}) {
    auto job = share_json_tree_to_take(GetParam().make());
    auto copy = job;
    nlohmann::json took;
    if (taken && job->is_object() && !job->empty()) took = std::move(job->begin().value());
    const JsonTreeRelease release_took(took);
    refuse_from_request(1);
    job.reset();
    copy.reset();
    refuse_from_request(0);
  }
}

TEST(SharedJsonTree, ARefusedShareReleasesTheTreeAndThrows) {
  for (long refused : {1L, 2L}) {  // the tree's own copy, then the control block
    nlohmann::json tree = nested(3);
    refuse_from_request(refused);
    EXPECT_THROW((void)share_json_tree(std::move(tree)), std::bad_alloc) << "request " << refused;
    refuse_from_request(0);
  }
}

// Every allocation of a parse is refused in turn: each run gives the whole tree or throws std::bad_alloc,
// having released the half-built one. The first is the reader's note of the first character it reads, made
// where a refusal may leave; the reader's reset between tokens, declared not to throw, only reuses that room.
TEST(ParsedJsonTree, IsWholeOrReleasedWhicheverAllocationIsRefused) {
  const std::string text = nested(6).dump();
  const nlohmann::json whole = nlohmann::json::parse(text);
  long refusals = 0;
  for (long refused = 1;; ++refused) {
    refuse_from_request(refused);
    std::optional<nlohmann::json> parsed;
    try {
      parsed = parse_json_tree(text);
    } catch (const std::bad_alloc&) {
      refuse_from_request(0);
      ++refusals;
      continue;
    }
    refuse_from_request(0);
    EXPECT_EQ(*parsed, whole) << "request " << refused;
    break;
  }
  EXPECT_GT(refusals, 20);  // the sweep went through the building of the tree, not around it
}

TEST(ParsedJsonTree, ReadsAsTheLibraryDoes) {
  const struct {
    const char* text;
    bool json;
  } cases[] = {{R"({"a": [1, 2.5, "x", null, true], "b": {}})", true}, {"[]", true}, {"  7 ", true},
               {R"({"a": 1} trailing)", false}, {R"({"a": )", false}, {"", false}, {"// note\n1", false}};
  for (const auto& c : cases) {
    const nlohmann::json parsed = parse_json_tree(c.text);
    EXPECT_EQ(parsed.is_discarded(), !c.json) << c.text;
    if (c.json) {
      EXPECT_EQ(parsed, nlohmann::json::parse(c.text)) << c.text;
    }
  }
}

}  // namespace
