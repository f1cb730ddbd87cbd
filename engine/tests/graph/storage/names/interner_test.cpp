/*
 * Checks how names become InternedKey values and how StringInterner maps keys back to names. A key
 * is the 64-bit FNV-1a hash of its name, so it can be computed without an interner, while
 * resolving it needs one that has registered the name. Because two names could share a hash,
 * registering, checking and reading keys each report a clash and leave the first name in place.
 * The later tests carry keys through the postcard codec, which stores names and not hashes, and
 * into maps keyed by name.
 */
#include <gtest/gtest.h>

#include "error/internal_fault.hpp"
#include "codec/postcard/reader.hpp"
#include "codec/postcard/writer.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(InternedKey, Fnv1a64) {
  EXPECT_EQ(InternedKey::from_name("").value, 0xcbf29ce484222325ULL);
  EXPECT_EQ(InternedKey::from_name("a").value, 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(InternedKey::from_name("foobar").value, 0x85944171f73967e8ULL);
  // The hash is case-sensitive, so the two spellings are different names.
  EXPECT_NE(InternedKey::from_name("Name"), InternedKey::from_name("name"));
  // The debug text prints the key in decimal; the number equals 0xaf63dc4c8601ec8c above.
  EXPECT_EQ(InternedKey::from_name("a").debug(), "InternedKey(12638187200555641996)");
}

TEST(StringInterner, RegistersResolvesAndSharesUntilWritten) {
  StringInterner interner;
  const InternedKey empty = interner.intern("");
  EXPECT_EQ(interner.resolve(empty), "");
  const InternedKey person = interner.intern("Person");
  // A copy shares the map until a new name is registered in it. Only then does it get a map of its
  // own, and the original does not see the new name.
  StringInterner copy = interner;
  EXPECT_TRUE(copy.shares_map_with(interner));
  EXPECT_EQ(copy.intern("Person"), person);  // already known: no copy of the map
  EXPECT_TRUE(copy.shares_map_with(interner));
  copy.intern("Company");
  EXPECT_FALSE(copy.shares_map_with(interner));
  EXPECT_EQ(interner.try_resolve(InternedKey::from_name("Company")), std::nullopt);
  EXPECT_EQ(copy.resolve(InternedKey::from_name("Company")), "Company");
  // The two names interned directly; Company went into the copy's map.
  EXPECT_EQ(interner.size(), 2u);
}

TEST(StringInterner, CollisionKeepsTheFirstName) {
  StringInterner interner;
  // The key is passed in by hand, which stages a collision without needing two names that really
  // hash alike.
  const InternedKey key = InternedKey::from_name("first");
  ASSERT_TRUE(interner.try_intern(key, "first"));
  const auto refused = interner.try_intern(key, "second");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().existing, "first");
  EXPECT_EQ(refused.error().conflicting, "second");
  EXPECT_EQ(refused.error().message(),
            "InternedKey hash collision at " + std::to_string(key.value) + ": 'second' conflicts with 'first'");
  EXPECT_EQ(refused.error().debug(),
            "InternerCollision { key: " + std::to_string(key.value) + ", existing: \"first\", conflicting: \"second\" }");
  EXPECT_EQ(interner.resolve(key), "first");
}

TEST(StringInterner, UnknownKeyIsAnInternalFault) {
  StringInterner interner;
  try {
    (void)interner.resolve(InternedKey{7});
    // Reached only if resolve did not throw. FAIL by default returns from the test and does not
    // throw, so the handler below does not swallow it.
    FAIL();
  } catch (const error::InternalFault& fault) {
    EXPECT_EQ(fault.message(), "InternedKey 7 not found in StringInterner (0 entries)");
    EXPECT_STREQ(fault.what(), "internal error: InternedKey 7 not found in StringInterner (0 entries)");
  }
}

TEST(StringInterner, KeysForNamesChecksWithoutRegistering) {
  StringInterner interner;
  EXPECT_TRUE(interner.keys_for_names({})->empty());
  const std::vector<std::string_view> names = {"a", "b", "a"};
  const auto keys = interner.keys_for_names(names);
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->size(), 3u);
  // Duplicates are allowed: the result has one key for each name, in the order given, so the key
  // of a stands at 0 and at 2.
  EXPECT_EQ((*keys)[0], (*keys)[2]);
  EXPECT_EQ(interner.size(), 0u);
  // A name registered under another name's key (as a damaged file could) collides with that name.
  ASSERT_TRUE(interner.try_intern(InternedKey::from_name("b"), "imposter"));
  // The list that passed before now fails at b, whose key belongs to imposter.
  const auto refused = interner.keys_for_names(names);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().existing, "imposter");
  EXPECT_EQ(refused.error().conflicting, "b");
  EXPECT_EQ(intern_key_or_collision_message(interner, names), refused.error().message());
}

TEST(KeySerialisation, WritesNamesAndRegistersOnRead) {
  StringInterner interner;
  const InternedKey key = interner.intern("Person");
  Bytes bytes;
  codec::postcard::Writer out(bytes);
  try {
    // An unknown key must throw before anything is written, so that the output stays empty and
    // does not end in half a record.
    serialize_key(key, StringInterner{}, out);
    FAIL();
  } catch (const error::InternalFault& fault) {
    EXPECT_EQ(fault.message(), "InternedKey " + std::to_string(key.value) + " not found in StringInterner (0 entries)");
  }
  EXPECT_TRUE(bytes.empty());
  serialize_key(key, interner, out);
  // The name is written as its length, 6, and then its bytes. The hash itself is not stored.
  EXPECT_EQ(bytes, (Bytes{6, 'P', 'e', 'r', 's', 'o', 'n'}));

  codec::postcard::Reader unregistered(bytes);
  // Without an interner the key is still computed from the name that was read; it is just
  // registered nowhere.
  EXPECT_EQ(deserialize_key(unregistered, nullptr).value(), key);

  StringInterner fresh;
  codec::postcard::Reader in(bytes);
  EXPECT_EQ(deserialize_key(in, &fresh).value(), key);
  EXPECT_EQ(fresh.resolve(key), "Person");

  StringInterner clash;
  ASSERT_TRUE(clash.try_intern(key, "Other"));
  codec::postcard::Reader again(bytes);
  const auto refused = deserialize_key(again, &clash);
  ASSERT_FALSE(refused);
  // This message gives the key only, unlike the one from InternerCollision, which also quotes both
  // names.
  EXPECT_EQ(refused.error().message, "InternedKey hash collision at " + std::to_string(key.value));
  EXPECT_EQ(clash.resolve(key), "Other");
}

TEST(InternedPropsToNamedMap, LaterPairWins) {
  StringInterner interner;
  const InternedKey age = interner.intern("age");
  const std::vector<std::pair<InternedKey, datatypes::Value>> pairs = {{age, datatypes::Value::int64(1)},
                                                                       {age, datatypes::Value::int64(2)}};
  // Both pairs carry the key of age, so the map has one entry and the second value, 2, replaces
  // the 1.
  const auto named = interned_props_to_named_map(pairs, interner);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named.at("age").as_int64(), 2);
}

}  // namespace
}  // namespace tessel::graph::storage
