// Reading and writing a generated 20 MB JSON document, beside two peers that
// build their own tree of the same data:
// - parse/<side>: text to a tree (ours reads the text as characters, already
//   decoded; the peers read the UTF-8 bytes); freeing the tree is not timed;
// - free/<side>: freeing that tree;
// - print/<side>: the tree back to compact text, keys in insertion order;
// - print_sorted/<side>: the same with sorted keys (the peer keeps its
//   objects sorted anyway).
// A peer whose headers were not found at configure time is left out.

#include "core/io/json.h"
#include "core/ustring.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#ifdef OXBOW_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif
#ifdef OXBOW_BENCH_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace {

const size_t DOCUMENT_BYTES = 20u << 20;

// A small fixed generator, so that every run reads the same document.
struct Generator {
	uint64_t state = 0x9e3779b97f4a7c15ull; // the generator's state

	uint32_t next() {
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		return uint32_t(state >> 33);
	}
	uint32_t below(uint32_t p_bound) { return next() % p_bound; }
};

void append_word(std::string &r_out, Generator &r_gen) {
	static const char *const words[] = { "alpha", "beta", "gamma", "delta", "node", "player", "score", "été", "ключ", "\\\"quoted\\\"", "tab\\there", "line\\nfeed", "\\u00e9t\\u00e9" };
	r_out += words[r_gen.below(sizeof(words) / sizeof(words[0]))];
}

// One record: strings, integers, reals, booleans, null, an array and a
// nested object.
void append_record(std::string &r_out, Generator &r_gen, int p_index) {
	r_out += "{\"id\":" + std::to_string(p_index);
	r_out += ",\"name\":\"";
	append_word(r_out, r_gen);
	r_out += "_" + std::to_string(r_gen.below(100000)) + "\"";
	r_out += ",\"score\":" + std::to_string(r_gen.below(1000000)) + "." + std::to_string(r_gen.below(1000));
	r_out += ",\"ratio\":-0." + std::to_string(r_gen.below(1000000)) + "e-3";
	r_out += ",\"active\":";
	r_out += r_gen.below(2) ? "true" : "false";
	r_out += ",\"parent\":null,\"tags\":[";
	int tags = int(r_gen.below(5));
	for (int i = 0; i < tags; i++) {
		r_out += i ? ",\"" : "\"";
		append_word(r_out, r_gen);
		r_out += "\"";
	}
	r_out += "],\"position\":{\"x\":" + std::to_string(r_gen.below(4096)) + ".25,\"y\":" + std::to_string(r_gen.below(4096)) + ",\"layer\":" + std::to_string(r_gen.below(16)) + "}}";
}

const std::string &document() {
	static const std::string text = [] {
		std::string out = "{\"version\":3,\"records\":[";
		Generator gen;
		for (int i = 0; out.size() < DOCUMENT_BYTES; i++) {
			if (i) {
				out += ",";
			}
			append_record(out, gen, i);
		}
		out += "]}";
		return out;
	}();
	return text;
}

const String &document_chars() {
	static const String text = String::utf8(document().c_str(), int(document().size()));
	return text;
}

Variant parse_ours(const String &p_text) {
	Variant value;
	String message;
	int line = 0;
	if (JSON::parse(p_text, value, message, line) != OK) {
		abort();
	}
	return value;
}

// The document read once, for the writing benchmarks.
const Variant &parsed() {
	static const Variant value = parse_ours(document_chars());
	return value;
}

void BM_parse_ours(benchmark::State &state) {
	const String &text = document_chars();
	for (auto _ : state) {
		Variant value = parse_ours(text);
		state.PauseTiming();
		value = Variant();
		state.ResumeTiming();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
}
BENCHMARK(BM_parse_ours)->Name("parse/ours")->Unit(benchmark::kMillisecond);

void BM_free_ours(benchmark::State &state) {
	const String &text = document_chars();
	for (auto _ : state) {
		state.PauseTiming();
		Variant value = parse_ours(text);
		state.ResumeTiming();
		value = Variant();
	}
}
BENCHMARK(BM_free_ours)->Name("free/ours")->Unit(benchmark::kMillisecond);

void BM_print_ours(benchmark::State &state) {
	const Variant &value = parsed();
	for (auto _ : state) {
		benchmark::DoNotOptimize(JSON::print(value, "", false));
	}
}
BENCHMARK(BM_print_ours)->Name("print/ours")->Unit(benchmark::kMillisecond);

void BM_print_sorted_ours(benchmark::State &state) {
	const Variant &value = parsed();
	for (auto _ : state) {
		benchmark::DoNotOptimize(JSON::print(value, "", true));
	}
}
BENCHMARK(BM_print_sorted_ours)->Name("print_sorted/ours")->Unit(benchmark::kMillisecond);

#ifdef OXBOW_BENCH_RAPIDJSON
void parse_rapidjson(rapidjson::Document &r_tree) {
	r_tree.Parse(document().c_str(), document().size());
	if (r_tree.HasParseError()) {
		abort();
	}
}

void BM_parse_rapidjson(benchmark::State &state) {
	for (auto _ : state) {
		auto tree = std::make_unique<rapidjson::Document>();
		parse_rapidjson(*tree);
		state.PauseTiming();
		tree.reset();
		state.ResumeTiming();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
}
BENCHMARK(BM_parse_rapidjson)->Name("parse/rapidjson")->Unit(benchmark::kMillisecond);

void BM_free_rapidjson(benchmark::State &state) {
	for (auto _ : state) {
		state.PauseTiming();
		auto tree = std::make_unique<rapidjson::Document>();
		parse_rapidjson(*tree);
		state.ResumeTiming();
		tree.reset();
	}
}
BENCHMARK(BM_free_rapidjson)->Name("free/rapidjson")->Unit(benchmark::kMillisecond);

void BM_print_rapidjson(benchmark::State &state) {
	rapidjson::Document tree;
	parse_rapidjson(tree);
	for (auto _ : state) {
		rapidjson::StringBuffer out;
		rapidjson::Writer<rapidjson::StringBuffer> writer(out);
		tree.Accept(writer);
		benchmark::DoNotOptimize(out.GetString());
	}
}
BENCHMARK(BM_print_rapidjson)->Name("print/rapidjson")->Unit(benchmark::kMillisecond);
#endif

#ifdef OXBOW_BENCH_NLOHMANN
void BM_parse_nlohmann(benchmark::State &state) {
	const std::string &text = document();
	for (auto _ : state) {
		nlohmann::json tree = nlohmann::json::parse(text);
		state.PauseTiming();
		tree = nullptr;
		state.ResumeTiming();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_parse_nlohmann)->Name("parse/nlohmann")->Unit(benchmark::kMillisecond);

void BM_free_nlohmann(benchmark::State &state) {
	for (auto _ : state) {
		state.PauseTiming();
		nlohmann::json tree = nlohmann::json::parse(document());
		state.ResumeTiming();
		tree = nullptr;
	}
}
BENCHMARK(BM_free_nlohmann)->Name("free/nlohmann")->Unit(benchmark::kMillisecond);

// Its objects keep their keys sorted, so one dump stands for both orders.
void BM_print_nlohmann(benchmark::State &state) {
	nlohmann::json tree = nlohmann::json::parse(document());
	for (auto _ : state) {
		benchmark::DoNotOptimize(tree.dump());
	}
}
BENCHMARK(BM_print_nlohmann)->Name("print/nlohmann")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_print_nlohmann)->Name("print_sorted/nlohmann")->Unit(benchmark::kMillisecond);
#endif

} // namespace
