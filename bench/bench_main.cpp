// Entry point of every benchmark program: readies the core tables that the
// engine code needs without an OS object, runs the benchmarks, and tears
// the tables down again.

#include "core/string_name.h"

#include <benchmark/benchmark.h>

int main(int argc, char **argv) {
	StringName::setup();
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
		return 1;
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	StringName::cleanup();
	return 0;
}
