// ZIP archives as packs: mounting, reading stored and deflated entries,
// seeking inside them, and refusing unsafe names and damaged archives.

#include "../os/os_test_util.h"

#include "core/io/file_access_pack.h"
#include "core/io/zip_archive.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One entry of an archive the test writes.
struct Item {
	std::string name; // entry name
	std::string data; // contents
	bool deflate = true; // deflated, else stored
};

// Writes an archive holding p_items to p_file and returns its bytes.
std::string write_zip(const fs::path &p_file, const std::vector<Item> &p_items) {
	zipFile zf = zipOpen64(p_file.c_str(), APPEND_STATUS_CREATE);
	EXPECT_TRUE(zf);
	for (const Item &item : p_items) {
		zip_fileinfo info = {};
		EXPECT_EQ(zipOpenNewFileInZip64(zf, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, item.deflate ? Z_DEFLATED : 0, item.deflate ? Z_DEFAULT_COMPRESSION : 0, 0), ZIP_OK);
		EXPECT_EQ(zipWriteInFileInZip(zf, item.data.data(), unsigned(item.data.size())), ZIP_OK);
		EXPECT_EQ(zipCloseFileInZip(zf), ZIP_OK);
	}
	EXPECT_EQ(zipClose(zf, nullptr), ZIP_OK);
	return read_file(p_file);
}

String native(const fs::path &p_path) {
	return String(p_path.string().c_str());
}

std::string read_all(const String &p_path) {
	std::unique_ptr<FileAccess> f(FileAccess::open(p_path, FileAccess::READ));
	if (!f) {
		return "<missing>";
	}
	std::string out(f->get_len(), '\0');
	out.resize(f->get_buffer(reinterpret_cast<uint8_t *>(out.data()), out.size()));
	return out;
}

std::vector<std::pair<std::string, bool>> list(const String &p_dir) {
	std::unique_ptr<DirAccess> da(DirAccess::open(p_dir));
	std::vector<std::pair<std::string, bool>> entries;
	if (!da) {
		return entries;
	}
	da->list_dir_begin();
	for (String n = da->get_next(); !n.empty(); n = da->get_next()) {
		entries.push_back({ str(n), da->current_is_dir() });
	}
	return entries;
}

// Compressible text that still differs from place to place.
std::string varied(size_t p_length) {
	std::string out;
	for (size_t i = 0; i < p_length; i++) {
		out.push_back(char('a' + (i * 7 + i / 13) % 26));
	}
	return out;
}

void put16(std::string &r_bytes, size_t p_at, uint16_t p_value) {
	r_bytes[p_at] = char(p_value & 0xff);
	r_bytes[p_at + 1] = char(p_value >> 8);
}

void put32(std::string &r_bytes, size_t p_at, uint32_t p_value) {
	put16(r_bytes, p_at, uint16_t(p_value));
	put16(r_bytes, p_at + 2, uint16_t(p_value >> 16));
}

// A headless OS, a pack registry with the ZIP source and a temporary folder.
class Zips : public ::testing::Test {
protected:
	TestOS t; // OS and settings
	PackedData packs; // the registry
	TempDir dir; // where archives are written

	Zips() { packs.add_pack_source(new ZipArchive); }

	String path(const std::string &p_name) { return native(dir.path / p_name); }
	std::string zip(const std::string &p_name, const std::vector<Item> &p_items) { return write_zip(dir.path / p_name, p_items); }
	String write(const std::string &p_name, const std::string &p_bytes) {
		write_file(dir.path / p_name, p_bytes);
		return path(p_name);
	}
};

TEST_F(Zips, MountsStoredDeflatedAndDirectories) {
	const std::string big = varied(70000);
	zip("game.zip", {
							{ "project.oxbow", "config_version=4\n", false },
							{ "a/b/deep.txt", big },
							{ "a/stored.bin", std::string("\0\1\2\3", 4), false },
							{ "a/empty", "" },
							{ "emptydir/", "", false },
					});
	ASSERT_EQ(packs.add_pack(path("game.zip")), OK);
	EXPECT_EQ(read_all("res://project.oxbow"), "config_version=4\n");
	EXPECT_EQ(read_all("res://a/b/deep.txt"), big);
	EXPECT_EQ(read_all("res://a/stored.bin"), std::string("\0\1\2\3", 4));
	EXPECT_EQ(read_all("res://a/empty"), "");
	EXPECT_TRUE(FileAccess::exists("res://a/empty"));

	using Listing = std::vector<std::pair<std::string, bool>>;
	EXPECT_EQ(list("res://"), (Listing{ { "a", true }, { "emptydir", true }, { "project.oxbow", false } }));
	EXPECT_EQ(list("res://a"), (Listing{ { "b", true }, { "empty", false }, { "stored.bin", false } }));
	EXPECT_EQ(list("res://emptydir"), Listing{});
	// A directory entry is no file.
	EXPECT_EQ(FileAccess::open("res://emptydir/", FileAccess::READ), nullptr);

	// A later archive overrides a path and adds its own.
	zip("patch.pcz", { { "a/stored.bin", "new" }, { "extra", "x" } });
	ASSERT_EQ(packs.add_pack(path("patch.pcz")), OK);
	EXPECT_EQ(read_all("res://a/stored.bin"), "new");
	EXPECT_EQ(read_all("res://extra"), "x");
	EXPECT_EQ(read_all("res://a/b/deep.txt"), big);
}

TEST_F(Zips, SeeksAndReadsPastTheEnd) {
	const std::string data = varied(200000);
	zip("g.zip", { { "d", data }, { "s", data, false }, { "other", "other file" } });
	ASSERT_EQ(packs.add_pack(path("g.zip")), OK);
	for (const char *name : { "res://d", "res://s" }) {
		SCOPED_TRACE(name);
		std::unique_ptr<FileAccess> f(FileAccess::open(name, FileAccess::READ));
		std::unique_ptr<FileAccess> other(FileAccess::open("res://other", FileAccess::READ));
		ASSERT_TRUE(f && other);
		EXPECT_EQ(f->get_len(), data.size());
		struct Step {
			int64_t seek; // position to seek to first; -1 keeps the position, below -1 seeks from the end
			size_t count; // bytes asked for
			size_t got; // bytes expected
			bool eof; // end-of-file flag after the read
		};
		const Step steps[] = {
			{ -1, 1000, 1000, false },
			{ 150000, 100, 100, false }, // forward
			{ 10, 5, 5, false }, // backward: starts over
			{ -1, 20, 20, false }, // goes on from there
			{ 199990, 10, 10, false }, // exactly to the end
			{ -1, 1, 0, true },
			{ -6, 10, 5, true }, // seek_end(-5)
			{ 300000, 1, 0, true }, // beyond the end
			{ 0, 3, 3, false }, // seeking clears the flag
		};
		for (const Step &s : steps) {
			SCOPED_TRACE(s.seek);
			if (s.seek >= 0) {
				f->seek(uint64_t(s.seek));
			} else if (s.seek < -1) {
				f->seek_end(s.seek + 1);
			}
			uint64_t at = f->get_position();
			std::string buf(s.count, '?');
			ASSERT_EQ(f->get_buffer(reinterpret_cast<uint8_t *>(buf.data()), s.count), s.got);
			EXPECT_EQ(buf.substr(0, s.got), data.substr(std::min<size_t>(at, data.size()), s.got));
			EXPECT_EQ(f->get_position(), at + s.got);
			EXPECT_EQ(f->eof_reached(), s.eof);
			EXPECT_EQ(f->get_error(), s.eof ? ERR_FILE_EOF : OK);
			// A second open file of the same archive reads on its own.
			EXPECT_EQ(other->get_8(), uint8_t("other file"[0]));
			other->seek(0);
		}
		f->seek_end(-1);
		EXPECT_EQ(f->get_8(), uint8_t(data.back()));
		EXPECT_FALSE(f->eof_reached());
		EXPECT_EQ(f->get_8(), 0);
		EXPECT_TRUE(f->eof_reached());
		t.capture->err.clear();
		f->store_8(1);
		EXPECT_NE(t.capture->err.find("Method/Function Failed."), std::string::npos);
	}
}

TEST_F(Zips, OnlyZipExtensionsMount) {
	std::string bytes = zip("src.zip", { { "f", "data" } });
	struct Case {
		const char *name; // file name of the archive
		std::string bytes; // its contents
		Error result; // what mounting gives
	};
	const Case cases[] = {
		{ "upper.ZIP", bytes, OK },
		{ "mixed.Pcz", bytes, OK },
		{ "other.dat", bytes, ERR_FILE_UNRECOGNIZED },
		{ "noext", bytes, ERR_FILE_UNRECOGNIZED },
		{ "text.zip", "not an archive at all", ERR_FILE_UNRECOGNIZED },
		{ "empty.zip", "", ERR_FILE_UNRECOGNIZED },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(packs.add_pack(write(c.name, c.bytes)), c.result);
	}
	EXPECT_EQ(packs.add_pack(path("missing.zip")), ERR_FILE_UNRECOGNIZED);
}

TEST_F(Zips, UnsafeEntryNamesAreSkipped) {
	zip("g.zip", {
						 { "../evil", "1" },
						 { "a/../../evil", "2" },
						 { "/abs", "3" },
						 { "a\\b", "4" },
						 { "a/..", "5" },
						 { "good/name..txt", "ok" },
				 });
	ASSERT_EQ(packs.add_pack(path("g.zip")), OK);
	EXPECT_EQ(read_all("res://good/name..txt"), "ok");
	EXPECT_EQ(list("res://"), (std::vector<std::pair<std::string, bool>>{ { "good", true } }));
	for (const char *refused : { "res://../evil", "res://a/../../evil", "res:///abs", "res://a\\b", "res://a/.." }) {
		EXPECT_FALSE(packs.has_path(refused)) << refused;
	}
	EXPECT_NE(t.capture->err.find("Condition ' !is_safe_entry_name(raw, name) ' is true. Continuing..:"), std::string::npos);
}

TEST_F(Zips, DamagedArchivesAreRefused) {
	std::string good = zip("good.zip", { { "a", "alpha" }, { "b", "beta" } });
	size_t end_record = good.size() - 22;
	ASSERT_EQ(good.substr(end_record, 4), "PK\5\6");
	std::string more_entries = good;
	put16(more_entries, end_record + 8, 3);
	put16(more_entries, end_record + 10, 3);
	std::string directory_beyond = good;
	put32(directory_beyond, end_record + 16, uint32_t(good.size()));
	struct Case {
		const char *name; // what is damaged
		std::string bytes; // the archive
	};
	const Case cases[] = {
		{ "end record cut off", good.substr(0, end_record) },
		{ "cut in half", good.substr(0, good.size() / 2) },
		{ "more entries than the directory holds", more_entries },
		{ "directory beyond the file", directory_beyond },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(packs.add_pack(write("bad.zip", c.bytes)), ERR_FILE_UNRECOGNIZED);
	}
	EXPECT_FALSE(packs.has_path("res://a"));
	EXPECT_FALSE(packs.is_active());
}

TEST_F(Zips, DamagedDataIsAnError) {
	const std::string text = varied(5000);
	std::string bytes = zip("src.zip", { { "stored", text, false }, { "deflated", text }, { "sized", text } });
	// The local header's name and extra field lengths give where the data starts.
	auto data_start = [&](size_t p_header) { return p_header + 30 + uint8_t(bytes[p_header + 26]) + uint8_t(bytes[p_header + 28]); };
	std::string flipped = bytes;
	flipped[bytes.find(text) + 100] ^= 1; // a stored byte: only the CRC tells
	size_t deflated_header = bytes.find("PK\3\4", 1);
	std::string broken = bytes;
	for (size_t i = 0; i < 16; i++) {
		broken[data_start(deflated_header) + 4 + i] = char(0xff);
	}
	// The last central entry claims more than its data could ever give.
	std::string huge = bytes;
	put32(huge, huge.rfind("PK\1\2") + 24, 0x7fffffff);

	struct Case {
		const char *archive; // file name of the damaged copy
		const std::string &bytes; // its contents
		const char *entry; // the damaged entry
	};
	const Case cases[] = { { "flipped.zip", flipped, "res://stored" }, { "broken.zip", broken, "res://deflated" } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.entry);
		ASSERT_EQ(packs.add_pack(write(c.archive, c.bytes)), OK);
		std::unique_ptr<FileAccess> f(FileAccess::open(c.entry, FileAccess::READ));
		ASSERT_TRUE(f);
		std::string buf(text.size(), '?');
		t.capture->err.clear();
		EXPECT_EQ(f->get_buffer(reinterpret_cast<uint8_t *>(buf.data()), buf.size()), 0u);
		EXPECT_EQ(buf.find_first_not_of('\0'), std::string::npos); // nothing unchecked handed out
		EXPECT_EQ(f->get_error(), ERR_FILE_CORRUPT);
		EXPECT_NE(t.capture->err.find("Condition ' !intact ' is true. returned: 0"), std::string::npos);
		f->seek(0);
		EXPECT_EQ(f->get_8(), 0);
		EXPECT_EQ(f->get_error(), ERR_FILE_CORRUPT);
	}

	t.capture->err.clear();
	ASSERT_EQ(packs.add_pack(write("huge.zip", huge)), OK);
	EXPECT_NE(t.capture->err.find("Condition ' !is_readable_entry(info, p_length) ' is true. Continuing..:"), std::string::npos);
	EXPECT_EQ(read_all("res://sized"), text); // still the earlier archive's entry
}

} // namespace
