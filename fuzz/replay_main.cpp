// Replays every file of a corpus folder through a fuzz target, so that a
// fixed finding stays fixed in the ordinary test build.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
	if (argc != 2) {
		fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
		return 2;
	}
	std::error_code ec;
	if (!std::filesystem::is_directory(argv[1], ec)) {
		printf("no corpus at %s\n", argv[1]);
		return 0;
	}
	int count = 0;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(argv[1])) {
		if (!entry.is_regular_file()) {
			continue;
		}
		std::ifstream in(entry.path(), std::ios::binary);
		std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
		count++;
	}
	printf("replayed %d inputs\n", count);
	return 0;
}
