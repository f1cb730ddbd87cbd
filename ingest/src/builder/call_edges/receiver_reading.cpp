#include "builder/call_edges/receiver_reading.hpp"

#include <utility>

#include "builder/call_edges/call_selection.hpp"
#include "builder/call_edges/call_target.hpp"
#include "builder/call_edges/returned_class.hpp"
#include "parsers/cpp/cpp_type_family.hpp"
#include "parsers/csharp/csharp_readers.hpp"
#include "parsers/dart/dart_declared_types.hpp"

namespace vantrel::ingest::call_edges {

ReceiverReading read_cpp_receiver(std::string_view written, std::string_view called, const CallIndexes& idx,
                                  std::string& storage) {
  ReceiverReading read{.type = written};
  if (written.ends_with("()") || written.ends_with("()*") || written.find(cpp::kMemberMark) != std::string_view::npos) {
    storage = value_class(written, idx);
    read.type = storage;
    // A pointer a call gives may point at a constant (`const TestResult* result() const`).
    if (read.type.starts_with(cpp::kConstValueMark)) {
      read.type.remove_prefix(cpp::kConstValueMark.size());
      read.constant = true;
    }
    // Unknown, the value states nothing, and an operator of it is no call the tree can tell.
    read.unknown_operand = read.type.empty() && called.starts_with("operator");
  } else if (written.starts_with(cpp::kConstValueMark)) {
    read.type.remove_prefix(cpp::kConstValueMark.size());
    read.constant = true;
  }
  return read;
}

namespace {

// The type of a field or property `member` that the caller's type (`owner_short`) or its ancestors declare, all
// that declare it agreeing; null where none is known.
const std::string* member_of_callers_type(std::string_view member, std::optional<std::string_view> owner_short,
                                          const CallIndexes& idx) {
  const auto member_of = [&](std::string_view type) -> const std::string* {
    const auto found = idx.member_class.find(std::pair<std::string_view, std::string_view>{type, member});
    return found == idx.member_class.end() ? nullptr : &found->second;
  };
  // The caller's own type may declare it in another part of a partial type.
  const std::string* found = !owner_short.has_value() ? nullptr : member_of(*owner_short);
  const auto* ancestors = !owner_short.has_value() ? nullptr : find_in(idx.ancestors, *owner_short);
  if (found == nullptr && ancestors != nullptr) {
    for (const std::string_view ancestor : *ancestors) {
      const std::string* inherited = member_of(ancestor);
      if (inherited == nullptr) continue;
      if (found != nullptr && *found != *inherited) return nullptr;
      found = inherited;
    }
  }
  return found;
}

}  // namespace

ReceiverReading read_csharp_receiver(std::string_view written, std::size_t at, std::optional<std::string_view> owner_short,
                                     const CallIndexes& idx,
                                     const std::function<void(std::size_t, std::string&)>& returned_type,
                                     std::string& storage) {
  ReceiverReading read{.type = written};
  // A name the caller does not bind is a field or property its type inherits, of the type that member is
  // declared with; where no such member is known it states nothing.
  if (read.type.starts_with(kInheritedMemberMark)) {
    const std::string* found = member_of_callers_type(read.type.substr(kInheritedMemberMark.size()), owner_short, idx);
    storage = found == nullptr ? std::string() : *found;
    read.type = storage;
    read.of_other_value = !read.type.empty();
  }
  // A member written on a type's name is of the type that type declares it with; where that is not known the
  // call states nothing. A name written like a type that names none of the tree's may be a property the
  // caller's type inherits (`Reader.Configuration`, `Reader` a base class's `CsvReader`): its member is of the
  // type that property's type declares it with.
  if (read.type.starts_with(kStaticMemberMark)) {
    const std::string_view member = read.type.substr(kStaticMemberMark.size());
    const std::size_t dot = member.find('.');
    const std::string_view head = member.substr(0, dot);
    const std::string_view property = member.substr(dot + 1);
    auto found = idx.member_class.find(std::pair<std::string_view, std::string_view>{head, property});
    if (found == idx.member_class.end() && !idx.tree_type_names.contains(head)) {
      if (const std::string* holder = member_of_callers_type(head, owner_short, idx)) {
        found = idx.member_class.find(std::pair<std::string_view, std::string_view>{simple_part(*holder), property});
      }
    }
    storage = found == idx.member_class.end() ? std::string() : found->second;
    read.type = storage;
    read.of_other_value = !read.type.empty();
  }
  read.on_returned_value = read.type.starts_with(kValueOfCallMark);
  if (read.on_returned_value) {
    std::string_view rest = read.type.substr(kValueOfCallMark.size());
    std::size_t inner = 0;
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
      inner = inner * 10 + static_cast<std::size_t>(rest.front() - '0');
      rest.remove_prefix(1);
    }
    // The inner call is resolved already when it comes later in the list; otherwise nothing is known.
    if (inner > at) {
      returned_type(inner, storage);
    } else {
      storage.clear();
    }
    // `.member` after the call: a property of the value it returns, of the type that property is declared
    // with. Where that is not known the call is read as its text writes it, on a receiver named like the
    // property.
    if (rest.starts_with('.')) {
      const auto found = storage.empty() ? idx.member_class.end()
                                         : idx.member_class.find(std::pair<std::string_view, std::string_view>{
                                               simple_part(storage), rest.substr(1)});
      if (found != idx.member_class.end()) {
        storage = found->second;
      } else {
        storage.clear();
        read.on_returned_value = false;
      }
    }
    read.type = storage;
  }
  return read;
}

ReceiverReading read_php_receiver(std::string_view written, const CallIndexes& idx) {
  ReceiverReading read{.type = written};
  if (!written.starts_with(kPropertyOfValueMark)) return read;
  // A class name holds no `.`, so the last one parts the class from the property.
  const std::string_view member = written.substr(kPropertyOfValueMark.size());
  const std::size_t dot = member.rfind('.');
  read.type = {};
  if (dot == std::string_view::npos) return read;
  const std::string_view holder = member.substr(0, dot);
  const std::string_view property = member.substr(dot + 1);
  const auto declared = [&idx, property](std::string_view type) -> const std::string_view* {
    const auto found = idx.property_class.find(std::pair<std::string_view, std::string_view>{type, property});
    return found == idx.property_class.end() ? nullptr : &found->second;
  };
  if (const auto* own = declared(holder)) {
    read.type = *own;
    return read;
  }
  // A property the class inherits: the bases that declare it must agree on its class (two interfaces' traits
  // could disagree), since the ancestors are not read in an order.
  const auto* ancestors = find_in(idx.ancestors, holder);
  if (ancestors == nullptr) return read;
  for (const std::string_view base : *ancestors) {
    const auto* inherited = declared(base);
    if (inherited == nullptr) continue;
    if (!read.type.empty() && read.type != *inherited) {
      read.type = {};
      return read;
    }
    read.type = *inherited;
  }
  return read;
}

ReceiverReading read_dart_receiver(std::string_view written, const CallIndexes& idx) {
  ReceiverReading read{.type = written};
  if (!written.starts_with(dart::kLibraryCallValueMark)) return read;
  read.library_value = !names_tree_type(written.substr(dart::kLibraryCallValueMark.size()), idx);
  read.type = {};
  return read;
}

void csharp_returned_type(std::span<const CallMatch> callees, const CallIndexes& idx, std::string& type) {
  type.clear();
  bool agreed = true;
  for (const CallMatch& match : callees) {
    const auto* record = find_in(idx.record_of, match.callee);
    if (record == nullptr || !(*record)->return_type) {
      agreed = false;
      break;
    }
    const std::string returned = csharp::declared_type_name(*(*record)->return_type);
    const bool type_parameter = names_template_parameter(**record, returned) ||
                                (!idx.tree_type_names.contains(returned) && returned.size() >= 1 &&
                                 returned.size() <= 2 && returned.front() == 'T');
    if (returned.empty() || type_parameter || (!type.empty() && type != returned)) agreed = false;
    type = returned;
    if (!agreed) break;
  }
  if (!agreed) type.clear();
}

}  // namespace vantrel::ingest::call_edges
