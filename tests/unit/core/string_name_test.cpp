#include "core/string_name.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(StringName, EqualTextsShareOneEntry) {
	String built = String("pla") + "yer";
	StringName a("player");
	StringName b(built);
	StringName c = SNAME("player");
	EXPECT_EQ(a.data_unique_pointer(), b.data_unique_pointer());
	EXPECT_EQ(a.data_unique_pointer(), c.data_unique_pointer());
	EXPECT_TRUE(a == b);
	EXPECT_TRUE(a == "player");
	EXPECT_TRUE(a == String("player"));
	EXPECT_TRUE(a != "Player");
	EXPECT_EQ(a.hash(), String("player").hash());
	EXPECT_TRUE(String(a) == "player");
}

TEST(StringName, EmptyTextIsTheEmptyName) {
	int before = StringName::get_entry_count();
	StringName empty("");
	EXPECT_TRUE(empty == StringName());
	EXPECT_TRUE(empty.empty());
	EXPECT_TRUE(empty == "");
	EXPECT_EQ(StringName::get_entry_count(), before);
}

TEST(StringName, EntryFreedWithLastHandleAndSearchDoesNotCreate) {
	EXPECT_TRUE(StringName::search("never_interned_name").empty());
	int before = StringName::get_entry_count();
	{
		StringName a("transient_name");
		StringName copy = a;
		EXPECT_EQ(StringName::get_entry_count(), before + 1);
		EXPECT_TRUE(StringName::search("transient_name") == a);
		EXPECT_TRUE(StringName::search(String("transient_name")) == a);
	}
	EXPECT_EQ(StringName::get_entry_count(), before);
	EXPECT_TRUE(StringName::search("transient_name").empty());
}

TEST(StringName, OrderFollowsInterningSequence) {
	// "zz" is interned first, so it sorts before "aa" whatever the text says.
	StringName z("order_zz");
	StringName a("order_aa");
	EXPECT_TRUE(z < a);
	EXPECT_FALSE(a < z);
	EXPECT_TRUE(StringName() < z);
	EXPECT_FALSE(z < z);
}

TEST(StringName, CollidingBucketsStayDistinct) {
	// Many names share the 4096 buckets; each must still resolve to itself.
	std::vector<StringName> names;
	for (int i = 0; i < 10000; i++) {
		names.emplace_back(String("n") + itos(i));
	}
	for (int i = 0; i < 10000; i++) {
		EXPECT_TRUE(names[i] == String("n") + itos(i));
		EXPECT_TRUE(StringName(String("n") + itos(i)) == names[i]);
	}
}

TEST(StringName, ConcurrentInterningAgrees) {
	// Threads make and drop the same names; every thread must see one entry per text.
	std::vector<std::thread> threads;
	std::vector<const void *> seen(8);
	StringName keep("shared_across_threads");
	for (int t = 0; t < 8; t++) {
		threads.emplace_back([t, &seen] {
			for (int i = 0; i < 2000; i++) {
				StringName churn(String("churn") + itos(i % 50));
				StringName s("shared_across_threads");
				seen[t] = s.data_unique_pointer();
			}
		});
	}
	for (std::thread &th : threads) {
		th.join();
	}
	for (const void *p : seen) {
		EXPECT_EQ(p, keep.data_unique_pointer());
	}
	EXPECT_TRUE(StringName::search("churn7").empty());
}
