// Packs: writing them, mounting them (standalone and appended), reading
// and listing through them, and refusing damaged ones.

#include "../os/os_test_util.h"

#include "core/io/file_access_pack.h"
#include "core/io/pck_packer.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One index entry of a pack built by hand.
struct RawEntry {
	std::string path; // packed path
	std::string data; // contents
	int64_t offset = -1; // stored offset; -1 places the data after the index
	int64_t size = -1; // stored size; -1 stores the data's length
};

// Appends the low p_bytes bytes of p_value, lowest first: 1000 in 8 bytes becomes e8 03 and six
// zeros.
void put(std::string &r_out, uint64_t p_value, int p_bytes) {
	for (int i = 0; i < p_bytes; i++) {
		r_out.push_back(char(uint8_t(p_value >> (8 * i))));
	}
}

// A pack holding p_entries, with offsets counted from p_base.
std::string raw_pack(const std::vector<RawEntry> &p_entries, uint32_t p_version = 1, uint32_t p_major = 1, uint32_t p_minor = 0, uint64_t p_base = 0) {
	// The fixed part is 4 bytes of magic, four 4-byte numbers, 64 zero bytes and the 4-byte entry
	// count. The count thus sits at byte 84 and the first entry at 88, positions that other tests
	// here rely on.
	std::string index = "OXPC";
	put(index, p_version, 4);
	put(index, p_major, 4);
	put(index, p_minor, 4);
	put(index, 0, 4);
	index.append(64, '\0');
	put(index, p_entries.size(), 4);
	size_t index_len = index.size();
	for (const RawEntry &e : p_entries) {
		// The index length has to be known before any entry is written, because entries store
		// where their data lies behind the index. Each takes 4 bytes of path length, the path, and
		// 32 bytes for offset (8), size (8) and 16 zeros.
		index_len += 4 + e.path.size() + 32;
	}
	std::string data;
	for (const RawEntry &e : p_entries) {
		put(index, e.path.size(), 4);
		index += e.path;
		put(index, e.offset >= 0 ? uint64_t(e.offset) : p_base + index_len + data.size(), 8);
		put(index, e.size >= 0 ? uint64_t(e.size) : e.data.size(), 8);
		index.append(16, '\0');
		data += e.data;
	}
	return index + data;
}

// p_prefix followed by p_pack and the trailer of an appended pack.
std::string appended(const std::string &p_prefix, const std::string &p_pack) {
	std::string out = p_prefix + p_pack;
	// The length in front of the closing magic lets a reader find the start of the pack by
	// counting back from the end of the file.
	put(out, p_pack.size(), 8);
	return out + "OXPC";
}

std::string read_all(const String &p_path) {
	std::unique_ptr<FileAccess> f(FileAccess::open(p_path, FileAccess::READ));
	if (!f) {
		// Differs from the empty string that an existing empty file gives.
		return "<missing>";
	}
	// The buffer is sized by the reported length, so a short read leaves zero bytes at its end and
	// a comparison with the expected text fails.
	std::string out(f->get_len(), '\0');
	f->get_buffer(reinterpret_cast<uint8_t *>(out.data()), out.size());
	return out;
}

String native(const fs::path &p_path) {
	return String(p_path.string().c_str());
}

// A headless OS, a pack registry and a temporary folder.
class Packs : public ::testing::Test {
protected:
	// Declared first, so the OS and settings are built before the registry and the folder and
	// destroyed after them.
	TestOS t; // OS and settings
	PackedData packs; // the registry
	TempDir dir; // where packs are written

	String write(const std::string &p_name, const std::string &p_bytes) {
		write_file(dir.path / p_name, p_bytes);
		return native(dir.path / p_name);
	}
};

// Reads eight bytes with the lowest first, the reverse of put with 8 bytes. p_at + 8 must not pass
// the end of p_bytes.
uint64_t le(const std::string &p_bytes, size_t p_at) {
	uint64_t v = 0;
	for (int i = 7; i >= 0; i--) {
		v = (v << 8) | uint8_t(p_bytes[p_at + i]);
	}
	return v;
}

TEST_F(Packs, PackerAlignmentAndReadBack) {
	// Index entries are expected in the order of adding, so this order also drives the walk over
	// the index below. The empty file checks that an entry without data is kept.
	const std::vector<std::pair<std::string, std::string>> sources = { { "res://a.txt", "alpha" }, { "res://sub/empty", "" }, { "res://sub/deep/b.bin", std::string(100, 'b') } };
	for (int alignment : { 0, 16 }) {
		SCOPED_TRACE(alignment);
		Ref<PCKPacker> packer = memnew(PCKPacker);
		String pack = native(dir.path / ("p" + std::to_string(alignment) + ".pck"));
		ASSERT_EQ(packer->pck_start(pack, alignment), OK);
		for (size_t i = 0; i < sources.size(); i++) {
			String src = write("src" + std::to_string(i), sources[i].second);
			ASSERT_EQ(packer->add_file(String(sources[i].first.c_str()), src), OK);
		}
		// A source that cannot be opened is refused at once and leaves no entry behind: the flush
		// still succeeds, and the offsets below fit an index of three entries.
		EXPECT_EQ(packer->add_file("res://x", native(dir.path / "missing")), ERR_CANT_OPEN);
		ASSERT_EQ(packer->flush(), OK);

		std::string bytes = read_file(fs::path(str(pack)));
		size_t at = 88;
		std::vector<uint64_t> offsets;
		for (const auto &s : sources) {
			// Skips the path length and the path, which leaves at on the offset. The size follows
			// 8 bytes later and the next entry 32 bytes later.
			at += 4 + s.first.size();
			offsets.push_back(le(bytes, at));
			EXPECT_EQ(le(bytes, at + 8), s.second.size());
			at += 32;
		}
		// After the loop at is the end of the index: 88 + 47 + 51 + 56 = 242. Without alignment
		// the first file starts right there, with 16 it moves up to 256.
		EXPECT_EQ(offsets[0], alignment ? (at + 15) / 16 * 16 : at);
		for (size_t i = 0; i < sources.size(); i++) {
			EXPECT_EQ(alignment ? offsets[i] % 16 : 0u, 0u);
			EXPECT_EQ(bytes.substr(offsets[i], sources[i].second.size()), sources[i].second);
		}

		// Both rounds mount into the same registry under the same paths, so the second round reads
		// from the aligned pack, which was added later.
		ASSERT_EQ(packs.add_pack(pack), OK);
		for (const auto &s : sources) {
			EXPECT_EQ(read_all(String(s.first.c_str())), s.second);
			EXPECT_TRUE(FileAccess::exists(String(s.first.c_str())));
		}
	}
	// A packer that was never started has no file to flush.
	Ref<PCKPacker> idle = memnew(PCKPacker);
	EXPECT_EQ(idle->flush(), ERR_INVALID_PARAMETER);
	EXPECT_NE(t.capture->err.find("Condition ' !file ' is true. returned: ERR_INVALID_PARAMETER"), std::string::npos);
}

// While it lives, writes in this process fail past p_bytes of a file, as
// on a full disk.
class FileSizeLimit {
	struct rlimit saved = {}; // the limit to restore
	void (*saved_handler)(int) = SIG_DFL; // the SIGXFSZ handler to restore

public:
	explicit FileSizeLimit(rlim_t p_bytes) {
		getrlimit(RLIMIT_FSIZE, &saved);
		// By default this signal ends the process when a write passes the limit. Once it is
		// ignored, the write fails with an error that the packer can report.
		saved_handler = signal(SIGXFSZ, SIG_IGN);
		struct rlimit limited = saved;
		// Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
		// soft one again without privileges.
		limited.rlim_cur = p_bytes;
		// A constructor cannot use the ASSERT macros, as they return a value-less statement from
		// the function.
		EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
	}
	~FileSizeLimit() {
		// The limit goes back before the handler, so no write can meet the low limit with the old
		// handler in place.
		setrlimit(RLIMIT_FSIZE, &saved);
		signal(SIGXFSZ, saved_handler);
	}
};

TEST_F(Packs, PackerReportsWriteFailures) {
	// The sources are written before any limit is set, so the cuts below affect the pack alone.
	String big = write("big", std::string(150000, 'b')); // more than two copy chunks
	String small = write("small", "tiny");
	// Gives the first error of starting or flushing, since a small enough limit may show at
	// either. Adding files has to succeed even under a limit.
	auto pack_to = [&](const String &p_out, bool p_with_files) {
		Ref<PCKPacker> packer = memnew(PCKPacker);
		Error err = packer->pck_start(p_out, 16);
		if (err == OK && p_with_files) {
			EXPECT_EQ(packer->add_file("res://big", big), OK);
			EXPECT_EQ(packer->add_file("res://small", small), OK);
		}
		return err == OK ? packer->flush() : err;
	};
	fs::path whole = dir.path / "whole.pck";
	ASSERT_EQ(pack_to(native(whole), true), OK);
	// The length of an uncut pack gives the last limit, under which just the final byte does not
	// fit.
	uint64_t length = fs::file_size(whole);
	// Cut in the header, the index, the first, second and third copy
	// chunks, and the padding written last.
	for (uint64_t limit : { uint64_t(0), uint64_t(40), uint64_t(120), uint64_t(1000), uint64_t(70000), uint64_t(140000), length - 1 }) {
		SCOPED_TRACE(limit);
		Error err = OK;
		{
			// The limit covers the whole process, so this block lifts it before the test goes on
			// to check and report.
			FileSizeLimit cut(limit);
			err = pack_to(native(dir.path / "cut.pck"), true);
		}
		EXPECT_EQ(err, ERR_FILE_CANT_WRITE);
	}
	// This device accepts being opened but fails writes for lack of space. Where it is absent only
	// the rest of the test is skipped; the limits above have already been tried.
	if (!fs::exists("/dev/full")) {
		GTEST_SKIP() << "no /dev/full";
	}
	// Without files, everything is still buffered when the pack is closed.
	for (bool with_files : { false, true }) {
		SCOPED_TRACE(with_files);
		EXPECT_EQ(pack_to("/dev/full", with_files), ERR_FILE_CANT_WRITE);
	}
}

TEST_F(Packs, AppendedPack) {
	std::string prefix = "#!/bin/sh\nnot a pack at the start\n";
	// The prefix is 34 bytes long, so the data lies at 34 + 138 = 172 in the finished file and the
	// stored offset has to say so.
	std::string pack = raw_pack({ { "res://data.txt", "inside" } }, 1, 1, 0, prefix.size());
	ASSERT_EQ(packs.add_pack(write("game", appended(prefix, pack))), OK);
	EXPECT_EQ(read_all("res://data.txt"), "inside");

	// The magic is neither at the start, where the prefix is, nor in the last four bytes, so the
	// pack in the middle goes unnoticed.
	EXPECT_EQ(packs.add_pack(write("plain", prefix + pack + "xxxx")), ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(packs.add_pack(native(dir.path / "missing.pck")), ERR_FILE_UNRECOGNIZED);
}

TEST_F(Packs, LaterPackOverridesAndListsOnce) {
	ASSERT_EQ(packs.add_pack(write("one.pck", raw_pack({ { "res://d/same.txt", "first" }, { "res://d/only1", "1" } }))), OK);
	ASSERT_EQ(packs.add_pack(write("two.pck", raw_pack({ { "res://d/same.txt", "second" } }))), OK);
	EXPECT_EQ(read_all("res://d/same.txt"), "second");
	EXPECT_EQ(read_all("res://d/only1"), "1");
	EXPECT_EQ(read_all("res://d/./same.txt"), "<missing>"); // a different key, and no such file on disk
	std::unique_ptr<DirAccess> da(DirAccess::open("res://d"));
	ASSERT_TRUE(da);
	da->list_dir_begin();
	std::vector<std::string> names;
	// An empty name marks the end of the listing.
	for (String n = da->get_next(); !n.empty(); n = da->get_next()) {
		names.push_back(str(n));
	}
	// The file same.txt was indexed first and yet comes second, so the expected order is by name
	// and not by insertion.
	EXPECT_EQ(names, (std::vector<std::string>{ "only1", "same.txt" }));
}

// One index naming a path twice: the later entry is the file, listed once.
TEST_F(Packs, PathTwiceInOneIndex) {
	// The two contents differ in length, so taking the offset of one entry and the size of the
	// other would show.
	ASSERT_EQ(packs.add_pack(write("dup.pck", raw_pack({ { "res://d/x", "old" }, { "res://d/x", "newer" } }))), OK);
	EXPECT_EQ(read_all("res://d/x"), "newer");
	std::unique_ptr<DirAccess> da(DirAccess::open("res://d"));
	ASSERT_TRUE(da);
	da->list_dir_begin();
	std::vector<std::string> names;
	for (String n = da->get_next(); !n.empty(); n = da->get_next()) {
		names.push_back(str(n));
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "x" }));
}

// Every name below the current directory of p_da, directories with a
// trailing "/", depth first in listing order. A directory that cannot be
// entered (an empty or "." name) would repeat for ever: the walk stops deep
// down.
void list_tree(DirAccess *p_da, const std::string &p_prefix, std::vector<std::string> &r_names) {
	// Cuts off a walk that keeps re-entering the same directory. The extra "..." name then makes
	// the comparison fail where the test would otherwise hang.
	if (p_prefix.size() > 32) {
		r_names.push_back(p_prefix + "...");
		return;
	}
	// Names are gathered before descending, because the recursion lists with the same DirAccess
	// and would disturb a listing in progress.
	std::vector<std::pair<std::string, bool>> entries;
	p_da->list_dir_begin();
	for (String n = p_da->get_next(); !n.empty(); n = p_da->get_next()) {
		// The directory flag belongs to the name returned last, so it is read before the next one
		// is fetched.
		entries.push_back({ str(n), p_da->current_is_dir() });
	}
	for (const auto &[name, is_dir] : entries) {
		r_names.push_back(p_prefix + name + (is_dir ? "/" : ""));
		if (is_dir) {
			ASSERT_EQ(p_da->change_dir(String(name.c_str())), OK);
			list_tree(p_da, p_prefix + name + "/", r_names);
			// Goes back up so that the next sibling is entered from the directory that listed it.
			ASSERT_EQ(p_da->change_dir(".."), OK);
		}
	}
}

// Runs of "/" and "." or ".." parts in packed paths list where they lead,
// with no empty or dot-named directories; opens still take the exact text.
TEST_F(Packs, UntidyPathsListWhereTheyLead) {
	// The first two lead to a/b.txt and c/d. The third steps out of e again, so f is at the top
	// and no e is listed. The last leaves the directories g and g/h but no file, as its final part
	// is "..".
	const std::vector<RawEntry> entries = { { "res://a//b.txt", "b" }, { "res://.//c/./d", "d" }, { "res://e/../f", "f" }, { "res://g/h/..", "-" } };
	ASSERT_EQ(packs.add_pack(write("p.pck", raw_pack(entries))), OK);
	std::unique_ptr<DirAccess> da(DirAccess::create(DirAccess::ACCESS_RESOURCES));
	ASSERT_TRUE(da);
	std::vector<std::string> names;
	list_tree(da.get(), "", names);
	EXPECT_EQ(names, (std::vector<std::string>{ "a/", "a/b.txt", "c/", "c/d", "g/", "g/h/", "f" }));
	EXPECT_EQ(read_all("res://a//b.txt"), "b");
	EXPECT_EQ(read_all("res://e/../f"), "f");
}

TEST_F(Packs, DirectoryListingAndChangeDir) {
	ASSERT_EQ(packs.add_pack(write("p.pck", raw_pack({ { "res://top.txt", "t" }, { "res://b/x", "x" }, { "res://a/y", "y" }, { "res://a/c/z", "z" } }))), OK);
	std::unique_ptr<DirAccess> da(DirAccess::create(DirAccess::ACCESS_RESOURCES));
	// With a pack mounted, resource access is served by the pack's own directory class.
	ASSERT_TRUE(dynamic_cast<DirAccessPack *>(da.get()));
	EXPECT_EQ(str(da->get_current_dir()), "res://");
	da->list_dir_begin();
	std::vector<std::pair<std::string, bool>> entries;
	for (String n = da->get_next(); !n.empty(); n = da->get_next()) {
		entries.push_back({ str(n), da->current_is_dir() });
	}
	// Directories come before files, and "a" before "b" although b/x was indexed first.
	EXPECT_EQ(entries, (std::vector<std::pair<std::string, bool>>{ { "a", true }, { "b", true }, { "top.txt", false } }));
	EXPECT_FALSE(da->current_is_dir());

	struct Case {
		const char *from; // directory to start in
		const char *to; // argument of change_dir
		Error err; // expected result
		const char *after; // expected current directory
	};
	const Case cases[] = {
		{ "res://a/c", "res://", OK, "res://" },
		{ "res://a/c", "/", OK, "res://" },
		{ "res://a/c", "", OK, "res://a/c" },
		{ "res://", "..", OK, "res://" },
		{ "res://a", "c", OK, "res://a/c" },
		{ "res://a/c", "../../b", OK, "res://b" },
		{ "res://a/c", "..", OK, "res://a" },
		{ "res://a", ".//c/./", OK, "res://a/c" },
		{ "res://a", "a\\c", ERR_INVALID_PARAMETER, "res://a" },
		{ "res://a", "missing", ERR_INVALID_PARAMETER, "res://a" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
		// Every case enters its own absolute start directory, so it does not depend on where the
		// one before ended.
		ASSERT_EQ(da->change_dir(c.from), OK);
		EXPECT_EQ(da->change_dir(c.to), c.err);
		EXPECT_EQ(str(da->get_current_dir()), c.after);
	}
	ASSERT_EQ(da->change_dir("res://a"), OK);
	EXPECT_TRUE(da->file_exists("y"));
	EXPECT_FALSE(da->file_exists("c"));
	EXPECT_TRUE(da->dir_exists("c"));
	// Calls that would change a pack's contents are refused as unavailable.
	EXPECT_EQ(da->make_dir("n"), ERR_UNAVAILABLE);
	EXPECT_EQ(da->remove("y"), ERR_UNAVAILABLE);
	EXPECT_EQ(da->rename("y", "z"), ERR_UNAVAILABLE);
}

TEST_F(Packs, ReadsPastTheEnd) {
	std::string data;
	for (int i = 0; i < 100; i++) {
		// Each byte equals its own position, so a read from a wrong place shows in the value.
		data.push_back(char(i));
	}
	ASSERT_EQ(packs.add_pack(write("p.pck", raw_pack({ { "res://f", data }, { "res://g", "next file" } }))), OK);
	std::unique_ptr<FileAccess> f(FileAccess::open("res://f", FileAccess::READ));
	ASSERT_TRUE(f);
	EXPECT_EQ(f->get_len(), 100u);
	f->seek(90);
	uint8_t buf[100] = {};
	// From position 90 only 10 of the 100 requested bytes exist.
	EXPECT_EQ(f->get_buffer(buf, 100), 10u);
	EXPECT_EQ(buf[0], 90);
	EXPECT_EQ(buf[9], 99);
	EXPECT_EQ(buf[10], 0); // nothing of the next file
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
	// The position moves by the amount requested and not by the amount read: 90 + 100 = 190.
	EXPECT_EQ(f->get_position(), 190u);
	EXPECT_EQ(f->get_buffer(buf, 1), 0u);

	// Seeking back to position 99 clears the end flag. Reading that last byte gives 99, and the
	// read after it gives 0 and sets the flag again.
	f->seek_end(-1);
	EXPECT_FALSE(f->eof_reached());
	EXPECT_EQ(f->get_8(), 99);
	EXPECT_EQ(f->get_8(), 0);
	EXPECT_TRUE(f->eof_reached());
	f->seek(200);
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_buffer(buf, 4), 0u);
	// A write on a packed file returns nothing, so the refusal is visible only in the captured
	// error output.
	f->store_8(1);
	EXPECT_NE(t.capture->err.find("Method/Function Failed."), std::string::npos);
}

TEST_F(Packs, CorruptIndexesAreRefused) {
	std::string good = raw_pack({ { "res://a", "aaaa" } });
	std::string huge_count = good;
	// Bytes 84 to 87 are the entry count, set here to 0x7fffffff while the file holds one entry.
	huge_count[84] = char(0xff), huge_count[85] = char(0xff), huge_count[86] = char(0xff), huge_count[87] = char(0x7f);
	std::string huge_path = good;
	// Bytes 88 to 91 are the first path's length, set here to 0xffffffff.
	huge_path[88] = char(0xff), huge_path[89] = char(0xff), huge_path[90] = char(0xff), huge_path[91] = char(0xff);
	std::string short_trailer = "junk";
	// The trailer claims a pack of 1000 bytes in a file of 16, so counting back would land before
	// its start.
	put(short_trailer, 1000, 8);
	short_trailer += "OXPC";
	struct Case {
		const char *name; // what is damaged
		std::string bytes; // the pack file
		const char *message; // expected error text, or null
	};
	const Case cases[] = {
		{ "empty file", "", nullptr },
		{ "header cut short", good.substr(0, 50), nullptr },
		{ "index cut short", good.substr(0, 100), nullptr },
		{ "huge count", huge_count, nullptr },
		{ "huge path length", huge_path, nullptr },
		{ "trailer length beyond the file", short_trailer, nullptr },
		{ "offset beyond the file", raw_pack({ { "res://a", "aaaa", 1000000 } }), nullptr },
		{ "size beyond the file", raw_pack({ { "res://a", "aaaa", -1, int64_t(1) << 62 } }), nullptr },
		{ "size wraps around", raw_pack({ { "res://a", "aaaa", 200, -2 } }), nullptr },
		{ "path outside res://", raw_pack({ { "user://a", "aaaa" } }), nullptr },
		{ "path escaping res://", raw_pack({ { "res://x/../../a", "aaaa" } }), nullptr },
		{ "format version 2", raw_pack({ { "res://a", "aaaa" } }, 2), "Condition ' version != 1 ' is true. returned: false" },
		{ "newer major", raw_pack({ { "res://a", "aaaa" } }, 1, 2), "Condition ' ver_major > " },
		{ "newer minor", raw_pack({ { "res://a", "aaaa" } }, 1, 1, 1), "&& ver_minor > " },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Cleared for each case, so that a message left by an earlier one cannot satisfy the
		// search.
		t.capture->err.clear();
		EXPECT_EQ(packs.add_pack(write("bad.pck", c.bytes)), ERR_FILE_UNRECOGNIZED);
		if (c.message) {
			EXPECT_NE(t.capture->err.find(c.message), std::string::npos) << t.capture->err;
		}
	}
	// A refused pack must leave nothing registered, not even entries read before the damage was
	// met.
	EXPECT_FALSE(packs.has_path("res://a"));
	EXPECT_FALSE(packs.is_active());
}

TEST_F(Packs, ResourcePathsStayInside) {
	fs::create_directories(dir.path / "project" / "sub");
	write_file(dir.path / "project" / "project.oxbow", "config_version=4\n");
	write_file(dir.path / "outside.txt", "secret");
	ASSERT_EQ(t.settings->setup(native(dir.path / "project"), ""), OK);
	Error err = OK;
	EXPECT_EQ(FileAccess::open("res://../outside.txt", FileAccess::READ, &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_BAD_PATH);
	EXPECT_FALSE(FileAccess::exists("res://a/../../outside.txt"));
	// A ".." that stays within the project is allowed.
	EXPECT_EQ(read_all("res://sub/../project.oxbow"), "config_version=4\n");
}

TEST_F(Packs, ProjectFromMainPack) {
	std::string settings = "config_version=4\n[application]\nconfig/name=\"Packed\"\n";
	String pack = write("game.pck", raw_pack({ { "res://project.oxbow", settings } }));
	ASSERT_EQ(t.settings->setup("", pack), OK);
	EXPECT_EQ(str(t.settings->get_resource_path()), "");
	EXPECT_EQ(str(String(t.settings->get_setting("application/config/name"))), "Packed");
	// Running from a pack, a path it lacks is not looked up in the working directory.
	Error err = OK;
	// CMake writes a file of this name into its build directory, so one may well exist where the
	// tests are run.
	EXPECT_EQ(FileAccess::open("res://CMakeCache.txt", FileAccess::READ, &err), nullptr);
	EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
	// A write open never touches the pack, nor the working directory.
	EXPECT_EQ(FileAccess::open("res://project.oxbow", FileAccess::WRITE, &err), nullptr);
	// The contents read back unchanged after the refused write.
	EXPECT_EQ(read_all("res://project.oxbow"), settings);
}

} // namespace
