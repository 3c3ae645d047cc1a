#include "core/ordered_hash_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Few buckets' worth of hash: many keys share a chain.
struct CoarseHasher {
	static uint32_t hash(int p_key) { return uint32_t(p_key) % 3; }
};
struct IntComparator {
	static bool compare(int p_a, int p_b) { return p_a == p_b; }
};
typedef OrderedHashMap<int, std::string, CoarseHasher, IntComparator> Map;

std::vector<int> keys(const Map &p_map) {
	std::vector<int> out;
	for (Map::ConstElement e = p_map.front(); e; e = e.next()) {
		out.push_back(e.key());
	}
	return out;
}
} // namespace

TEST(OrderedHashMap, IteratesInInsertionOrder) {
	Map m;
	for (int k : { 5, 1, 9, 3, 7 }) {
		m.insert(k, std::to_string(k));
	}
	m.insert(1, "one"); // keeps its place
	EXPECT_EQ(keys(m), (std::vector<int>{ 5, 1, 9, 3, 7 }));
	EXPECT_EQ(m.find(1).value(), "one");
	EXPECT_TRUE(m.erase(9));
	EXPECT_FALSE(m.erase(9));
	m.erase(m.front());
	m[9] = "nine";
	EXPECT_EQ(keys(m), (std::vector<int>{ 1, 3, 7, 9 }));
	EXPECT_EQ(m.back().prev().key(), 7);
	EXPECT_FALSE(m.find(5));
	EXPECT_EQ(m.size(), 4);
}

TEST(OrderedHashMap, GrowsCopiesAndClears) {
	Map m;
	std::string *first_value = nullptr;
	for (int i = 0; i < 500; i++) {
		std::string &v = m[i];
		v = std::to_string(i * 2);
		if (i == 0) {
			first_value = &v;
		}
	}
	EXPECT_EQ(first_value, &m.find(0).value()); // entries never move
	for (int i = 0; i < 500; i += 7) {
		ASSERT_TRUE(m.has(i));
		EXPECT_EQ(m.find(i).value(), std::to_string(i * 2));
	}
	Map copy = m;
	copy.erase(0);
	m.clear();
	EXPECT_TRUE(m.empty());
	EXPECT_FALSE(m.has(1));
	EXPECT_EQ(copy.size(), 499);
	EXPECT_EQ(copy.front().key(), 1);
	m = copy;
	Map moved = std::move(copy);
	EXPECT_EQ(moved.size(), 499);
	EXPECT_EQ(m.size(), 499);
	m.insert(1000, "x");
	EXPECT_EQ(m.back().key(), 1000);
	EXPECT_FALSE(moved.has(1000));
}

namespace {
struct Hook;
typedef OrderedHashMap<int, Hook, CoarseHasher, IntComparator> HookMap;
// A value that, when destroyed, erases one key of a map and inserts another.
struct Hook {
	HookMap *map = nullptr; // the map to change, none when null
	int erase_key = -1; // key erased on destruction
	int insert_key = -1; // key inserted on destruction

	Hook() {}
	Hook(const Hook &p_other) = default;
	Hook &operator=(const Hook &p_other) = default;
	Hook(Hook &&p_other) noexcept : map(p_other.map), erase_key(p_other.erase_key), insert_key(p_other.insert_key) { p_other.map = nullptr; }
	~Hook() {
		if (map) {
			HookMap *m = map;
			map = nullptr;
			m->erase(erase_key);
			m->insert(insert_key, Hook());
		}
	}
};
} // namespace

TEST(OrderedHashMap, ReusesPlacesAndSurvivesValuesThatChangeIt) {
	Map m;
	for (int round = 0; round < 3; round++) {
		for (int i = 0; i < 100; i++) {
			m[i] = std::to_string(i);
		}
		for (int i = 0; i < 100; i += 2) {
			m.erase(i);
		}
		for (int i = 100; i < 120; i++) {
			m[i] = std::to_string(i);
		}
		ASSERT_EQ(m.size(), 70);
		EXPECT_EQ(m.front().key(), 1);
		EXPECT_EQ(m.find(119).value(), "119");
		EXPECT_FALSE(m.has(50));
		for (int i = 1; i < 120; i++) {
			m.erase(i); // the last erasure gives every block back
		}
		EXPECT_TRUE(m.empty());
	}

	// Destroying a value erases the only other entry (emptying the map),
	// then inserts a new one.
	HookMap h;
	h[2];
	Hook &hook = h[1];
	hook.map = &h;
	hook.erase_key = 2;
	hook.insert_key = 3;
	EXPECT_TRUE(h.erase(1));
	ASSERT_EQ(h.size(), 1);
	EXPECT_EQ(h.front().key(), 3);
	// The same while the map is being cleared: the new entry stays.
	Hook &again = h[4];
	again.map = &h;
	again.erase_key = 3;
	again.insert_key = 5;
	h.clear();
	ASSERT_EQ(h.size(), 1);
	EXPECT_EQ(h.front().key(), 5);
}
