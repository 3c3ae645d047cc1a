// Entry point of every benchmark program: readies the core tables that the
// engine code needs without an OS object (names, the class registry, the
// platform's mutexes), runs the benchmarks, and tears the tables down again.

#include "core/class_db.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "drivers/unix/mutex_posix.h"

#include <benchmark/benchmark.h>

int main(int argc, char **argv) {
	StringName::setup();
	MutexPosix::make_default();
	ClassDB::init();
	register_core_types();
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
		return 1;
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	unregister_core_types();
	StringName::cleanup();
	return 0;
}
