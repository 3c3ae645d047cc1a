/*
 * Checks that Vector copies share one buffer until a copy is written, and how resizing, inserting
 * and removing treat their limits.
 */
#include "core/ustring.h"
#include "core/vector.h"

#include <gtest/gtest.h>

TEST(CowData, CopiesShareUntilWritten) {
	Vector<int> a = { 1, 2, 3 };
	Vector<int> b = a;
	EXPECT_EQ(a.ptr(), b.ptr());
	EXPECT_EQ(a.refcount(), 2u);
	// Writing detaches b first, so the count held by a drops from 2 to 1.
	b.write(0) = 9;
	EXPECT_NE(a.ptr(), b.ptr());
	EXPECT_EQ(a[0], 1);
	EXPECT_EQ(b[0], 9);
	EXPECT_EQ(a.refcount(), 1u);
}

TEST(CowData, ResizeToZeroReleasesAndNegativeFails) {
	Vector<String> v;
	v.push_back("x");
	v.push_back(v[0]); // element of the vector itself
	EXPECT_EQ(v.size(), 2);
	EXPECT_TRUE(v[1] == "x");
	EXPECT_EQ(v.resize(-1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(v.resize(0), OK);
	EXPECT_EQ(v.ptr(), nullptr);
}

TEST(CowData, InsertRemoveKeepOrder) {
	Vector<String> v = { "a", "c" };
	v.insert(1, "b");
	// Index 3 equals the size here, so this insert appends.
	v.insert(3, "d");
	ASSERT_EQ(v.size(), 4);
	EXPECT_TRUE(v[1] == "b" && v[3] == "d");
	v.remove(0);
	EXPECT_TRUE(v[0] == "b");
	EXPECT_EQ(v.find("d"), 2);
}
