/*
 * Answers which protocols a Swift library type conforms to from a constant table. Each row pairs a
 * type name with a view of one protocol array, and the lookup scans the rows and hands that view
 * back. Nothing is allocated, and the result stays valid for the whole run because the arrays have
 * static storage.
 */
#include "builder/call_edges/swift_library_types.hpp"

#include <algorithm>
#include <array>

namespace vantrel::ingest::call_edges {

namespace {

struct LibraryType {
  std::string_view name;
  // A view, not a copy, so rows can share one array, as String and Substring do; the array must
  // outlive the table.
  std::span<const std::string_view> protocols;
};

// Each list is flat: the lookup follows no protocol to those it refines, so Collection and
// Sequence stand beside BidirectionalCollection. The count is part of the type: one too low fails
// to compile, one too high leaves empty names at the end.
constexpr std::array<std::string_view, 9> kText = {
    "StringProtocol", "BidirectionalCollection", "Collection", "Sequence", "RangeReplaceableCollection",
    "Hashable",       "Equatable",               "Comparable", "CustomStringConvertible"};
constexpr std::array<std::string_view, 8> kArray = {
    "RandomAccessCollection", "BidirectionalCollection", "Collection", "Sequence", "MutableCollection",
    "RangeReplaceableCollection", "ExpressibleByArrayLiteral", "CustomStringConvertible"};
constexpr std::array<std::string_view, 6> kSet = {"SetAlgebra", "Collection", "Sequence", "Hashable", "Equatable",
                                                  "ExpressibleByArrayLiteral"};
constexpr std::array<std::string_view, 3> kDictionary = {"Collection", "Sequence", "ExpressibleByDictionaryLiteral"};
constexpr std::array<std::string_view, 5> kRange = {"RandomAccessCollection", "BidirectionalCollection", "Collection",
                                                    "Sequence", "RangeExpression"};
constexpr std::array<std::string_view, 9> kInteger = {"BinaryInteger", "FixedWidthInteger", "SignedInteger", "Numeric",
                                                      "AdditiveArithmetic", "Comparable", "Equatable", "Hashable",
                                                      "CustomStringConvertible"};
constexpr std::array<std::string_view, 8> kFloat = {"BinaryFloatingPoint", "FloatingPoint", "Numeric",
                                                    "AdditiveArithmetic", "Comparable", "Equatable", "Hashable",
                                                    "CustomStringConvertible"};
constexpr std::array<std::string_view, 3> kBool = {"Equatable", "Hashable", "CustomStringConvertible"};

constexpr std::array<LibraryType, 10> kTypes = {{
    {"String", kText},
    {"Substring", kText},
    {"Array", kArray},
    {"Set", kSet},
    {"Dictionary", kDictionary},
    {"Range", kRange},
    {"ClosedRange", kRange},
    {"Int", kInteger},
    {"Double", kFloat},
    {"Bool", kBool},
}};

}  // namespace

std::span<const std::string_view> swift_library_protocols(std::string_view type) {
  // The whole name must match, case included: `Array` finds its row, while `Array<Int>` or `[Int]`
  // finds none.
  const auto* found =
      std::find_if(kTypes.begin(), kTypes.end(), [&](const LibraryType& t) { return t.name == type; });
  return found == kTypes.end() ? std::span<const std::string_view>{} : found->protocols;
}

}  // namespace vantrel::ingest::call_edges
