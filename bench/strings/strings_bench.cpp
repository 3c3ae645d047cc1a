// Text benchmarks, each beside its standard-library peer:
// - interning a name whose text is already interned (a lookup) and a fresh
//   one (an insertion and, when the name goes away, a removal), against the
//   same work on a std::unordered_set<std::string>;
// - turning doubles into text with String::num and rtos, against
//   std::to_chars into a std::string;
// - appending short pieces to a String 100000 times, against std::string.

#include "core/string_name.h"
#include "core/ustring.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const int NAME_COUNT = 1000;
const int NUMBER_COUNT = 1000;
const int APPEND_COUNT = 100000;
const char *const PIECES[] = { "a", "bc", "def", "ghij", "_", "42", "node", "x/y" };
const int PIECE_COUNT = sizeof(PIECES) / sizeof(PIECES[0]);

// Texts shaped like property and method names: "<prefix>_<index>".
std::vector<std::string> make_name_texts(const char *p_prefix) {
	std::vector<std::string> texts;
	texts.reserve(NAME_COUNT);
	for (int i = 0; i < NAME_COUNT; i++) {
		texts.push_back(std::string(p_prefix) + "_" + std::to_string(i));
	}
	return texts;
}

std::vector<String> to_strings(const std::vector<std::string> &p_texts) {
	std::vector<String> strings;
	strings.reserve(p_texts.size());
	for (const std::string &text : p_texts) {
		strings.push_back(String(text.c_str()));
	}
	return strings;
}

// Doubles of every size and sign, the same in every run.
std::vector<double> make_numbers() {
	std::mt19937_64 generator(12345);
	std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
	std::uniform_int_distribution<int> exponent(-12, 12);
	std::vector<double> numbers;
	numbers.reserve(NUMBER_COUNT);
	for (int i = 0; i < NUMBER_COUNT; i++) {
		numbers.push_back(mantissa(generator) * std::pow(10.0, exponent(generator)));
	}
	return numbers;
}

// Makes a name from every text in each iteration; each name goes away at
// once, which removes its entry unless another name holds it.
void intern_each(benchmark::State &p_state, const std::vector<String> &p_texts) {
	for (auto _ : p_state) {
		for (const String &text : p_texts) {
			StringName name(text);
			benchmark::DoNotOptimize(name.data_unique_pointer());
		}
	}
	p_state.SetItemsProcessed(p_state.iterations() * int64_t(p_texts.size()));
}

void BM_NameExisting_ours(benchmark::State &p_state) {
	std::vector<String> texts = to_strings(make_name_texts("existing"));
	std::vector<StringName> held(texts.begin(), texts.end());
	intern_each(p_state, texts);
}

void BM_NameExisting_std(benchmark::State &p_state) {
	std::vector<std::string> texts = make_name_texts("existing");
	std::unordered_set<std::string> table(texts.begin(), texts.end());
	for (auto _ : p_state) {
		for (const std::string &text : texts) {
			auto entry = table.insert(text).first;
			benchmark::DoNotOptimize(&*entry);
		}
	}
	p_state.SetItemsProcessed(p_state.iterations() * NAME_COUNT);
}

void BM_NameFresh_ours(benchmark::State &p_state) {
	intern_each(p_state, to_strings(make_name_texts("fresh")));
}

void BM_NameFresh_std(benchmark::State &p_state) {
	std::vector<std::string> texts = make_name_texts("fresh");
	std::unordered_set<std::string> table;
	for (auto _ : p_state) {
		for (const std::string &text : texts) {
			auto entry = table.insert(text).first;
			benchmark::DoNotOptimize(&*entry);
			table.erase(entry);
		}
	}
	p_state.SetItemsProcessed(p_state.iterations() * NAME_COUNT);
}

// Turns every number into text with p_format in each iteration.
template <String (*p_format)(double)>
void format_each(benchmark::State &p_state) {
	std::vector<double> numbers = make_numbers();
	for (auto _ : p_state) {
		for (double number : numbers) {
			String text = p_format(number);
			benchmark::DoNotOptimize(text.ptr());
		}
	}
	p_state.SetItemsProcessed(p_state.iterations() * NUMBER_COUNT);
}

String num_default(double p_number) {
	return String::num(p_number);
}

// The peer of both float benchmarks: shortest round-trip text.
void BM_FloatText_std(benchmark::State &p_state) {
	std::vector<double> numbers = make_numbers();
	char buffer[64];
	for (auto _ : p_state) {
		for (double number : numbers) {
			std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), number);
			std::string text(buffer, result.ptr);
			benchmark::DoNotOptimize(text.data());
		}
	}
	p_state.SetItemsProcessed(p_state.iterations() * NUMBER_COUNT);
}

void BM_Append_ours(benchmark::State &p_state) {
	std::vector<String> pieces(PIECES, PIECES + PIECE_COUNT);
	for (auto _ : p_state) {
		String text;
		for (int i = 0; i < APPEND_COUNT; i++) {
			text += pieces[i % PIECE_COUNT];
		}
		benchmark::DoNotOptimize(text.ptr());
	}
	p_state.SetItemsProcessed(p_state.iterations() * APPEND_COUNT);
}

void BM_Append_std(benchmark::State &p_state) {
	std::vector<std::string> pieces(PIECES, PIECES + PIECE_COUNT);
	for (auto _ : p_state) {
		std::string text;
		for (int i = 0; i < APPEND_COUNT; i++) {
			text += pieces[i % PIECE_COUNT];
		}
		benchmark::DoNotOptimize(text.data());
	}
	p_state.SetItemsProcessed(p_state.iterations() * APPEND_COUNT);
}

} // namespace

BENCHMARK(BM_NameExisting_ours)->Name("BM_StringNameIntern/ours");
BENCHMARK(BM_NameExisting_std)->Name("BM_StringNameIntern/std");
BENCHMARK(BM_NameFresh_ours)->Name("BM_StringNameFresh/ours");
BENCHMARK(BM_NameFresh_std)->Name("BM_StringNameFresh/std");
BENCHMARK(format_each<num_default>)->Name("BM_FloatNum/ours");
BENCHMARK(BM_FloatText_std)->Name("BM_FloatNum/std");
BENCHMARK(format_each<rtos>)->Name("BM_FloatRtos/ours");
BENCHMARK(BM_FloatText_std)->Name("BM_FloatRtos/std");
BENCHMARK(BM_Append_ours)->Name("BM_StringAppend/ours");
BENCHMARK(BM_Append_std)->Name("BM_StringAppend/std");
