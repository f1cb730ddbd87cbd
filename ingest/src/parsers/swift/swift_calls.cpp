#include "parsers/swift/swift_calls.hpp"

#include <algorithm>
#include <string>

#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::swift {
namespace {

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
  });
}

// A call written on a receiver keeps the receiver's last name (`parser.parse`, `Type.parse`), so that a call
// on a value reaches methods only and a call on a type's name that type's methods only. A receiver that is no
// plain name (`make().parse`) is written "_", which no type is named. `self.f()`, `super.f()` and the implicit
// member `.f()` are written bare: the caller's own type decides among them.
void add_call(TSNode call, std::string_view callee, std::vector<CallSite>& calls) {
  const std::uint32_t line = ts_node_start_point(call).row + 1;
  const std::size_t dot = callee.rfind('.');
  const std::string_view name = trim_unicode_space(dot == std::string_view::npos ? callee : callee.substr(dot + 1));
  if (name.empty() || name.find_first_of(" (") != std::string_view::npos) return;
  std::string_view receiver = dot == std::string_view::npos ? std::string_view() : trim_unicode_space(callee.substr(0, dot));
  while (!receiver.empty() && (receiver.back() == '?' || receiver.back() == '!')) receiver.remove_suffix(1);
  if (receiver.empty() || receiver == "self" || receiver == "super") {
    calls.emplace_back(std::string(name), line);
    return;
  }
  std::string_view head = receiver;
  if (const std::size_t last = head.rfind('.'); last != std::string_view::npos) head = trim_unicode_space(head.substr(last + 1));
  const bool plain = is_identifier(receiver);
  if (!is_identifier(head)) head = "_";
  std::string target;
  target.reserve(head.size() + 1 + name.size());
  target.append(head).append(".").append(name);
  // A plain name written as a type is a type: `Type.parse(x)` calls a static method of Type, which reaches a
  // project method only where a project type of that name (or one it conforms to or extends) defines it.
  std::string type = plain && is_written_as_type_name(head) ? std::string(head) : std::string();
  calls.emplace_back(std::move(target), line, CallBinding::unknown, std::move(type));
}

}  // namespace

void collect_swift_calls(const SwiftSymbols& k, TSNode node, std::string_view source, std::vector<CallSite>& calls) {
  walk_subtree(node, [&](TSNode visited) {
    if (!ts_node_is_named(visited)) return false;
    if (!is_kind(visited, k.call_expression)) return true;
    const TSNode callee = ts_node_named_child(visited, 0);
    if (ts_node_is_null(callee)) return true;
    add_call(visited, node_text(callee, source), calls);
    return true;
  });
}

}  // namespace vantrel::ingest::swift
