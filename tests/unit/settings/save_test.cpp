// Saving settings in text and binary form, and reading them back.

#include "settings_test_util.h"

#include "core/io/marshalls.h"
#include "core/variant_parser.h"

namespace {

// Saves settings with save_custom as text or binary, chosen by the file's extension, and reads
// them back through setup into a fresh registry, so the values checked come from the file. Text
// files are compared whole, starting with this header. For the binary form, small helpers assemble
// files by hand: a magic word and a count, then each key and value with its length in front. That
// way damaged files can be given to the loader as easily as good ones.
const char *const HEADER =
		"; Engine configuration file.\n"
		"; It's best edited using the editor UI and not directly,\n"
		"; since the parameters that go here are not all obvious.\n"
		";\n"
		"; Format:\n"
		";   [section] ; section goes between []\n"
		";   param=value ; assign values to parameters\n"
		"\n"
		"config_version=4\n";

String text_of(const Variant &p_value) {
	String text;
	VariantWriter::write_to_string(p_value, text);
	return text;
}

TEST_F(SettingsTest, DefaultSettingsSaveOnlyTheHeader) {
	// Settings that still have their default values are left out, so nothing follows the header
	// but one line break.
	ASSERT_EQ(settings->save_custom(String::utf8((project.path / "project.oxbow").c_str())), OK);
	EXPECT_EQ(read_file(project.path / "project.oxbow"), std::string(HEADER) + "\n");
}

TEST_F(SettingsTest, TextSaveGroupsQuotesAndReadsBack) {
	settings->set_setting("application/config/name", "A \"quoted\" \\ name");
	settings->set_setting("zeta/real", 0.1);
	settings->set_setting("zeta/big", 1234567.0);
	settings->set_setting("zeta/list", Array());
	settings->set_setting("alpha/a key", 1);
	settings->set_setting("alpha/semi;colon=x", 2);
	settings->set_setting("top", true);
	settings->set_setting("odd section/k", 3);
	settings->set_setting("bracket]cat/k", 4);
	settings->set_setting("empty/", 5);
	settings->set_setting("/rooted", 6);
	// Declared but never changed from its default, so it must be missing from the file and from
	// the registry that reads it.
	_GLOBAL_DEF("zeta/declared", 7);
	String path = String::utf8((project.path / "project.oxbow").c_str());
	// Features are trimmed and lose their quotes before they are joined: " one " and t"wo become
	// "one,two".
	ASSERT_EQ(settings->save_custom(path, ProjectSettings::CustomMap(), { " one ", "t\"wo" }), OK);

	// Categories in text order, keys in order of creation; a category that
	// cannot be a section line, or an empty name, stays whole at the top.
	std::string expected = std::string(HEADER) +
			"custom_features=\"one,two\"\n"
			"\n"
			"top=true\n"
			"bracket]cat/k=4\n"
			"empty/=5\n"
			"/rooted=6\n"
			"\n"
			"[alpha]\n"
			"\n"
			"\"a key\"=1\n"
			"\"semi;colon=x\"=2\n"
			"\n"
			"[application]\n"
			"\n"
			"config/name=\"A \\\"quoted\\\" \\\\ name\"\n"
			"\n"
			"[odd section]\n"
			"\n"
			"k=3\n"
			"\n"
			"[zeta]\n"
			"\n"
			"real=0.1\n"
			"big=1.23457e+06\n"
			"list=[  ]\n";
	EXPECT_EQ(read_file(project.path / "project.oxbow"), expected);

	reset_settings();
	ASSERT_EQ(settings->setup(project_string(), ""), OK);
	EXPECT_EQ(take_errors(), "");
	const char *const keys[] = { "application/config/name", "zeta/real", "zeta/big", "alpha/a key", "alpha/semi;colon=x", "top", "odd section/k", "bracket]cat/k", "empty/", "/rooted", "custom_features" };
	String reread;
	for (const char *key : keys) {
		// Existence is asserted first, because reading a missing key would only give null.
		ASSERT_TRUE(settings->has_setting(key)) << key;
	}
	EXPECT_EQ(str(settings->get_setting("application/config/name")), "A \"quoted\" \\ name");
	// The text form kept six digits, so 1234567 comes back as 1234570.
	EXPECT_EQ(str(text_of(settings->get_setting("zeta/big"))), "1.23457e+06");
	EXPECT_EQ(int64_t(settings->get_setting("bracket]cat/k")), 4);
	EXPECT_EQ(str(settings->get_setting("custom_features")), "one,two");
	// The text form's "custom_features" is an ordinary setting.
	EXPECT_FALSE(settings->has_custom_feature("one"));
	EXPECT_FALSE(settings->has_setting("zeta/declared"));
}

TEST_F(SettingsTest, ExtraValuesAndMergeFlag) {
	settings->set_setting("a/kept", 1);
	settings->set_setting("a/replaced", 1);
	// Values passed in the map win over the registry's own: "a/replaced" is saved as 2 although it
	// is set to 1.
	ProjectSettings::CustomMap extra{ { "a/replaced", 2 }, { "b/new", "x" } };
	String path = String::utf8((project.path / "project.oxbow").c_str());
	ASSERT_EQ(settings->save_custom(path, extra), OK);
	EXPECT_EQ(read_file(project.path / "project.oxbow"), std::string(HEADER) + "\n[a]\n\nkept=1\nreplaced=2\n\n[b]\n\nnew=\"x\"\n");
	// With the merge flag false only the passed values are saved, so "a/kept" drops out of the
	// file.
	ASSERT_EQ(settings->save_custom(path, extra, Vector<String>(), false), OK);
	EXPECT_EQ(read_file(project.path / "project.oxbow"), std::string(HEADER) + "\n[a]\n\nreplaced=2\n\n[b]\n\nnew=\"x\"\n");
}

TEST_F(SettingsTest, SaveRefusesBadPaths) {
	EXPECT_EQ(settings->save_custom(""), ERR_INVALID_PARAMETER);
	EXPECT_NE(take_errors().find("Condition ' p_path == \"\" ' is true. returned: ERR_INVALID_PARAMETER"), std::string::npos);
	EXPECT_EQ(settings->save_custom(String::utf8((project.path / "x.cfg").c_str())), ERR_FILE_UNRECOGNIZED);
	EXPECT_NE(take_errors().find("Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED"), std::string::npos);
	// The extension is fine but the directory does not exist. Any error will do here, so the check
	// is just that the result is not OK.
	EXPECT_NE(settings->save_custom(String::utf8((project.path / "missing" / "project.oxbow").c_str())), OK);
	EXPECT_NE(take_errors().find("Condition ' err ' is true. returned: err"), std::string::npos);
}

TEST_F(SettingsTest, BinaryRoundTrip) {
	settings->set_setting("application/config/name", "Binary");
	settings->set_setting("physics/common/physics_fps.mine", 30);
	settings->set_setting("k/vec", Vector2(1.5, -2));
	settings->set_setting("k/ключ", 0.1);
	String path = String::utf8((project.path / "project.binary").c_str());
	ASSERT_EQ(settings->save_custom(path, ProjectSettings::CustomMap(), { "mine" }), OK);

	reset_settings();
	ASSERT_EQ(settings->setup(project_string(), ""), OK);
	EXPECT_EQ(take_errors(), "");
	EXPECT_TRUE(settings->has_custom_feature("mine"));
	// The binary form stores the features under this key; loading turns them into features and
	// does not keep the key as a setting.
	EXPECT_FALSE(settings->has_setting("_custom_features"));
	EXPECT_EQ(str(settings->get_setting("application/config/name")), "Binary");
	EXPECT_EQ(Vector2(settings->get_setting("k/vec")), Vector2(1.5, -2));
	// An exact match needs a full double: 0.1 stored as a 32-bit float would read back as a
	// different number.
	EXPECT_EQ(double(settings->get_setting("k/ключ")), 0.1);
	// The custom feature comes first, so the tagged key applies.
	EXPECT_EQ(int64_t(settings->get_setting("physics/common/physics_fps.mine")), 30);
}

// Writes the lowest byte first, whatever the machine's own byte order: 258 becomes the bytes 2, 1,
// 0, 0.
std::string u32(uint32_t p_value) {
	std::string s(4, '\0');
	for (int i = 0; i < 4; i++) {
		s[i] = char((p_value >> (8 * i)) & 0xff);
	}
	return s;
}

// Bytes of a binary settings file with the given entries (value bytes raw).
std::string ecfg(const std::vector<std::pair<std::string, std::string>> &p_entries, uint32_t p_count) {
	// The count is written as given and not taken from the entries, so a test can announce more
	// entries than the file holds.
	std::string out = "ECFG" + u32(p_count);
	for (const auto &entry : p_entries) {
		out += u32(uint32_t(entry.first.size())) + entry.first + u32(uint32_t(entry.second.size())) + entry.second;
	}
	return out;
}

std::string encoded(const Variant &p_value) {
	Vector<uint8_t> bytes;
	encode_variant(p_value, bytes);
	// The length is passed along because encoded values may contain zero bytes, where a plain C
	// string would end.
	return std::string(reinterpret_cast<const char *>(bytes.ptr()), size_t(bytes.size()));
}

TEST_F(SettingsTest, BinaryErrors) {
	std::filesystem::path file = project.path / "project.binary";
	// Each call replaces the file, starts a fresh registry and drops older messages before
	// loading, so the error text afterwards belongs to that load alone.
	auto load = [&](const std::string &p_bytes) {
		write_file(file, p_bytes);
		reset_settings();
		take_errors();
		return settings->setup(project_string(), "");
	};

	// Just the last letter of the magic word is wrong.
	EXPECT_EQ(load("ECFX" + std::string(4, '\0')), ERR_FILE_CORRUPT);
	EXPECT_NE(take_errors().find("Method/Function Failed, returning: ERR_FILE_CORRUPT;"), std::string::npos);

	// An entry that does not decode is skipped; the rest load.
	EXPECT_EQ(load(ecfg({ { "a/bad", std::string(4, '\x7f') }, { "a/good", encoded(5) } }, 2)), OK);
	EXPECT_NE(take_errors().find("Condition ' err != OK ' is true. Continuing..:"), std::string::npos);
	EXPECT_FALSE(settings->has_setting("a/bad"));
	EXPECT_EQ(int64_t(settings->get_setting("a/good")), 5);

	// Counts and lengths beyond the file's end, and every cut of a good
	// file, fail cleanly.
	EXPECT_EQ(load(ecfg({}, 0xFFFFFFFFu)), ERR_FILE_CORRUPT);
	// The key claims about two gigabytes while eight bytes remain.
	EXPECT_EQ(load("ECFG" + u32(1) + u32(0x7fffffff) + "abcdefgh"), ERR_FILE_CORRUPT);
	// Here the key is fine and the value's length is out of range; read as a signed number it
	// would be -1.
	EXPECT_EQ(load("ECFG" + u32(1) + u32(1) + "a" + u32(0xffffffff) + "abcdefgh"), ERR_FILE_CORRUPT);
	std::string good = ecfg({ { "a/one", encoded(1) }, { "a/two", encoded("two") } }, 2);
	// Cuts range from an empty file to one that lacks just its last byte, so they fall inside the
	// magic word, the count, the lengths, the keys and the values.
	for (size_t cut = 0; cut < good.size(); cut++) {
		EXPECT_NE(load(good.substr(0, cut)), OK) << cut;
	}
	// The uncut file loads, so the failures above come from the cutting and not from how the file
	// was assembled.
	EXPECT_EQ(load(good), OK);
	EXPECT_EQ(str(settings->get_setting("a/two")), "two");
}

} // namespace
