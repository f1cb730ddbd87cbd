#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "hashing/flat_hash.hpp"

namespace vantrel::ingest::cpp {

// What the function states of a variable it declares (a parameter or a local of its body): the family of its
// type (see cpp_type_family) and the class whose methods a call on it reaches, through `.` for a class or a
// reference and through `->` for a pointer to one. A name declared twice with different types states neither,
// since which declaration a use names depends on scope.
struct DeclaredType {
  std::string family;
  std::string dot_class;
  std::string arrow_class;

  friend bool operator==(const DeclaredType&, const DeclaredType&) = default;
};
// By name; the names are views of the source text.
using DeclaredFamilies = hashing::FlatHashMap<std::string_view, DeclaredType>;

// The data members of the class bodies one walk of a tree has read for the methods defined in them, by body
// and by whether the method is const: every method of a body reaches the same members, which are read once a
// body instead of once a method. A body is told by its bytes, which no other member list of the tree shares.
class ClassMemberFields {
 public:
  // The members read for the body spanning `start` to `end` of the tree, none when they were not read yet.
  const DeclaredFamilies* find(std::uint32_t start, std::uint32_t end, bool constant) const {
    const auto found = read_.find(key(start, end, constant));
    return found == read_.end() ? nullptr : &found->second;
  }
  const DeclaredFamilies& keep(std::uint32_t start, std::uint32_t end, bool constant, DeclaredFamilies fields) {
    return read_.try_emplace(key(start, end, constant), std::move(fields)).first->second;
  }

 private:
  static std::uint64_t key(std::uint32_t start, std::uint32_t end, bool constant) {
    return (std::uint64_t{start} << 33) | (std::uint64_t{end} << 1) | (constant ? 1u : 0u);
  }
  hashing::FlatHashMap<std::uint64_t, DeclaredFamilies> read_;
};

}  // namespace vantrel::ingest::cpp
