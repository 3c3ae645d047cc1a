// The cost of dynamism: the dynamic value against the same work on plain
// C++ types, side by side in one run.
// - evaluate of int + int and float * float against int64_t addition and
//   double multiplication through a call the compiler cannot see into;
// - copying a value that holds an int, a String or an Array against copying
//   an int64_t, a std::string and a std::shared_ptr to a std::vector (the
//   plain form of a list shared by reference);
// - Dictionary insertion and lookup of int keys and string keys, 1000 of
//   them (the map stays in the caches) and 100000, against
//   std::unordered_map; and insertion of int keys that differ only above
//   their low 16 bits, which all land in the one bucket that those bits
//   pick in a table of up to 65536 buckets;
// - encode_variant and decode_variant of a mixed tree of about 1 MB against
//   a memcpy of as many bytes.

#include "core/io/marshalls.h"
#include "core/variant.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Operations per benchmark iteration for the small benchmarks, so that the
// loop of the harness weighs little beside the work.
const int BATCH = 1000;
const int SMALL_DICTIONARY = 1000;
const int LARGE_DICTIONARY = 100000;
// Keys of the strided insertion: multiples of STRIDE.
const int STRIDED_KEYS = 10000;
const int64_t STRIDE = 65536;
const int ARRAY_SIZE = 100;
// Records in the tree for the encoding benchmarks: about 1 MB encoded.
const int TREE_RECORDS = 1024;

// The standard library skips atomic reference counting (std::shared_ptr)
// while the process has never started a thread. The engine always runs
// threads, so the plain peers are measured in a process that has started
// one, with the atomics they pay for there.
bool start_a_thread() {
	std::thread([] {}).join();
	return true;
}

const bool THREADED = start_a_thread();

// --- Arithmetic.

// The plain peers of evaluate: out of line and closed to interprocedural
// analysis, so that each call is a real call on values the compiler does not
// know, just as evaluate is.
__attribute__((noinline, noipa)) void add_int64(const int64_t &p_a, const int64_t &p_b, int64_t &r_ret) {
	r_ret = p_a + p_b;
}

__attribute__((noinline, noipa)) void multiply_double(const double &p_a, const double &p_b, double &r_ret) {
	r_ret = p_a * p_b;
}

void evaluate_each(benchmark::State &p_state, Variant::Operator p_op, const Variant &p_a, const Variant &p_b) {
	Variant result;
	bool valid = false;
	for (auto _ : p_state) {
		for (int i = 0; i < BATCH; i++) {
			Variant::evaluate(p_op, p_a, p_b, result, valid);
			benchmark::DoNotOptimize(result);
			benchmark::DoNotOptimize(valid);
		}
	}
	p_state.SetItemsProcessed(p_state.iterations() * BATCH);
}

void BM_AddInt_ours(benchmark::State &p_state) {
	evaluate_each(p_state, Variant::OP_ADD, Variant(int64_t(123456789)), Variant(int64_t(987654321)));
}

void BM_AddInt_plain(benchmark::State &p_state) {
	int64_t a = 123456789;
	int64_t b = 987654321;
	int64_t result = 0;
	for (auto _ : p_state) {
		for (int i = 0; i < BATCH; i++) {
			benchmark::DoNotOptimize(a);
			benchmark::DoNotOptimize(b);
			add_int64(a, b, result);
			benchmark::DoNotOptimize(result);
		}
	}
	p_state.SetItemsProcessed(p_state.iterations() * BATCH);
}

void BM_MultiplyFloat_ours(benchmark::State &p_state) {
	evaluate_each(p_state, Variant::OP_MULTIPLY, Variant(1.0000001), Variant(0.9999999));
}

void BM_MultiplyFloat_plain(benchmark::State &p_state) {
	double a = 1.0000001;
	double b = 0.9999999;
	double result = 0.0;
	for (auto _ : p_state) {
		for (int i = 0; i < BATCH; i++) {
			benchmark::DoNotOptimize(a);
			benchmark::DoNotOptimize(b);
			multiply_double(a, b, result);
			benchmark::DoNotOptimize(result);
		}
	}
	p_state.SetItemsProcessed(p_state.iterations() * BATCH);
}

// --- Copies.

// Copies p_source BATCH times per iteration; each copy is destroyed before
// the next one is made.
template <typename T>
void copy_each(benchmark::State &p_state, const T &p_source) {
	for (auto _ : p_state) {
		for (int i = 0; i < BATCH; i++) {
			benchmark::DoNotOptimize(&p_source);
			T copy(p_source);
			benchmark::DoNotOptimize(&copy);
		}
	}
	p_state.SetItemsProcessed(p_state.iterations() * BATCH);
}

// A text of p_length letters.
std::string make_text(int p_length) {
	std::string text;
	for (int i = 0; i < p_length; i++) {
		text += char('a' + i % 26);
	}
	return text;
}

void BM_CopyInt_ours(benchmark::State &p_state) {
	copy_each(p_state, Variant(int64_t(42)));
}

void BM_CopyInt_plain(benchmark::State &p_state) {
	copy_each(p_state, int64_t(42));
}

void BM_CopyString_ours(benchmark::State &p_state) {
	copy_each(p_state, Variant(String(make_text(int(p_state.range(0))).c_str())));
}

void BM_CopyString_std(benchmark::State &p_state) {
	copy_each(p_state, make_text(int(p_state.range(0))));
}

void BM_CopyArray_ours(benchmark::State &p_state) {
	Array array;
	for (int i = 0; i < ARRAY_SIZE; i++) {
		array.push_back(i);
	}
	copy_each(p_state, Variant(array));
}

void BM_CopyArray_std(benchmark::State &p_state) {
	std::vector<int64_t> values(ARRAY_SIZE);
	std::iota(values.begin(), values.end(), 0);
	copy_each(p_state, std::make_shared<std::vector<int64_t>>(values));
}

// --- Dictionaries.

// p_count distinct int keys in a shuffled order, spread over the whole
// int64 range; the same in every run.
std::vector<int64_t> make_int_keys(int p_count) {
	std::vector<int64_t> keys(p_count);
	for (int i = 0; i < p_count; i++) {
		keys[i] = int64_t(uint64_t(i) * 0x9E3779B97F4A7C15ull);
	}
	std::shuffle(keys.begin(), keys.end(), std::mt19937_64(2024));
	return keys;
}

// Texts shaped like the keys of saved records: "key_<number>".
std::vector<std::string> make_string_keys(int p_count) {
	std::vector<std::string> keys;
	keys.reserve(p_count);
	for (int64_t key : make_int_keys(p_count)) {
		keys.push_back("key_" + std::to_string(uint64_t(key) % 1000000007ull) + "_" + std::to_string(keys.size()));
	}
	return keys;
}

std::vector<Variant> to_variants(const std::vector<int64_t> &p_keys) {
	return std::vector<Variant>(p_keys.begin(), p_keys.end());
}

std::vector<Variant> to_variants(const std::vector<std::string> &p_keys) {
	std::vector<Variant> variants;
	variants.reserve(p_keys.size());
	for (const std::string &key : p_keys) {
		variants.push_back(Variant(String(key.c_str())));
	}
	return variants;
}

Dictionary fill_dictionary(const std::vector<Variant> &p_keys) {
	Dictionary dictionary;
	for (size_t i = 0; i < p_keys.size(); i++) {
		dictionary[p_keys[i]] = int64_t(i);
	}
	return dictionary;
}

template <typename K>
std::unordered_map<K, int64_t> fill_map(const std::vector<K> &p_keys) {
	std::unordered_map<K, int64_t> map;
	for (size_t i = 0; i < p_keys.size(); i++) {
		map[p_keys[i]] = int64_t(i);
	}
	return map;
}

// Builds a fresh dictionary of every key in each iteration.
void insert_each(benchmark::State &p_state, const std::vector<Variant> &p_keys) {
	for (auto _ : p_state) {
		Dictionary dictionary = fill_dictionary(p_keys);
		benchmark::DoNotOptimize(dictionary.size());
	}
	p_state.SetItemsProcessed(p_state.iterations() * int64_t(p_keys.size()));
}

template <typename K>
void insert_each_std(benchmark::State &p_state, const std::vector<K> &p_keys) {
	for (auto _ : p_state) {
		std::unordered_map<K, int64_t> map = fill_map(p_keys);
		benchmark::DoNotOptimize(map.size());
	}
	p_state.SetItemsProcessed(p_state.iterations() * int64_t(p_keys.size()));
}

// Looks every key up once in each iteration, in an order other than the
// insertion order.
void lookup_each(benchmark::State &p_state, std::vector<Variant> p_keys) {
	Dictionary dictionary = fill_dictionary(p_keys);
	std::shuffle(p_keys.begin(), p_keys.end(), std::mt19937_64(7));
	for (auto _ : p_state) {
		for (const Variant &key : p_keys) {
			benchmark::DoNotOptimize(dictionary.getptr(key));
		}
	}
	p_state.SetItemsProcessed(p_state.iterations() * int64_t(p_keys.size()));
}

template <typename K>
void lookup_each_std(benchmark::State &p_state, std::vector<K> p_keys) {
	std::unordered_map<K, int64_t> map = fill_map(p_keys);
	std::shuffle(p_keys.begin(), p_keys.end(), std::mt19937_64(7));
	for (auto _ : p_state) {
		for (const K &key : p_keys) {
			auto found = map.find(key);
			benchmark::DoNotOptimize(found == map.end() ? nullptr : &found->second);
		}
	}
	p_state.SetItemsProcessed(p_state.iterations() * int64_t(p_keys.size()));
}

void BM_DictInsertInt_ours(benchmark::State &p_state) {
	insert_each(p_state, to_variants(make_int_keys(int(p_state.range(0)))));
}

void BM_DictInsertInt_std(benchmark::State &p_state) {
	insert_each_std(p_state, make_int_keys(int(p_state.range(0))));
}

std::vector<int64_t> make_strided_keys() {
	std::vector<int64_t> keys(STRIDED_KEYS);
	for (int i = 0; i < STRIDED_KEYS; i++) {
		keys[i] = i * STRIDE;
	}
	return keys;
}

void BM_DictInsertStrided_ours(benchmark::State &p_state) {
	insert_each(p_state, to_variants(make_strided_keys()));
}

void BM_DictInsertStrided_std(benchmark::State &p_state) {
	insert_each_std(p_state, make_strided_keys());
}

void BM_DictLookupInt_ours(benchmark::State &p_state) {
	lookup_each(p_state, to_variants(make_int_keys(int(p_state.range(0)))));
}

void BM_DictLookupInt_std(benchmark::State &p_state) {
	lookup_each_std(p_state, make_int_keys(int(p_state.range(0))));
}

void BM_DictInsertString_ours(benchmark::State &p_state) {
	insert_each(p_state, to_variants(make_string_keys(int(p_state.range(0)))));
}

void BM_DictInsertString_std(benchmark::State &p_state) {
	insert_each_std(p_state, make_string_keys(int(p_state.range(0))));
}

void BM_DictLookupString_ours(benchmark::State &p_state) {
	lookup_each(p_state, to_variants(make_string_keys(int(p_state.range(0)))));
}

void BM_DictLookupString_std(benchmark::State &p_state) {
	lookup_each_std(p_state, make_string_keys(int(p_state.range(0))));
}

// --- Encoding.

template <typename T>
PoolVector<T> make_pool(int p_size, T (*p_element)(int)) {
	PoolVector<T> pool;
	pool.resize(p_size);
	{
		typename PoolVector<T>::Write write = pool.write();
		for (int i = 0; i < p_size; i++) {
			write[i] = p_element(i);
		}
	}
	return pool;
}

// One record of a saved game: numbers, texts, vectors, a nested list and
// dictionary, and pool arrays of every common element type.
Dictionary make_record(int p_index) {
	Dictionary record;
	record["id"] = p_index;
	record["score"] = p_index * 0.37;
	record["name"] = String("record number ") + String::num_int64(p_index);
	record["position"] = Vector3(p_index * 1.5f, -2.25f, p_index * 0.125f);
	record["velocity"] = Vector2(p_index * 0.5f, 3.0f);
	Array tags;
	for (int i = 0; i < 8; i++) {
		tags.push_back(i % 2 ? Variant(String("tag_") + String::num_int64(i)) : Variant(i * 1.25));
	}
	record["tags"] = tags;
	Dictionary stats;
	stats["hp"] = 100 - p_index % 100;
	stats["speed"] = 4.5;
	stats["alive"] = p_index % 3 != 0;
	record["stats"] = stats;
	record["bytes"] = make_pool<uint8_t>(64, [](int i) { return uint8_t(i * 7); });
	record["ints"] = make_pool<int>(32, [](int i) { return i * 1000003; });
	record["reals"] = make_pool<real_t>(32, [](int i) { return real_t(i) * 0.5f; });
	record["points"] = make_pool<Vector2>(16, [](int i) { return Vector2(real_t(i), real_t(-i)); });
	record["names"] = make_pool<String>(4, [](int i) { return String("name_") + String::num_int64(i); });
	return record;
}

Variant make_tree() {
	Array records;
	for (int i = 0; i < TREE_RECORDS; i++) {
		records.push_back(make_record(i));
	}
	return records;
}

Vector<uint8_t> encode_tree(const Variant &p_tree) {
	Vector<uint8_t> bytes;
	Error err = encode_variant(p_tree, bytes);
	if (err != OK) {
		bytes.clear();
	}
	return bytes;
}

void BM_Encode_ours(benchmark::State &p_state) {
	Variant tree = make_tree();
	int64_t length = encode_tree(tree).size();
	for (auto _ : p_state) {
		Vector<uint8_t> bytes;
		Error err = encode_variant(tree, bytes);
		benchmark::DoNotOptimize(err);
		benchmark::DoNotOptimize(bytes.ptr());
	}
	p_state.SetBytesProcessed(p_state.iterations() * length);
	p_state.counters["bytes"] = double(length);
}

void BM_Decode_ours(benchmark::State &p_state) {
	Vector<uint8_t> bytes = encode_tree(make_tree());
	for (auto _ : p_state) {
		Variant value;
		int used = 0;
		Error err = decode_variant(value, bytes.ptr(), bytes.size(), &used, false);
		benchmark::DoNotOptimize(err);
		benchmark::DoNotOptimize(value);
	}
	p_state.SetBytesProcessed(p_state.iterations() * int64_t(bytes.size()));
	p_state.counters["bytes"] = double(bytes.size());
}

// The peer of both: copying the encoded bytes into a buffer made beforehand.
void BM_Copy_memcpy(benchmark::State &p_state) {
	Vector<uint8_t> bytes = encode_tree(make_tree());
	std::vector<uint8_t> target(size_t(bytes.size()));
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(bytes.ptr());
		std::memcpy(target.data(), bytes.ptr(), target.size());
		benchmark::DoNotOptimize(target.data());
		benchmark::ClobberMemory();
	}
	p_state.SetBytesProcessed(p_state.iterations() * int64_t(target.size()));
	p_state.counters["bytes"] = double(target.size());
}

} // namespace

BENCHMARK(BM_AddInt_ours)->Name("BM_VariantAddInt/ours");
BENCHMARK(BM_AddInt_plain)->Name("BM_VariantAddInt/plain");
BENCHMARK(BM_MultiplyFloat_ours)->Name("BM_VariantMultiplyFloat/ours");
BENCHMARK(BM_MultiplyFloat_plain)->Name("BM_VariantMultiplyFloat/plain");
BENCHMARK(BM_CopyInt_ours)->Name("BM_VariantCopyInt/ours");
BENCHMARK(BM_CopyInt_plain)->Name("BM_VariantCopyInt/plain");
BENCHMARK(BM_CopyString_ours)->Name("BM_VariantCopyString/ours")->Arg(8)->Arg(64);
BENCHMARK(BM_CopyString_std)->Name("BM_VariantCopyString/std")->Arg(8)->Arg(64);
BENCHMARK(BM_CopyArray_ours)->Name("BM_VariantCopyArray/ours");
BENCHMARK(BM_CopyArray_std)->Name("BM_VariantCopyArray/std");
BENCHMARK(BM_DictInsertInt_ours)->Name("BM_DictionaryInsertInt/ours")->Arg(SMALL_DICTIONARY)->Arg(LARGE_DICTIONARY)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DictInsertInt_std)->Name("BM_DictionaryInsertInt/std")->Arg(SMALL_DICTIONARY)->Arg(LARGE_DICTIONARY)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DictLookupInt_ours)->Name("BM_DictionaryLookupInt/ours")->Arg(SMALL_DICTIONARY)->Arg(LARGE_DICTIONARY)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DictLookupInt_std)->Name("BM_DictionaryLookupInt/std")->Arg(SMALL_DICTIONARY)->Arg(LARGE_DICTIONARY)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DictInsertString_ours)->Name("BM_DictionaryInsertString/ours")->Arg(SMALL_DICTIONARY)->Arg(LARGE_DICTIONARY)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DictInsertString_std)->Name("BM_DictionaryInsertString/std")->Arg(SMALL_DICTIONARY)->Arg(LARGE_DICTIONARY)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DictLookupString_ours)->Name("BM_DictionaryLookupString/ours")->Arg(SMALL_DICTIONARY)->Arg(LARGE_DICTIONARY)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DictLookupString_std)->Name("BM_DictionaryLookupString/std")->Arg(SMALL_DICTIONARY)->Arg(LARGE_DICTIONARY)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DictInsertStrided_ours)->Name("BM_DictionaryInsertStrided/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DictInsertStrided_std)->Name("BM_DictionaryInsertStrided/std")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_ours)->Name("BM_VariantEncode/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Copy_memcpy)->Name("BM_VariantEncode/memcpy")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode_ours)->Name("BM_VariantDecode/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Copy_memcpy)->Name("BM_VariantDecode/memcpy")->Unit(benchmark::kMicrosecond);
