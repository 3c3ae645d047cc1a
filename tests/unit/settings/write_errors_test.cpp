// Saves whose bytes do not all reach the disk fail.

#include "settings_test_util.h"

#include "core/io/config_file.h"

namespace {

TEST_F(SettingsTest, SavesReportLostWrites) {
	settings->set_setting("application/config/name", "cut short");
	ConfigFile config;
	config.set_value("section", "key", "value");
	for (const char *name : { "project.oxbow", "project.binary", "config.cfg" }) {
		SCOPED_TRACE(name);
		String path = String::utf8((project.path / name).c_str());
		auto save = [&]() { return std::string(name) == "config.cfg" ? config.save(path) : settings->save_custom(path); };
		ASSERT_EQ(save(), OK);
		// The text fits the stream's buffer: only the close finds the limit.
		FileSizeLimit cap(8);
		EXPECT_EQ(save(), ERR_FILE_CANT_WRITE);
	}
	if (std::filesystem::exists("/dev/full")) {
		EXPECT_EQ(config.save("/dev/full"), ERR_FILE_CANT_WRITE);
	}
}

} // namespace
