// The byte array's compress and decompress methods.

#include "core/variant.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The pointer list refers to the elements of p_args, which has to stay alive until the call
// returns. A call error only marks the test as failed, and the result is still handed back.
Variant call(Variant &p_self, const char *p_method, const std::vector<Variant> &p_args) {
	std::vector<const Variant *> ptrs;
	for (const Variant &arg : p_args) {
		ptrs.push_back(&arg);
	}
	Variant::CallError error;
	Variant result = p_self.call(StringName(p_method), ptrs.data(), int(ptrs.size()), error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
	return result;
}

PoolByteArray sample() {
	PoolByteArray bytes;
	for (int i = 0; i < 3000; i++) {
		// The six letters repeat, shifted up by one every 500 bytes: i = 0 gives 'o', i = 500
		// gives 'b' + 1 = 'c'. So much repetition lets each mode get below the 3000 bytes the test
		// requires.
		bytes.push_back(uint8_t("oxbow "[i % 6] + i / 500));
	}
	return bytes;
}

} // namespace

TEST(ByteArrayCompression, RoundTripsEveryMode) {
	for (int mode = 0; mode < 4; mode++) {
		SCOPED_TRACE(mode);
		Variant plain = sample();
		Variant packed = call(plain, "compress", { mode });
		EXPECT_LT(PoolByteArray(packed).size(), 3000);
		// The packed bytes are given back along with the original size and the same mode.
		EXPECT_TRUE(call(packed, "decompress", { 3000, mode }) == plain);
	}
}

TEST(ByteArrayCompression, FailuresGiveAnEmptyArray) {
	Variant plain = sample();
	Variant packed = call(plain, "compress", { 2 });
	struct Case {
		Variant self; // the bytes decompressed
		int buffer_size; // requested output size
		int mode; // compression mode
	};
	const Case cases[] = {
		{ packed, 100, 2 }, // output larger than asked for
		{ packed, 0, 2 },
		{ packed, -5, 2 },
		{ packed, 1 << 30, 2 }, // over the allocation cap
		{ plain, 3000, 2 }, // not compressed data
		{ packed, 3000, 9 }, // unknown mode
	};
	for (const Case &c : cases) {
		Variant self = c.self;
		EXPECT_EQ(PoolByteArray(call(self, "decompress", { c.buffer_size, c.mode })).size(), 0);
	}
	EXPECT_EQ(PoolByteArray(call(plain, "compress", { 9 })).size(), 0);
}
