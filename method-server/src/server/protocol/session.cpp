/*
 * Holds a client's initialize parameters as an immutable shared record. The mutex guards only the
 * pointer to it: set_peer_record swaps in a new record, peer_record hands out a copy of the
 * pointer, and readers then use the record without the lock. session_label turns the record's
 * address into a printable name.
 */
#include "server/protocol/session.hpp"
#include "json_release/shared_json_tree.hpp"

#include <cstdio>

namespace ferrule::protocol {

// The returned pointer keeps its record alive even if another one is installed meanwhile. It is
// empty until set_peer_record has been called.
PeerRecord ClientSession::peer_record() const {
  std::lock_guard lock(mutex_);
  return record_;
}

// Each call creates a new record at its own address. Since the address is the session's identity,
// a second call makes this a different session for whatever holds the earlier record.
void ClientSession::set_peer_record(nlohmann::json initialize_params) {
  // The shared tree is built before the lock is taken, so readers do not wait for its allocation.
  auto record = vantrel::json_release::share_json_tree(std::move(initialize_params));
  std::lock_guard lock(mutex_);
  record_ = std::move(record);
}

std::optional<std::string> ClientSession::initialized_version() const {
  // Goes through peer_record and must not hold mutex_ itself, because std::mutex cannot be locked
  // twice by one thread. The local copy keeps the record alive during the lookup.
  const PeerRecord record = peer_record();
  if (!record) return std::nullopt;
  const auto it = record->find("protocolVersion");
  // A missing or non-string version reads the same as no initialize at all. The type test must
  // come before get, which would throw on another type.
  if (it == record->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An address can be reused once its record is gone, so a label tells sessions apart only while
// their records live.
std::string session_label(const PeerRecord& record) {
  // A 64-bit address needs at most 16 hexadecimal digits and a terminator, so the buffer has room
  // to spare.
  char text[32];
  std::snprintf(text, sizeof text, "%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(record.get())));
  return text;
}

}  // namespace ferrule::protocol
