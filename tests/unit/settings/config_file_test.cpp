// Configuration files: sections and keys in order, every value type
// through a save and a load, and the error paths.

#include "settings_test_util.h"

#include "core/io/config_file.h"
#include "core/variant_parser.h"

namespace {

// Exercises ConfigFile by filling one in memory, saving it to the fixture's project directory and
// loading it into a second one. Sample values are parsed from their text form, and results are
// compared as text again, which gives one comparison for all value types. Further tests pin the
// exact layout of a saved file, the effects of replacing and erasing keys, and the results of
// loading a missing or malformed file.
Variant parsed(const char *p_text) {
	VariantParser::StreamString stream;
	stream.s = String::utf8(p_text);
	Variant value;
	String err;
	int line = 1;
	EXPECT_EQ(VariantParser::parse(&stream, value, err, line), OK) << p_text << ": " << str(err);
	return value;
}

std::string text_of(const Variant &p_value) {
	String text;
	VariantWriter::write_to_string(p_value, text);
	return str(text);
}

// Standard vectors let one EXPECT_EQ compare and print a whole list, order included.
std::vector<std::string> strings(const Vector<String> &p_list) {
	std::vector<std::string> out;
	for (const String &s : p_list) {
		out.push_back(str(s));
	}
	return out;
}

TEST_F(SettingsTest, ConfigFileRoundTripOfEveryType) {
	const char *const texts[] = {
		"true",
		"-9223372036854775807",
		"0.1",
		"1e-06",
		"\"tab\\there \\\"quoted\\\" back\\\\slash\nnew line\"",
		"Vector2( 1.5, -2 )",
		"Rect2( 1, 2, 3, 4 )",
		"Vector3( 1, 2, 3 )",
		"Transform2D( 1, 2, 3, 4, 5, 6 )",
		"Plane( 1, 0, 0, 2 )",
		"Quat( 0, 0, 0, 1 )",
		"AABB( 1, 2, 3, 4, 5, 6 )",
		"Basis( 1, 2, 3, 4, 5, 6, 7, 8, 9 )",
		"Transform( 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 )",
		"Color( 1, 0.5, 0, 1 )",
		"NodePath(\"a/b:c\")",
		"{ \"k\": 1, 2: [ 3 ], \"nested\": { \"x\": Vector2( 0.1, 0.2 ) } }",
		"[ 1, \"a\", null, [  ] ]",
		"PoolByteArray( 1, 255 )",
		"PoolIntArray( -1, 2 )",
		"PoolRealArray( 0.1, 2.5 )",
		"PoolStringArray( \"a\", \"b\\\"c\" )",
		"PoolVector2Array( 1, 2 )",
		"PoolVector3Array( 1, 2, 3 )",
		"PoolColorArray( 1, 0, 0, 1 )",
	};
	ConfigFile config;
	std::vector<Variant> values;
	for (const char *text : texts) {
		values.push_back(parsed(text));
	}
	// Seven digits are one more than the writer puts out for a real, and the next value has no
	// short decimal form.
	values.push_back(1234567.0);
	values.push_back(double(1.0f / 3.0f));
	for (size_t i = 0; i < values.size(); i++) {
		// The index makes each key unique: "k0" is true, "k1" the large negative integer and "k2"
		// the real 0.1.
		config.set_value("types", "k" + itos(int64_t(i)), values[i]);
	}
	// These keys would be misread if written bare: a space, a semicolon or equals sign, no
	// characters at all, an opening bracket like that of a section line, and letters outside
	// ASCII.
	config.set_value("keys", "a key", 1);
	config.set_value("keys", "semi;colon=x", 2);
	config.set_value("keys", "", 3);
	config.set_value("keys", "[bracket", 4);
	config.set_value("keys", "ключ", 5);
	config.set_value("empty name", "k", 6);

	String path = String::utf8((project.path / "round.cfg").c_str());
	ASSERT_EQ(config.save(path), OK);
	ConfigFile loaded;
	ASSERT_EQ(loaded.load(path), OK);
	EXPECT_EQ(take_errors(), "");
	// Section and key lists are compared before the values, so an extra, missing or reordered
	// entry in the loaded file fails as well.
	EXPECT_EQ(strings(loaded.get_sections()), strings(config.get_sections()));
	for (const String &section : config.get_sections()) {
		EXPECT_EQ(strings(loaded.get_section_keys(section)), strings(config.get_section_keys(section)));
		for (const String &key : config.get_section_keys(section)) {
			// Text is compared because a real may lose digits on the way: 1234567.0 is written as
			// 1.23457e+06, so the loaded number differs while its text is the same.
			EXPECT_EQ(text_of(loaded.get_value(section, key)), text_of(config.get_value(section, key))) << str(key);
		}
	}
	// An integer this large must not come back as a real, which could not hold all its digits.
	EXPECT_EQ(loaded.get_value("types", "k1").get_type(), Variant::INT);
	EXPECT_EQ(loaded.get_value("types", "k2").get_type(), Variant::REAL);
}

TEST_F(SettingsTest, ConfigFileText) {
	ConfigFile config;
	config.set_value("s", "b", 2);
	config.set_value("s", "a key", 0.5);
	config.set_value("t", "x", "y");
	String path = String::utf8((project.path / "text.cfg").c_str());
	ASSERT_EQ(config.save(path), OK);
	// Keys keep the order in which they were set, "b" before "a key", and only the key with a
	// space is quoted.
	EXPECT_EQ(read_file(project.path / "text.cfg"), "[s]\n\nb=2\n\"a key\"=0.5\n\n[t]\n\nx=\"y\"\n");
}

TEST_F(SettingsTest, ConfigFileEditing) {
	ConfigFile config;
	config.set_value("s", "a", 1);
	config.set_value("s", "b", 2);
	config.set_value("t", "c", 3);
	// Replacing a value keeps the key's place, so the list below is still "a", "b".
	config.set_value("s", "a", 10);
	EXPECT_EQ(strings(config.get_section_keys("s")), (std::vector<std::string>{ "a", "b" }));
	EXPECT_EQ(int64_t(config.get_value("s", "a")), 10);
	EXPECT_TRUE(config.has_section_key("s", "b"));
	EXPECT_FALSE(config.has_section_key("s", "c"));

	config.erase_section_key("s", "b");
	EXPECT_FALSE(config.has_section_key("s", "b"));
	// Storing null erases the key. As "b" is already gone, this empties the section, and the
	// section disappears with it.
	config.set_value("s", "a", Variant());
	EXPECT_FALSE(config.has_section("s"));
	config.erase_section("t");
	EXPECT_TRUE(config.get_sections().empty());

	take_errors();
	// A default passed by the caller is returned silently; the call without one returns null and
	// logs an error.
	EXPECT_EQ(int64_t(config.get_value("s", "a", 7)), 7);
	EXPECT_EQ(take_errors(), "");
	EXPECT_EQ(config.get_value("s", "a").get_type(), Variant::NIL);
	EXPECT_NE(take_errors().find("Method/Function Failed, returning: p_default"), std::string::npos);
}

TEST_F(SettingsTest, ConfigFileLoadErrors) {
	ConfigFile config;
	EXPECT_EQ(config.load(String::utf8((project.path / "missing.cfg").c_str())), ERR_CANT_OPEN);

	// The array lacks a comma on the third line, which is the line the message has to name.
	write_file(project.path / "bad.cfg", "[s]\nok=1\nbad=[ 1 2 ]\n");
	String path = String::utf8((project.path / "bad.cfg").c_str());
	EXPECT_EQ(config.load(path), ERR_PARSE_ERROR);
	EXPECT_NE(take_errors().find("ConfgFile::load - " + str(path) + ":3 error: Expected ','"), std::string::npos);
	// What was read before the error stays.
	EXPECT_EQ(int64_t(config.get_value("s", "ok")), 1);
}

} // namespace
