#pragma once

#include <exception>

#include <nlohmann/json_fwd.hpp>

namespace vantrel::json_release {

// The library's destructor of a non-empty array or object first moves its members into a vector it
// allocates (so that deep trees are not destroyed by recursion); a refused allocation there, inside a
// destructor, ends the process. Taking a tree apart leaves first leaves only empty arrays and objects,
// whose destruction allocates nothing; a value the library left marked structured without its container (a
// refused allocation turning a null into one), which its destructor would read through, becomes a null.
// Levels below `kReleasedDepth` are left to the destructor: trees the reader makes are bounded by its depth
// limit long before that.
inline constexpr unsigned kReleasedDepth = 1024;
void release_json_tree(nlohmann::json& tree) noexcept;

// Copies `from` into `into` (a null) member by member. The library's copy of an array or object builds the whole
// container first and, when an allocation is refused part-way, destroys the members it had copied, whose
// destructors allocate; this copy leaves `into` a whole tree at every step instead, partly copied when an
// allocation is refused, for the caller's release to take apart. Levels below `kReleasedDepth` are copied
// by the library.
void copy_json_tree(const nlohmann::json& from, nlohmann::json& into);

// Releases a tree that way when the scope ends, by return or by an exception unwinding through it, so that
// a refused allocation while the tree was being built or read unwinds as an ordinary exception. Declare it
// after the tree it releases, and never over a tree the function returns by name: copy elision makes that
// tree the caller's, which the release would then empty.
class JsonTreeRelease {
 public:
  explicit JsonTreeRelease(nlohmann::json& tree) noexcept : tree_(tree) {}
  JsonTreeRelease(const JsonTreeRelease&) = delete;
  JsonTreeRelease& operator=(const JsonTreeRelease&) = delete;
  ~JsonTreeRelease() { release_json_tree(tree_); }

 private:
  nlohmann::json& tree_;
};

// Releases a tree that way only when an exception unwinds through the scope; a scope left by return leaves it
// whole. So it may guard the tree a function returns by name, which the release above must not.
class JsonTreeUnwindRelease {
 public:
  explicit JsonTreeUnwindRelease(nlohmann::json& tree) noexcept : tree_(tree), unwinding_(std::uncaught_exceptions()) {}
  JsonTreeUnwindRelease(const JsonTreeUnwindRelease&) = delete;
  JsonTreeUnwindRelease& operator=(const JsonTreeUnwindRelease&) = delete;
  ~JsonTreeUnwindRelease() {
    if (std::uncaught_exceptions() > unwinding_) release_json_tree(tree_);
  }

 private:
  nlohmann::json& tree_;
  const int unwinding_;  // the exceptions in flight when the scope began
};

}  // namespace vantrel::json_release
