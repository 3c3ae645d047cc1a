// File reading benchmarks over one 64 MiB text file (lines of words drawn
// from a small vocabulary, common words far more often than rare ones, so
// it compresses about as well as game text and data), read
// front to back in 64 KiB pieces:
// - the plain file through FileAccess, against fread on the same file;
// - the file inside a pack (FileAccessPack), against the plain file;
// - the compressed container (4096-byte blocks) in each of its four modes:
//   zstd against the `zstd -dc` command, gzip and DEFLATE against the
//   `gzip -dc` command, FastLZ against reading the plain file. The commands
//   decompress the same content (compressed by them, at their default
//   levels) to /dev/null;
// - the FastLZ codec alone: the content's 4096-byte blocks, compressed in
//   memory, decoded one by one into one block buffer, and the same blocks
//   compressed one by one, each against copying the blocks with memcpy.
//
// The files are made once in /tmp/oxbow-bench-files-<version> and kept for later
// runs. Before its timed reads, each benchmark of ours checks one read
// against the length and checksum of the content, so a stale or damaged
// file fails it; the timed reads only check the length.
//
// bench/run compares CPU times. A command's time is its whole run, process
// start included: the benchmark waits for it by polling, so the elapsed
// time is charged to the benchmark's own CPU time. The command's own CPU
// time is reported as the counter "child_cpu_ms".

#include "core/io/fastlz.h"
#include "core/io/file_access_compressed.h"
#include "core/io/file_access_pack.h"
#include "core/io/pck_packer.h"
#include "drivers/unix/file_access_unix.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <cstring>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace {

// Named after the content generator's version: a change to make_content
// changes the name, so files made by an older version are not read.
const char *const BENCH_DIR = "/tmp/oxbow-bench-files-2";
const uint64_t CONTENT_SIZE = uint64_t(64) << 20;
const size_t PIECE = 65536; // bytes asked for by each read
const int VOCABULARY = 512; // distinct words in the content
const char *const PACKED_PATH = "res://data.txt";

// What a read produced: its length and a checksum of its bytes.
struct Digest {
	uint64_t length = 0; // bytes read
	uint64_t sum = 0; // order-sensitive checksum of the bytes

	void add(const uint8_t *p_bytes, size_t p_count) {
		for (size_t i = 0; i < p_count; i++) {
			sum = sum * 31 + p_bytes[i];
		}
		length += p_count;
	}
	bool operator==(const Digest &p_other) const { return length == p_other.length && sum == p_other.sum; }
};

std::string path_of(const std::string &p_name) {
	return std::string(BENCH_DIR) + "/" + p_name;
}

// Lines of random words; the same bytes in every run.
std::string make_content() {
	std::mt19937 generator(2024);
	std::uniform_int_distribution<int> letter('a', 'z');
	std::uniform_int_distribution<int> word_length(2, 9);
	std::vector<std::string> words(VOCABULARY);
	for (std::string &word : words) {
		for (int i = word_length(generator); i > 0; i--) {
			word.push_back(char(letter(generator)));
		}
	}
	// The square of a uniform draw favours the first words of the list.
	std::uniform_real_distribution<double> pick(0.0, 1.0);
	std::uniform_int_distribution<int> line_words(6, 14);
	std::string content;
	content.reserve(CONTENT_SIZE);
	while (content.size() < CONTENT_SIZE) {
		for (int i = line_words(generator); i > 0; i--) {
			double draw = pick(generator);
			content += words[size_t(draw * draw * VOCABULARY)];
			content += i > 1 ? ' ' : '\n';
		}
	}
	content.resize(CONTENT_SIZE);
	return content;
}

// Runs a shell command line; false when it fails.
bool shell(const std::string &p_command) {
	return std::system(p_command.c_str()) == 0;
}

// Makes p_name with p_make (writing to the path given) unless it exists;
// the file appears under its name only once complete.
template <class F>
bool ensure(const std::string &p_name, F p_make) {
	std::string path = path_of(p_name);
	if (fs::exists(path)) {
		return true;
	}
	std::string part = path + ".part";
	if (!p_make(part)) {
		return false;
	}
	fs::rename(part, path);
	return true;
}

bool write_container(const std::string &p_part, Compression::Mode p_mode, const std::string &p_content) {
	FileAccessCompressed file;
	file.configure("OCPF", p_mode, 4096);
	if (file._open(String(p_part.c_str()), FileAccess::WRITE) != OK) {
		return false;
	}
	file.store_buffer(reinterpret_cast<const uint8_t *>(p_content.data()), p_content.size());
	file.close();
	return true;
}

bool write_pack(const std::string &p_part) {
	Ref<PCKPacker> packer = memnew(PCKPacker);
	return packer->pck_start(String(p_part.c_str())) == OK && packer->add_file(PACKED_PATH, String(path_of("data.txt").c_str())) == OK &&
			packer->flush() == OK;
}

// The files every benchmark reads, made on first use.
struct Files {
	bool ready = false; // every file exists
	Digest expected; // length and checksum of the content
	PackedData packs; // the registry with the benchmark pack mounted

	Files() {
		FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
		fs::create_directories(BENCH_DIR);
		std::string content = make_content();
		expected.add(reinterpret_cast<const uint8_t *>(content.data()), content.size());
		ready = ensure("data.txt", [&](const std::string &p_part) {
			std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(p_part.c_str(), "wb"), fclose);
			return f && fwrite(content.data(), 1, content.size(), f.get()) == content.size();
		});
		const std::pair<const char *, Compression::Mode> modes[] = {
			{ "data.fastlz", Compression::MODE_FASTLZ },
			{ "data.deflate", Compression::MODE_DEFLATE },
			{ "data.zstd", Compression::MODE_ZSTD },
			{ "data.gzip", Compression::MODE_GZIP },
		};
		for (const auto &mode : modes) {
			ready = ready && ensure(mode.first, [&](const std::string &p_part) { return write_container(p_part, mode.second, content); });
		}
		ready = ready && ensure("data.txt.zst", [](const std::string &p_part) { return shell("zstd -q -c " + path_of("data.txt") + " > " + p_part); });
		ready = ready && ensure("data.txt.gz", [](const std::string &p_part) { return shell("gzip -c " + path_of("data.txt") + " > " + p_part); });
		ready = ready && ensure("data.pck", write_pack);
		ready = ready && packs.add_pack(String(path_of("data.pck").c_str())) == OK;
	}
};

Files &files() {
	static Files instance;
	return instance;
}

// Reads p_file to the end, adding the bytes to p_digest when given.
uint64_t read_through(FileAccess *p_file, Digest *p_digest) {
	std::vector<uint8_t> piece(PIECE);
	uint64_t length = 0;
	while (true) {
		uint64_t got = p_file->get_buffer(piece.data(), PIECE);
		if (p_digest) {
			p_digest->add(piece.data(), got);
		}
		length += got;
		if (got < PIECE) {
			return length;
		}
	}
}

// Reads the plain file with fread, adding the bytes to p_digest when given.
uint64_t read_stdio(Digest *p_digest) {
	std::vector<uint8_t> piece(PIECE);
	std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path_of("data.txt").c_str(), "rb"), fclose);
	uint64_t length = 0;
	size_t got = 0;
	while (f && (got = fread(piece.data(), 1, PIECE, f.get())) > 0) {
		if (p_digest) {
			p_digest->add(piece.data(), got);
		}
		length += got;
	}
	return length;
}

// Reads the whole content once per iteration through p_read (a function
// of an optional digest returning the length read).
template <class Read>
void run_reads(benchmark::State &p_state, Read p_read) {
	Digest digest;
	if (!files().ready) {
		p_state.SkipWithError("the benchmark files could not be made");
		return;
	}
	p_read(&digest);
	if (!(digest == files().expected)) {
		p_state.SkipWithError("the bytes read differ from the content");
		return;
	}
	for (auto _ : p_state) {
		if (p_read(nullptr) != CONTENT_SIZE) {
			p_state.SkipWithError("a read came up short");
			return;
		}
	}
	p_state.SetBytesProcessed(int64_t(p_state.iterations() * CONTENT_SIZE));
}

// A reader for run_reads over the files that p_open opens.
template <class Open>
auto file_reader(Open p_open) {
	return [p_open](Digest *p_digest) -> uint64_t {
		std::unique_ptr<FileAccess> file(p_open());
		return file ? read_through(file.get(), p_digest) : 0;
	};
}

FileAccess *open_plain() {
	return FileAccess::open(String(path_of("data.txt").c_str()), FileAccess::READ);
}

void BM_plain(benchmark::State &p_state) {
	run_reads(p_state, file_reader(open_plain));
}

void BM_stdio(benchmark::State &p_state) {
	run_reads(p_state, read_stdio);
}

void BM_pack(benchmark::State &p_state) {
	run_reads(p_state, file_reader([] { return files().packs.try_open_path(PACKED_PATH); }));
}

void BM_container(benchmark::State &p_state, const char *p_name) {
	run_reads(p_state, file_reader([p_name]() -> FileAccess * {
		auto *file = new FileAccessCompressed;
		file->configure("OCPF");
		if (file->_open(String(path_of(p_name).c_str()), FileAccess::READ) != OK) {
			delete file;
			return nullptr;
		}
		return file;
	}));
}

// The content in blocks of the container's size, each also compressed
// with FastLZ.
struct Blocks {
	static const size_t SIZE = 4096; // uncompressed bytes per block
	std::string content; // the benchmark content
	std::vector<std::vector<uint8_t>> packed; // each block compressed

	Blocks() :
			content(make_content()) {
		std::vector<uint8_t> out(SIZE + SIZE / 32 + 1);
		for (size_t at = 0; at < content.size(); at += SIZE) {
			int64_t size = fastlz::compress(reinterpret_cast<const uint8_t *>(content.data()) + at, int64_t(SIZE), out.data());
			packed.emplace_back(out.begin(), out.begin() + size);
		}
	}
};

Blocks &blocks() {
	static Blocks instance;
	return instance;
}

// Decodes every block into one buffer, adding each to p_digest when given.
uint64_t decode_blocks(Digest *p_digest) {
	std::vector<uint8_t> block(Blocks::SIZE);
	uint64_t length = 0;
	for (const std::vector<uint8_t> &packed : blocks().packed) {
		int64_t size = fastlz::decompress(packed.data(), int64_t(packed.size()), block.data(), int64_t(block.size()));
		if (size < 0) {
			return 0;
		}
		if (p_digest) {
			p_digest->add(block.data(), size_t(size));
		}
		length += uint64_t(size);
	}
	return length;
}

// Copies every block of the content into one buffer.
uint64_t copy_blocks(Digest *p_digest) {
	std::vector<uint8_t> block(Blocks::SIZE);
	const std::string &content = blocks().content;
	for (size_t at = 0; at < content.size(); at += Blocks::SIZE) {
		memcpy(block.data(), content.data() + at, Blocks::SIZE);
		benchmark::DoNotOptimize(block.data());
		if (p_digest) {
			p_digest->add(block.data(), Blocks::SIZE);
		}
	}
	return content.size();
}

void BM_decode(benchmark::State &p_state) {
	run_reads(p_state, decode_blocks);
}

void BM_encode(benchmark::State &p_state) {
	const std::string &content = blocks().content;
	std::vector<uint8_t> out(Blocks::SIZE + Blocks::SIZE / 32 + 1);
	for (auto _ : p_state) {
		for (size_t at = 0; at < content.size(); at += Blocks::SIZE) {
			int64_t size = fastlz::compress(reinterpret_cast<const uint8_t *>(content.data()) + at, int64_t(Blocks::SIZE), out.data());
			benchmark::DoNotOptimize(size);
		}
	}
	p_state.SetBytesProcessed(int64_t(p_state.iterations() * content.size()));
}

void BM_copy(benchmark::State &p_state) {
	run_reads(p_state, copy_blocks);
}

// Runs "p_tool -dc p_name" with its output to /dev/null once per iteration.
void BM_command(benchmark::State &p_state, const char *p_tool, const char *p_name) {
	if (!files().ready) {
		p_state.SkipWithError("the benchmark files could not be made");
		return;
	}
	std::string input = path_of(p_name);
	char *argv[] = { const_cast<char *>(p_tool), const_cast<char *>("-dc"), input.data(), nullptr };
	double child_cpu = 0.0;
	for (auto _ : p_state) {
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		pid_t pid = 0;
		int spawned = posix_spawnp(&pid, p_tool, &actions, nullptr, argv, environ);
		posix_spawn_file_actions_destroy(&actions);
		int status = 0;
		struct rusage usage = {};
		pid_t done = 0;
		while (spawned == 0 && (done = wait4(pid, &status, WNOHANG, &usage)) == 0) {
		}
		if (spawned != 0 || done != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
			p_state.SkipWithError("the command failed");
			return;
		}
		child_cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
	}
	p_state.counters["child_cpu_ms"] = benchmark::Counter(child_cpu, benchmark::Counter::kAvgIterations);
	p_state.SetBytesProcessed(int64_t(p_state.iterations() * CONTENT_SIZE));
}

} // namespace

BENCHMARK(BM_plain)->Name("read_plain/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stdio)->Name("read_plain/stdio")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pack)->Name("read_pack/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain)->Name("read_pack/plain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_container, fastlz, "data.fastlz")->Name("read_fastlz/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain)->Name("read_fastlz/plain")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decode)->Name("fastlz_decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_copy)->Name("fastlz_decode/memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_encode)->Name("fastlz_encode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_copy)->Name("fastlz_encode/memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_container, deflate, "data.deflate")->Name("read_deflate/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_command, gzip, "gzip", "data.txt.gz")->Name("read_deflate/gzip_cli")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_container, zstd, "data.zstd")->Name("read_zstd/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_command, zstd, "zstd", "data.txt.zst")->Name("read_zstd/zstd_cli")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_container, gzip, "data.gzip")->Name("read_gzip/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_command, gzip, "gzip", "data.txt.gz")->Name("read_gzip/gzip_cli")->Unit(benchmark::kMillisecond);
