// Scene file benchmarks, with no peer (each is reported alone): a generated
// ".tscn" of 10,000 timers (a root, 99 branches of 100 leaves) with five
// changed properties each, 50,000 in all:
// - load: reading the file into a PackedScene, bypassing the cache;
// - instance: making the 10,000 nodes from the loaded scene and freeing them;
// - peak_memory: one load and one instance in a forked child, whose peak
//   resident size (getrusage) before and after is reported in counters.

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/resource.h"
#include "platform/headless/os_server.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int BRANCHES = 99; // children of the root
const int LEAVES = 100; // children of each branch

// The five property lines every node carries.
std::string properties(int p_index) {
	return "wait_time = " + std::to_string(1 + p_index % 50) + ".5\none_shot = true\nautostart = true\nprocess_mode = 0\npause_mode = " + std::to_string(1 + p_index % 2) + "\n";
}

std::string generated_scene() {
	std::string text = "[ox_scene format=2]\n\n[node name=\"Root\" type=\"Timer\"]\n" + properties(0) + "\n";
	int index = 1;
	for (int b = 0; b < BRANCHES; b++) {
		std::string branch = "B" + std::to_string(b);
		text += "[node name=\"" + branch + "\" type=\"Timer\" parent=\".\"]\n" + properties(index++) + "\n";
		for (int l = 0; l < LEAVES; l++) {
			text += "[node name=\"L" + std::to_string(l) + "\" type=\"Timer\" parent=\"" + branch + "\"]\n" + properties(index++) + "\n";
		}
	}
	return text;
}

// The platform, the registry with the scene types and the text format,
// and a scratch project holding the generated scene as res://big.tscn.
class SceneFileFixture {
	OS_Server os; // the platform singleton
	ProjectSettings *settings = nullptr; // res:// is dir
	MessageQueue *queue = nullptr; // the deferred-call queue
	std::filesystem::path dir; // the scratch project

public:
	SceneFileFixture() {
		os.initialize_core();
		ResourceCache::setup();
		char tmpl[] = "/tmp/oxbow_scenes_bench_XXXXXX";
		if (!mkdtemp(tmpl)) {
			abort();
		}
		dir = tmpl;
		std::ofstream(dir / "project.oxbow") << "[application]\nconfig/name=\"bench\"\n";
		std::ofstream(dir / "big.tscn") << generated_scene();
		settings = memnew(ProjectSettings);
		if (settings->setup(String::utf8(dir.c_str()), "") != OK) {
			abort();
		}
		register_scene_types();
		register_text_resource_format();
		queue = new MessageQueue;
	}
	~SceneFileFixture() {
		delete queue;
		unregister_text_resource_format();
		unregister_scene_types();
		memdelete(settings);
		std::filesystem::remove_all(dir);
		os.finalize_core();
	}
	static Ref<PackedScene> load() { return ResourceLoader::load("res://big.tscn", "PackedScene", true); }
};

void BM_LoadScene(benchmark::State &p_state) {
	SceneFileFixture fixture;
	for (auto _ : p_state) {
		Ref<PackedScene> scene = SceneFileFixture::load();
		if (scene.is_null()) {
			p_state.SkipWithError("the scene did not load");
			return;
		}
		benchmark::DoNotOptimize(scene.ptr());
	}
}

void BM_InstanceScene(benchmark::State &p_state) {
	SceneFileFixture fixture;
	Ref<PackedScene> scene = SceneFileFixture::load();
	if (scene.is_null()) {
		p_state.SkipWithError("the scene did not load");
		return;
	}
	for (auto _ : p_state) {
		Node *root = scene->instance();
		if (!root) {
			p_state.SkipWithError("the scene did not instance");
			return;
		}
		memdelete(root);
	}
}

long peak_rss_kb() {
	rusage usage{};
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_maxrss;
}

void BM_PeakMemory(benchmark::State &p_state) {
	SceneFileFixture fixture;
	for (auto _ : p_state) {
		int fds[2];
		if (pipe(fds) != 0) {
			p_state.SkipWithError("no pipe");
			return;
		}
		pid_t child = fork();
		if (child == 0) {
			long figures[3] = { peak_rss_kb(), 0, 0 };
			Ref<PackedScene> scene = SceneFileFixture::load();
			figures[1] = peak_rss_kb();
			Node *root = scene.is_valid() ? scene->instance() : nullptr;
			figures[2] = root ? peak_rss_kb() : 0;
			ssize_t written = write(fds[1], figures, sizeof(figures));
			_exit(written == sizeof(figures) ? 0 : 1);
		}
		close(fds[1]);
		long figures[3] = {};
		ssize_t got = read(fds[0], figures, sizeof(figures));
		close(fds[0]);
		waitpid(child, nullptr, 0);
		if (got != sizeof(figures) || figures[2] == 0) {
			p_state.SkipWithError("the child failed");
			return;
		}
		p_state.counters["base_rss_mb"] = double(figures[0]) / 1024;
		p_state.counters["after_load_rss_mb"] = double(figures[1]) / 1024;
		p_state.counters["after_instance_rss_mb"] = double(figures[2]) / 1024;
	}
}

BENCHMARK(BM_LoadScene)->Name("scene_file_load_10000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstanceScene)->Name("scene_file_instance_10000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory)->Name("scene_file_peak_memory_10000/ours")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
