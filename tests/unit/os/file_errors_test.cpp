// Native files that cannot be written: full devices, file size limits,
// refused seeks, and the copy that writes through them.

#include "os_test_util.h"

#include "core/os/dir_access.h"
#include "core/os/file_access.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

String native(const fs::path &p_path) {
	return String(p_path.string().c_str());
}

bool have_dev_full() {
	return fs::exists("/dev/full");
}

// A few bytes fit in the stream's buffer, so only the operation that writes
// the buffer out finds the full device; the failure then stays, through
// later seeks and the close.
TEST(FileErrors, FullDeviceFailureSticks) {
	if (!have_dev_full()) {
		GTEST_SKIP() << "no /dev/full";
	}
	TestOS t;
	struct Case {
		const char *name; // the operation that writes the buffer out
		std::function<void(FileAccess *)> reveal; // runs it
	};
	const std::vector<Case> cases = {
		{ "flush", [](FileAccess *f) { f->flush(); } },
		{ "seek", [](FileAccess *f) { f->seek(0); } },
		{ "seek_end", [](FileAccess *f) { f->seek_end(); } },
		{ "close", [](FileAccess *f) { f->close(); } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<FileAccess> f(FileAccess::open("/dev/full", FileAccess::WRITE));
		ASSERT_TRUE(f);
		f->store_string("buffered");
		EXPECT_EQ(f->get_error(), OK);
		c.reveal(f.get());
		EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
		if (f->is_open()) {
			f->seek(0);
			EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
		}
		f->close();
		EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
	}
}

// A write larger than the stream's buffer fails at once; reading back what
// did land still works, with the end-of-file flag of its own.
TEST(FileErrors, SizeLimitFailsLargeWriteAndKeepsReads) {
	TestOS t;
	TempDir dir;
	String path = native(dir.path / "cut.bin");
	std::vector<uint8_t> bytes(1 << 16, 7);
	FileSizeLimit limit(100);
	std::unique_ptr<FileAccess> f(FileAccess::open(path, FileAccess::WRITE_READ));
	ASSERT_TRUE(f);
	f->store_buffer(bytes.data(), bytes.size());
	EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
	f->seek(0);
	std::vector<uint8_t> back(200);
	EXPECT_EQ(f->get_buffer(back.data(), back.size()), 100u);
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
	f->seek(0);
	EXPECT_FALSE(f->eof_reached());
	f->close();
	EXPECT_EQ(f->get_error(), ERR_FILE_CANT_WRITE);
}

// A refused seek leaves the position and is reported; end-of-file alone
// is still cleared by the next seek.
TEST(FileErrors, RefusedSeekIsReported) {
	TestOS t;
	TempDir dir;
	write_file(dir.path / "four", "abcd");
	std::unique_ptr<FileAccess> f(FileAccess::open(native(dir.path / "four"), FileAccess::READ));
	ASSERT_TRUE(f);
	f->seek(4);
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
	f->seek(1);
	EXPECT_EQ(f->get_error(), OK);
	f->seek_end(-10);
	EXPECT_EQ(f->get_position(), 1u);
	EXPECT_EQ(f->get_error(), ERR_INVALID_PARAMETER);
	EXPECT_EQ(f->get_8(), 'b');
	f->close();
	std::unique_ptr<FileAccess> again(FileAccess::open(native(dir.path / "four"), FileAccess::READ));
	ASSERT_TRUE(again);
	EXPECT_EQ(again->get_error(), OK);
}

// A copy whose last bytes are lost at the close, or midway, fails.
TEST(FileErrors, CopyReportsLostWrites) {
	TestOS t;
	TempDir dir;
	write_file(dir.path / "small", "tiny");
	write_file(dir.path / "big", std::string(50000, 'x'));
	std::unique_ptr<DirAccess> da(DirAccess::open(native(dir.path)));
	ASSERT_TRUE(da);
	if (have_dev_full()) {
		EXPECT_EQ(da->copy("small", "/dev/full"), ERR_FILE_CANT_WRITE);
	}
	for (uint64_t cut : { uint64_t(2), uint64_t(20000), uint64_t(49999) }) {
		SCOPED_TRACE(cut);
		FileSizeLimit limit(cut);
		EXPECT_EQ(da->copy(cut < 4 ? "small" : "big", "copy"), ERR_FILE_CANT_WRITE);
	}
	EXPECT_EQ(da->copy("big", "copy"), OK);
	EXPECT_EQ(fs::file_size(dir.path / "copy"), 50000u);
}

} // namespace
