/*
 * Checks how PoolVector shares its elements between copies, Reads and Writes. Copies share until
 * one is written, and a Read keeps the elements it was taken from. A live Write fixes the size of
 * its array, so resizing fails with ERR_LOCKED until that Write is released.
 */
#include "core/pool_vector.h"

#include <gtest/gtest.h>

namespace {
PoolVector<int> make(std::initializer_list<int> p_items) {
	return PoolVector<int>(Vector<int>(p_items));
}

std::vector<int> items(const PoolVector<int> &p_pool) {
	PoolVector<int>::Read r = p_pool.read();
	return std::vector<int>(r.ptr(), r.ptr() + r.size());
}
} // namespace

TEST(PoolVector, CopiesShareUntilWritten) {
	PoolVector<int> a = make({ 1, 2, 3 });
	PoolVector<int> b = a;
	EXPECT_EQ(a.refcount(), 2u);
	b.set(0, 9);
	EXPECT_EQ(items(a), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(items(b), (std::vector<int>{ 9, 2, 3 }));
	{
		// c detaches before the 7 is stored, so a keeps its 2.
		PoolVector<int> c = a;
		PoolVector<int>::Write w = c.write();
		w[1] = 7;
	}
	EXPECT_EQ(items(a), (std::vector<int>{ 1, 2, 3 }));
	a.push_back(4);
	a.insert(0, 0);
	a.remove(1);
	// The array is its own source here: { 0, 2, 3, 4 } doubles to eight elements.
	a.append_array(a);
	EXPECT_EQ(items(a), (std::vector<int>{ 0, 2, 3, 4, 0, 2, 3, 4 }));
	a.invert();
	// A negative end counts from the back and is inclusive: -5 + 8 = 3, so elements 1 to 3 are
	// taken.
	EXPECT_EQ(items(a.subarray(1, -5)), (std::vector<int>{ 3, 2, 0 }));
	testing::internal::CaptureStderr();
	EXPECT_EQ(a.subarray(5, 2).size(), 0);
	EXPECT_EQ(a.subarray(0, 8).size(), 0);
	EXPECT_EQ(a.get(8), 0);
	testing::internal::GetCapturedStderr();
}

TEST(PoolVector, ReadsAreSnapshots) {
	PoolVector<int> a = make({ 1, 2 });
	PoolVector<int>::Read r = a.read();
	a.set(0, 5);
	a.resize(100);
	EXPECT_EQ(r[0], 1);
	EXPECT_EQ(r.size(), 2);
	a = PoolVector<int>();
	EXPECT_EQ(r[1], 2);
}

TEST(PoolVector, WritesStayWithTheirArray) {
	PoolVector<int> a = make({ 1, 2 });
	PoolVector<int>::Write w = a.write();
	testing::internal::CaptureStderr();
	EXPECT_EQ(a.resize(10), ERR_LOCKED);
	EXPECT_EQ(a.push_back(3), ERR_LOCKED);
	a.remove(0);
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(a.size(), 2);
	PoolVector<int> copy = a; // taken while writing: its own elements
	PoolVector<int>::Read r = a.read();
	w[0] = 8;
	a.set(1, 9); // in place, seen through the Write too
	EXPECT_EQ(w[1], 9);
	EXPECT_EQ(items(copy), (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(r[0], 1);
	PoolVector<int>::Write moved = std::move(w);
	moved[1] = 4;
	// Assigning an empty Write releases the array, which lets the resize below succeed.
	moved = PoolVector<int>::Write();
	EXPECT_EQ(items(a), (std::vector<int>{ 8, 4 }));
	EXPECT_EQ(a.resize(3), OK);
	EXPECT_TRUE(a == make({ 8, 4, 0 }));
	EXPECT_FALSE(a == make({ 8, 4 }));
}
