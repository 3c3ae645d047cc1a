// The script-facing file object: typed reads and writes in both byte
// orders, lines and records, encoded values, and the compressed and
// encrypted opens.

#include "../os/os_test_util.h"

#include "core/bind/core_bind_file.h"
#include "core/class_db.h"
#include "core/io/config_file.h"
#include "core/io/marshalls.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// _File takes String paths, so the std::filesystem path is handed over with its bytes read as
// UTF-8.
String native(const fs::path &p_path) {
	return String::utf8(p_path.string().c_str());
}

// Together with std_strings this lets expected lists be written as std::string, whose comparison
// and printing GoogleTest already knows.
Vector<String> strings(const std::vector<std::string> &p_items) {
	Vector<String> out;
	for (const std::string &item : p_items) {
		out.push_back(String::utf8(item.c_str()));
	}
	return out;
}

std::vector<std::string> std_strings(const Vector<String> &p_items) {
	std::vector<std::string> out;
	for (int i = 0; i < p_items.size(); i++) {
		out.push_back(str(p_items[i]));
	}
	return out;
}

// Copies byte for byte, so zero bytes survive. The cast matters where char is signed: '\xFF' would
// be -1 there and has to become 255.
Vector<uint8_t> bytes_of(const std::string &p_text) {
	Vector<uint8_t> out;
	for (char c : p_text) {
		out.push_back(uint8_t(c));
	}
	return out;
}

std::string text_of(const Vector<uint8_t> &p_bytes) {
	// The size is passed along because the bytes may contain zeros, which would cut a C string
	// short.
	return std::string(reinterpret_cast<const char *>(p_bytes.ptr()), size_t(p_bytes.size()));
}

// A headless OS and a temporary folder for the files.
class Files : public ::testing::Test {
protected:
	TestOS t; // OS and settings
	TempDir dir; // where the files are written

	String path(const std::string &p_name) const { return native(dir.path / p_name); }
	// Reads the disk without going through _File, so the stored format is checked independently of
	// the code that wrote it.
	std::string raw(const std::string &p_name) const { return read_file(dir.path / p_name); }
	// Returns the path it wrote to, so a test can make a file and open it in one expression.
	String put(const std::string &p_name, const std::string &p_bytes) const {
		write_file(dir.path / p_name, p_bytes);
		return path(p_name);
	}
	// Searches everything captured so far. A test that expects a certain message clears the
	// capture first, or an older error could satisfy the check.
	bool error_has(const std::string &p_text) const { return t.capture->err.find(p_text) != std::string::npos; }
};

TEST_F(Files, TypedValuesInBothByteOrders) {
	// Each value, how it is stored, how it is read back and its
	// little-endian bytes; big-endian files hold the same bytes reversed.
	struct Case {
		const char *name; // what is stored
		std::function<void(_File &)> store; // stores the value
		std::function<Variant(_File &)> get; // reads it back
		Variant expected; // the value read back
		std::string le; // its bytes, little-endian
	};
	// Bytes that contain zeros are given with their length, since a plain literal would end at the
	// first one. 1.5f is 0x3FC00000, stored as 00 00 C0 3F. The "real" row takes four bytes, so
	// what comes back is 0.1 rounded to float and not the double 0.1.
	const std::vector<Case> cases = {
		{ "8", [](_File &f) { f.store_8(0xAB); }, [](_File &f) { return Variant(f.get_8()); }, 0xAB, "\xAB" },
		{ "16", [](_File &f) { f.store_16(0xBEEF); }, [](_File &f) { return Variant(f.get_16()); }, 0xBEEF, "\xEF\xBE" },
		{ "32", [](_File &f) { f.store_32(0xDEADBEEF); }, [](_File &f) { return Variant(f.get_32()); }, int64_t(0xDEADBEEF), "\xEF\xBE\xAD\xDE" },
		{ "64", [](_File &f) { f.store_64(0x0123456789ABCDEF); }, [](_File &f) { return Variant(f.get_64()); }, int64_t(0x0123456789ABCDEF), "\xEF\xCD\xAB\x89\x67\x45\x23\x01" },
		{ "float", [](_File &f) { f.store_float(1.5f); }, [](_File &f) { return Variant(f.get_float()); }, 1.5, std::string("\0\0\xC0\x3F", 4) },
		{ "double", [](_File &f) { f.store_double(-2.25); }, [](_File &f) { return Variant(f.get_double()); }, -2.25, std::string("\0\0\0\0\0\0\x02\xC0", 8) },
		{ "real", [](_File &f) { f.store_real(0.1f); }, [](_File &f) { return Variant(f.get_real()); }, double(0.1f), "\xCD\xCC\xCC\x3D" },
	};
	for (bool swap : { false, true }) {
		for (const Case &c : cases) {
			SCOPED_TRACE(std::string(c.name) + (swap ? " big-endian" : ""));
			Ref<_File> f = memnew(_File);
			// Set once before the first open. The read after the second open relies on it too, so
			// the setting has to outlast close and open.
			f->set_endian_swap(swap);
			ASSERT_EQ(f->open(path("typed"), _File::WRITE), OK);
			c.store(*f.ptr());
			f->close();
			// Swapping reverses the whole value: 0xBEEF is EF BE on disk normally and BE EF when
			// swapped. The single byte of store_8 looks the same both ways.
			std::string expected = swap ? std::string(c.le.rbegin(), c.le.rend()) : c.le;
			EXPECT_EQ(raw("typed"), expected);
			ASSERT_EQ(f->open(path("typed"), _File::READ), OK);
			EXPECT_EQ(c.get(*f.ptr()), c.expected);
			// Reading up to the last byte does not count as reaching the end. It takes one more
			// read, which gives 0 and then sets the flag.
			EXPECT_FALSE(f->eof_reached());
			EXPECT_EQ(Variant(f->get_8()), Variant(0));
			EXPECT_TRUE(f->eof_reached());
		}
	}
}

TEST_F(Files, Lines) {
	struct Case {
		const char *name; // what the file shows
		std::string content; // the file
		std::vector<std::string> lines; // get_line until the end is reached
	};
	// A final newline yields one more empty line, because the end is noticed when the next read
	// fails. A carriage return is dropped just before a newline and kept elsewhere. The byte FF is
	// never valid UTF-8, so that line is read byte by byte and FF becomes U+00FF, which is C3 BF
	// in UTF-8. After a zero byte the rest of the line is read but not returned.
	const std::vector<Case> cases = {
		{ "plain", "one\ntwo\n", { "one", "two", "" } },
		{ "no final newline", "one\ntwo", { "one", "two" } },
		{ "CRLF endings", "a\r\nb\r\n", { "a", "b", "" } },
		{ "carriage return inside", "a\rb\n", { "a\rb", "" } },
		{ "empty lines", "\n\nx", { "", "", "x" } },
		{ "empty file", "", { "" } },
		{ "UTF-8", "gr\xC3\xBC\xC3\x9F\n", { "gr\xC3\xBC\xC3\x9F", "" } },
		{ "not UTF-8: one character per byte", "a\xFF\n", { "a\xC3\xBF", "" } },
		{ "zero byte", std::string("a\0b", 3), { "a" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<_File> f = memnew(_File);
		ASSERT_EQ(f->open(put("lines", c.content), _File::READ), OK);
		std::vector<std::string> got;
		// The limit of 10 ends the loop should the end never be reported; the comparison then
		// fails.
		while (!f->eof_reached() && got.size() < 10) {
			got.push_back(str(f->get_line()));
		}
		EXPECT_EQ(got, c.lines);
	}
}

TEST_F(Files, LinesFromFilesThatCannotBeRead) {
	// Reads that give nothing end the line even when no end of file is
	// ever reported.
	const std::vector<std::function<Error(_File &)>> opens = {
		[&](_File &f) { return f.open(path("w"), _File::WRITE); },
		[&](_File &f) { return f.open_compressed(path("c"), _File::WRITE); },
		[&](_File &f) { return f.open_encrypted_with_pass(path("e"), _File::WRITE, "pw"); },
	};
	for (size_t i = 0; i < opens.size(); i++) {
		SCOPED_TRACE(i);
		Ref<_File> f = memnew(_File);
		ASSERT_EQ(opens[i](*f.ptr()), OK);
		// The text opens a quote and never closes it, so a record reader that waited for the
		// closing quote or the end of the file could loop forever here.
		f->store_string("\"a\nb\n");
		EXPECT_EQ(str(f->get_line()), "");
		// A record without any data still has one empty field.
		EXPECT_EQ(f->get_csv_line().size(), 1);
	}
}

TEST_F(Files, CsvRecords) {
	struct Case {
		const char *name; // what the records show
		std::string content; // the file
		std::string delim; // the delimiter
		std::vector<std::vector<std::string>> records; // get_csv_line until the end
	};
	// Inside quotes the delimiter, line breaks and carriage returns are plain text, and a doubled
	// quote stands for one: "say ""hi""" reads as say "hi". Outside quotes CRLF ends the record as
	// a whole. A quote that is never closed takes everything up to the end of the file as one
	// field.
	const std::vector<Case> cases = {
		{ "plain fields", "a,b,c\n1,2,3", ",", { { "a", "b", "c" }, { "1", "2", "3" } } },
		{ "empty fields", ",,\n", ",", { { "", "", "" }, { "" } } },
		{ "quoted delimiter and quotes", "\"x,y\",\"say \"\"hi\"\"\",\"\"\n", ",", { { "x,y", "say \"hi\"", "" }, { "" } } },
		{ "quoted line break", "\"first\nsecond\",z\r\nnext", ",", { { "first\nsecond", "z" }, { "next" } } },
		{ "quoted CRLF kept", "\"a\r\nb\"\n", ",", { { "a\r\nb" }, { "" } } },
		{ "quote left open to the end", "\"open,still\nmore", ",", { { "open,still\nmore" } } },
		{ "other delimiter", "a;b,c\n", ";", { { "a", "b,c" }, { "" } } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<_File> f = memnew(_File);
		ASSERT_EQ(f->open(put("records.csv", c.content), _File::READ), OK);
		std::vector<std::vector<std::string>> got;
		while (!f->eof_reached() && got.size() < 10) {
			got.push_back(std_strings(f->get_csv_line(String::utf8(c.delim.c_str()))));
		}
		EXPECT_EQ(got, c.records);
	}

	// What store_csv_line writes reads back field for field.
	const std::vector<std::vector<std::string>> records = { { "plain", "" }, { "with,comma", "quote\"d", "two\nlines", "cr\rhere" }, { "" } };
	Ref<_File> f = memnew(_File);
	ASSERT_EQ(f->open(path("round.csv"), _File::WRITE), OK);
	for (const auto &record : records) {
		f->store_csv_line(strings(record));
	}
	// Quoting has to follow the delimiter in use: "a;b" contains no comma but would fall into two
	// fields here if it were left bare.
	f->store_csv_line(strings({ "a;b", "c" }), ";");
	f->close();
	ASSERT_EQ(f->open(path("round.csv"), _File::READ), OK);
	for (const auto &record : records) {
		EXPECT_EQ(std_strings(f->get_csv_line()), record);
	}
	EXPECT_EQ(std_strings(f->get_csv_line(";")), std::vector<std::string>({ "a;b", "c" }));
	t.capture->err.clear();
	// The delimiter must be one character. The refusal gives a list with no fields, unlike an
	// empty line, which has one.
	EXPECT_EQ(f->get_csv_line("::").size(), 0);
	EXPECT_TRUE(error_has("p_delim.length() != 1"));
}

TEST_F(Files, TextBuffersAndPascalStrings) {
	Ref<_File> f = memnew(_File);
	ASSERT_EQ(f->open(path("text"), _File::WRITE_READ), OK);
	// store_string adds no newline and store_line does, so these two calls make up the single line
	// read back below.
	f->store_string(String::utf8("h\xC3\xA9"));
	f->store_line("llo");
	f->store_buffer(bytes_of("tail"));
	f->seek(0);
	EXPECT_EQ(str(f->get_line()), "h\xC3\xA9llo");
	// The position is 7: six bytes of text, as the accented letter takes two, and the newline.
	// get_as_text returns the whole file from its start and must put the position back here.
	uint64_t at = f->get_position();
	EXPECT_EQ(str(f->get_as_text()), "h\xC3\xA9llo\ntail");
	EXPECT_EQ(f->get_position(), at);
	// Without this the string would be written at position 7, over "tail".
	f->seek_end();
	f->store_pascal_string(String::utf8("\xE2\x82\xAC!"));
	f->close();
	// The count in front is four bytes long and counts bytes, not characters: three for the euro
	// sign and one for "!". In all 11 + 4 + 4 makes 19.
	EXPECT_EQ(raw("text"), std::string("h\xC3\xA9llo\ntail\x04\0\0\0\xE2\x82\xAC!", 19));
	ASSERT_EQ(f->open(path("text"), _File::READ), OK);
	// The eleven bytes of text end here and the count begins.
	f->seek(11);
	EXPECT_EQ(str(f->get_pascal_string()), "\xE2\x82\xAC!");

	// get_buffer gives what is left and never reserves what the file lacks.
	ASSERT_EQ(f->open(put("short", "0123456789"), _File::READ), OK);
	EXPECT_EQ(text_of(f->get_buffer(4)), "0123");
	EXPECT_FALSE(f->eof_reached());
	// 4 and 6 use up the ten bytes exactly, and that is not yet the end of the file.
	EXPECT_EQ(text_of(f->get_buffer(6)), "456789");
	EXPECT_FALSE(f->eof_reached());
	f->seek(8);
	// Asks for 2^50 bytes with two left. The result has size 2, and since less was read than
	// asked, the end is reported.
	EXPECT_EQ(text_of(f->get_buffer(int64_t(1) << 50)), "89");
	EXPECT_TRUE(f->eof_reached());
	EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
	f->seek(0);
	EXPECT_EQ(f->get_buffer(-1).size(), 0);
	EXPECT_EQ(f->get_buffer(0).size(), 0);

	// A string count beyond the end of the file is refused.
	t.capture->err.clear();
	// The first four bytes are the count 0xFFFFFFF0, with three bytes behind it. The literal is
	// split because "abc" are hex digits and would be taken into the last escape.
	ASSERT_EQ(f->open(put("pascal", std::string("\xF0\xFF\xFF\xFF"
	                                            "abc",
	                                    7)),
	              _File::READ),
	    OK);
	EXPECT_EQ(str(f->get_pascal_string()), "");
	EXPECT_TRUE(error_has("length > left"));
}

TEST_F(Files, EncodedValues) {
	Dictionary dict;
	dict["list"] = Array();
	dict["n"] = 7;
	// An empty value, a number, text, a math type and a nested container, read back below in the
	// same order.
	const std::vector<Variant> values = { Variant(), 42, "text", Vector2(1, 2), dict };
	Ref<_File> f = memnew(_File);
	ASSERT_EQ(f->open(path("vars"), _File::WRITE), OK);
	for (const Variant &v : values) {
		f->store_var(v);
	}
	Ref<ConfigFile> object = memnew(ConfigFile);
	// The same object is stored twice, first in full and then by id. The reads below depend on
	// this order.
	f->store_var(Variant(object.ptr()), true);
	f->store_var(Variant(object.ptr()));
	f->close();

	ASSERT_EQ(f->open(path("vars"), _File::READ), OK);
	for (const Variant &v : values) {
		Variant got = f->get_var();
		// The type is compared as well as the text, because 42 and "42" look the same as text.
		EXPECT_EQ(got.get_type(), v.get_type());
		EXPECT_EQ(str(String(got)), str(String(v)));
	}
	// An object written in full is refused unless objects are allowed.
	uint64_t object_at = f->get_position();
	t.capture->err.clear();
	EXPECT_EQ(f->get_var().get_type(), Variant::NIL);
	EXPECT_TRUE(error_has("Condition ' !p_allow_objects ' is true. returned: ERR_UNAUTHORIZED")) << t.capture->err;
	// The refused read has already moved the position, so the same value is read again from where
	// it began.
	f->seek(object_at);
	Variant rebuilt_var = f->get_var(true);
	Object *rebuilt = rebuilt_var;
	ASSERT_NE(rebuilt, nullptr);
	EXPECT_EQ(str(rebuilt->get_class()), "ConfigFile");
	// Reading a full object builds a new one; it must not hand back the object that was stored.
	EXPECT_NE(rebuilt, object.ptr());
	// Without full objects only the id is written.
	Variant id_var = f->get_var();
	Object *id = id_var;
	ASSERT_NE(id, nullptr);
	ASSERT_EQ(str(id->get_class()), "EncodedObjectAsID");
	EXPECT_EQ(static_cast<EncodedObjectAsID *>(id)->get_object_id(), object->get_instance_id());

	// A length beyond the end of the file fails before anything is allocated.
	t.capture->err.clear();
	// The length is 0xFFFFFFF0 while four bytes follow it.
	ASSERT_EQ(f->open(put("huge", std::string("\xF0\xFF\xFF\xFF\x02\0\0\0", 8)), _File::READ), OK);
	EXPECT_EQ(f->get_var().get_type(), Variant::NIL);
	EXPECT_TRUE(error_has("len > bytes_left(f.get())"));
	// This time the length of 4 fits, so the failure comes from decoding the four bytes
	// themselves. Either way the caller gets an empty value.
	ASSERT_EQ(f->open(put("bad", std::string("\x04\0\0\0\xFF\0\0\0", 8)), _File::READ), OK);
	EXPECT_EQ(f->get_var().get_type(), Variant::NIL);
	EXPECT_TRUE(error_has("Condition ' err != OK ' is true. returned: Variant()"));
}

TEST_F(Files, ClosedFileAndRegisteredFace) {
	Ref<_File> f = memnew(_File);
	EXPECT_FALSE(f->is_open());
	t.capture->err.clear();
	// Without an open file a read gives 0 and a write does nothing. Both report the error and
	// leave the object usable.
	EXPECT_EQ(Variant(f->get_32()), Variant(0));
	f->store_line("nowhere");
	EXPECT_EQ(f->get_error(), ERR_UNCONFIGURED);
	EXPECT_TRUE(error_has("Condition ' !f ' is true."));
	EXPECT_EQ(f->open(path("missing"), _File::READ), ERR_FILE_NOT_FOUND);
	EXPECT_FALSE(f->file_exists(path("missing")));
	EXPECT_TRUE(f->file_exists(put("here", "x")));
	EXPECT_GT(f->get_modified_time(path("here")), 0u);

	// Scripts reach the object through the class registry, defaults included.
	Object *obj = ClassDB::instance("_File");
	ASSERT_NE(obj, nullptr);
	// The raw pointer goes into a Ref like the memnew objects elsewhere; obj is still used below
	// while scripted holds it.
	Ref<_File> scripted = Object::cast_to<_File>(obj);
	// Scripts may pass these as plain numbers, so the values themselves are checked and not just
	// the names.
	EXPECT_EQ(ClassDB::get_integer_constant("_File", "WRITE_READ"), 7);
	EXPECT_EQ(ClassDB::get_integer_constant("_File", "COMPRESSION_GZIP"), 3);
	Array open_args;
	open_args.push_back(path("called"));
	open_args.push_back(_File::WRITE_READ);
	EXPECT_EQ(int(scripted->callv("open", open_args)), OK);
	Array store_args;
	// The second argument of store_var is left out, so the registered default decides and the
	// object is stored as an id. That is why get_var without arguments accepts it below.
	store_args.push_back(Variant(obj));
	scripted->callv("store_var", store_args);
	// Starts as false, so a true afterwards proves that the property was found and set.
	bool valid = false;
	scripted->set("endian_swap", true, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(scripted->get_endian_swap());
	// The value was stored before swapping was turned on. Reading it swapped would reverse its
	// length, so the setting goes back first.
	scripted->set("endian_swap", false);
	Array seek_args;
	seek_args.push_back(0);
	scripted->callv("seek", seek_args);
	t.capture->err.clear();
	EXPECT_EQ(scripted->callv("get_var", Array()).get_type(), Variant::OBJECT); // an id, allowed
	scripted->callv("close", Array());
	EXPECT_TRUE(t.capture->err.empty()) << t.capture->err;
}

TEST_F(Files, CompressedOpens) {
	std::string content;
	for (int i = 0; i < 10000; i++) {
		// The letters repeat every 91 characters, which gives the compressors something to work
		// with. For i = 12 it is 5 * 12 = 60, modulo 26 that is 8, so "i".
		content += char('a' + (i % 7) * (i % 13) % 26);
	}
	for (int mode = _File::COMPRESSION_FASTLZ; mode <= _File::COMPRESSION_GZIP; mode++) {
		SCOPED_TRACE(mode);
		Ref<_File> f = memnew(_File);
		ASSERT_EQ(f->open_compressed(path("packed"), _File::WRITE, _File::CompressionMode(mode)), OK);
		f->store_buffer(bytes_of(content));
		// A typed value follows the buffer, which is why the length read back is the content plus
		// 4.
		f->store_32(0x01020304);
		f->close();
		std::string stored = raw("packed");
		ASSERT_GT(stored.size(), 24u);
		EXPECT_EQ(stored.substr(0, 4), "OCPF");
		EXPECT_EQ(stored.substr(stored.size() - 4), "OCPF");
		// Behind the mark come the mode and then 0x1000, both as four little-endian bytes. The
		// list form keeps the zeros that a literal would lose.
		EXPECT_EQ(stored.substr(4, 8), std::string({ char(mode), 0, 0, 0, 0, 0x10, 0, 0 }));
		// The mode passed here is always FastLZ, whatever the file was written with: on reading,
		// the mode stored in the file counts.
		ASSERT_EQ(f->open_compressed(path("packed"), _File::READ, _File::COMPRESSION_FASTLZ), OK);
		EXPECT_EQ(f->get_len(), content.size() + 4);
		// Compared inside EXPECT_TRUE so that a mismatch does not print ten thousand characters
		// twice.
		EXPECT_TRUE(text_of(f->get_buffer(int64_t(content.size()))) == content);
		EXPECT_EQ(f->get_32(), 0x01020304u);
		f->get_8();
		EXPECT_TRUE(f->eof_reached());
	}

	Ref<_File> f = memnew(_File);
	t.capture->err.clear();
	// 4 lies just past COMPRESSION_GZIP. The check has to come before the file is made, as the
	// next line shows.
	EXPECT_EQ(f->open_compressed(path("other"), _File::WRITE, _File::CompressionMode(4)), ERR_INVALID_PARAMETER);
	EXPECT_FALSE(fs::exists(dir.path / "other"));
	EXPECT_EQ(f->open_compressed(path("packed"), _File::READ_WRITE), ERR_UNAVAILABLE);
	EXPECT_TRUE(error_has("Condition ' p_mode_flags == READ_WRITE ' is true. returned: ERR_UNAVAILABLE"));
	EXPECT_EQ(f->open_compressed(put("plain", "RSCCxxxxxxxxxxxx"), _File::READ), ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(f->open_compressed(path("missing"), _File::READ), ERR_FILE_NOT_FOUND);
	// After this row of failed opens the object must not hold on to any file.
	EXPECT_FALSE(f->is_open());
}

TEST_F(Files, EncryptedOpens) {
	const std::string secret = "the plain content";
	const std::string password = "correct horse";
	Vector<uint8_t> key;
	// Gives 32 different bytes, from 1 to 218, so none of them wraps around.
	for (int i = 0; i < 32; i++) {
		key.push_back(uint8_t(i * 7 + 1));
	}
	struct Case {
		const char *name; // how the file is opened
		std::function<Error(_File &, _File::ModeFlags)> open; // opens "sealed" with the right secret
		std::function<Error(_File &)> open_wrong; // opens it with a wrong one
	};
	// The wrong secrets are as close as possible: one bit of the key flipped, and the last letter
	// of the password changed.
	const std::vector<Case> cases = {
		{ "key", [&](_File &f, _File::ModeFlags m) { return f.open_encrypted(path("sealed"), m, key); },
		    [&](_File &f) { Vector<uint8_t> other = key; other.ptrw()[0] ^= 1; return f.open_encrypted(path("sealed"), _File::READ, other); } },
		{ "password", [&](_File &f, _File::ModeFlags m) { return f.open_encrypted_with_pass(path("sealed"), m, String::utf8(password.c_str())); },
		    [&](_File &f) { return f.open_encrypted_with_pass(path("sealed"), _File::READ, "correct horsf"); } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<_File> f = memnew(_File);
		ASSERT_EQ(c.open(*f.ptr(), _File::WRITE), OK);
		f->store_string(String::utf8(secret.c_str()));
		f->close();
		std::string stored = raw("sealed");
		EXPECT_EQ(stored.substr(0, 4), "OXEC");
		// Seventeen bytes of text take 64 on disk, so the file's size does not equal the length of
		// the content.
		EXPECT_EQ(stored.size(), 32u + 32u);
		EXPECT_EQ(stored.find("plain"), std::string::npos);

		ASSERT_EQ(c.open(*f.ptr(), _File::READ), OK);
		EXPECT_EQ(str(f->get_as_text()), secret);
		f->close();

		t.capture->err.clear();
		// A wrong secret still decrypts to some bytes. The stored checksum shows that they are not
		// the content, so the open fails instead of returning garbage.
		EXPECT_EQ(c.open_wrong(*f.ptr()), ERR_FILE_CORRUPT);
		EXPECT_FALSE(f->is_open());
		EXPECT_TRUE(error_has("Condition ' String::md5(md5.digest) != String::md5(md5d) ' is true. returned: ERR_FILE_CORRUPT")) << t.capture->err;
		EXPECT_FALSE(error_has("horse"));
		// A failed open for reading must leave the file byte for byte as it was.
		EXPECT_EQ(raw("sealed"), stored);
	}

	// A key of the wrong length is refused before the file is touched.
	std::string before = raw("sealed");
	Ref<_File> f = memnew(_File);
	Vector<uint8_t> short_key = key;
	short_key.resize(31);
	t.capture->err.clear();
	// Opening for writing empties an existing file, so the key length must be checked first or a
	// wrong key would cost the old content.
	EXPECT_EQ(f->open_encrypted(path("sealed"), _File::WRITE, short_key), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(error_has("Condition ' p_key.size() != 32 ' is true. returned: ERR_INVALID_PARAMETER"));
	EXPECT_EQ(raw("sealed"), before);
	// The key has the right length here; the file is refused because it does not begin with
	// "OXEC".
	EXPECT_EQ(f->open_encrypted(put("plain", std::string(40, 'x')), _File::READ, key), ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(f->open_encrypted_with_pass(path("missing"), _File::READ, "pw"), ERR_FILE_NOT_FOUND);
}

} // namespace
