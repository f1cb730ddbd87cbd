#pragma once

#include <span>
#include <string_view>

namespace vantrel::ingest::call_edges {

// The standard-library protocols a Swift library type conforms to, which a tree's `extension StringProtocol` or
// `extension Collection` adds methods to: a `String` value calls `hangingIndentingEachLine` of an extension
// of `StringProtocol`. Empty for a type the table does not hold.
std::span<const std::string_view> swift_library_protocols(std::string_view type);

}  // namespace vantrel::ingest::call_edges
