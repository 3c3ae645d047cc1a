// Log rotation: backups, their names, and the paths a log may use.

#include "os_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names_in(const fs::path &p_dir) {
	std::vector<std::string> names;
	for (const auto &entry : fs::directory_iterator(p_dir)) {
		names.push_back(entry.path().filename().string());
	}
	std::sort(names.begin(), names.end());
	return names;
}

// The length is 4 for "log-", 19 for the timestamp and 4 for ".txt", which makes 27, and the
// extension starts at 23. The size test must come first, since substr throws when the position
// lies past the end.
bool is_new_backup(const std::string &p_name) {
	// log-YYYY-MM-DD-hh-mm-ss.txt written now: its year is not 2001.
	return p_name.size() == 27 && p_name.rfind("log-", 0) == 0 && p_name.rfind("log-2001", 0) != 0 && p_name.substr(23) == ".txt";
}

TEST(RotatedFileLogger, CreatesDirectoryAndLog) {
	TestOS t;
	{
		// Neither logs nor deep exists yet, so opening has to create both. The block ends the
		// logger before the file is read back.
		RotatedFileLogger logger("user://logs/deep/log.txt", 10);
		ASSERT_TRUE(logger.is_open());
		logger.logf("hello %s\n", "log");
	}
	EXPECT_EQ(read_file(t.user_dir() / "logs/deep/log.txt"), "hello log\n");
}

TEST(RotatedFileLogger, MaximumOneTruncatesWithoutBackups) {
	TestOS t;
	fs::path logs = t.user_dir() / "logs";
	fs::create_directories(logs);
	write_file(logs / "log.txt", "old run\n");
	write_file(logs / "log-2001-01-01-00-00-00.txt", "older");
	{
		// The maximum counts the current log too, so 1 leaves no room for a new backup. The old
		// dated file still survives, as the listing below shows.
		RotatedFileLogger logger("user://logs/log.txt", 1);
		logger.logf("new run\n");
	}
	EXPECT_EQ(read_file(logs / "log.txt"), "new run\n");
	EXPECT_EQ(names_in(logs), (std::vector<std::string>{ "log-2001-01-01-00-00-00.txt", "log.txt" }));
}

TEST(RotatedFileLogger, KeepsNewestBackupsAndForeignFiles) {
	TestOS t;
	fs::path logs = t.user_dir() / "logs";
	fs::create_directories(logs / "log-2001-01-09-00-00-00.txt"); // a directory: never a backup
	write_file(logs / "log.txt", "previous run\n");
	for (int day = 1; day <= 5; day++) {
		write_file(logs / ("log-2001-01-0" + std::to_string(day) + "-00-00-00.txt"), "backup");
	}
	// Near misses of the backup pattern: an underscore, no timestamp, an extra suffix, a letter in
	// the seconds, another extension and another prefix.
	const char *foreign[] = { "log_keep.txt", "log-notes.txt", "log-2001-01-01-00-00-00.txt.bak", "log-2001-01-01-00-00-0x.txt", "log-2001-01-01-00-00-00.log", "login-2001-01-01-00-00-00.txt" };
	for (const char *name : foreign) {
		write_file(logs / name, "keep me");
	}

	// Five dated files plus the copy of the previous run make six candidates. A maximum of 3
	// leaves two beside the new log, so days 1 to 4 go.
	RotatedFileLogger logger("user://logs/log.txt", 3);
	ASSERT_TRUE(logger.is_open());

	std::vector<std::string> names = names_in(logs);
	std::vector<std::string> backups;
	for (const std::string &name : names) {
		// The name test looks at text alone, so the directory with a backup's name has to be
		// excluded separately.
		if (RotatedFileLogger::is_backup_name(String(name.c_str()), "log.txt") && !fs::is_directory(logs / name)) {
			backups.push_back(name);
		}
	}
	// Two backups remain beside the new log: the newest old one and the copy of the previous run.
	ASSERT_EQ(backups.size(), 2u) << ::testing::PrintToString(names);
	EXPECT_EQ(backups[0], "log-2001-01-05-00-00-00.txt");
	EXPECT_TRUE(is_new_backup(backups[1])) << backups[1];
	EXPECT_EQ(read_file(logs / backups[1]), "previous run\n");
	for (const char *name : foreign) {
		EXPECT_TRUE(fs::exists(logs / name)) << name;
	}
	EXPECT_TRUE(fs::is_directory(logs / "log-2001-01-09-00-00-00.txt"));
	EXPECT_EQ(read_file(logs / "log.txt"), "");
}

TEST(RotatedFileLogger, BackupNamesWithoutExtension) {
	EXPECT_TRUE(RotatedFileLogger::is_backup_name("server-2024-02-29-23-59-59", "server"));
	EXPECT_FALSE(RotatedFileLogger::is_backup_name("server-2024-02-29-23-59-59.txt", "server"));
	EXPECT_FALSE(RotatedFileLogger::is_backup_name("server", "server"));
	EXPECT_TRUE(RotatedFileLogger::is_backup_name("log-2024-02-29-23-59-59.txt", "log.txt"));
	EXPECT_FALSE(RotatedFileLogger::is_backup_name("log-2024-02-29-23-59-5.txt", "log.txt"));
	EXPECT_FALSE(RotatedFileLogger::is_backup_name("log-2024_02-29-23-59-59.txt", "log.txt"));
}

TEST(RotatedFileLogger, RefusesPathsOutsideTheUserDirectory) {
	TestOS t;
	TempDir outside;
	fs::path victim = outside.path / "victim.txt";
	write_file(victim, "precious");
	const std::string refused[] = {
		victim.string(),
		"res://log.txt",
		"log.txt",
		"user://../victim.txt",
		"user://logs/../../victim.txt",
		"user://logs\\..\\..\\victim.txt",
		"user://",
		"user://logs/..",
	};
	for (const std::string &path : refused) {
		// Without clearing, the message from an earlier path would satisfy the check for this one.
		t.capture->err.clear();
		RotatedFileLogger logger(String(path.c_str()), 3);
		EXPECT_FALSE(logger.is_open()) << path;
		EXPECT_NE(t.capture->err.find("Log files must lie inside the user data directory"), std::string::npos) << path;
		logger.logf("nothing\n");
	}
	EXPECT_EQ(read_file(victim), "precious");
	EXPECT_EQ(names_in(outside.path), (std::vector<std::string>{ "victim.txt" }));

	// A ".." that stays inside is accepted and resolved: logs/.. cancels out and "." is dropped,
	// leaving other/log.txt.
	RotatedFileLogger inside("user://logs/../other/./log.txt", 3);
	EXPECT_TRUE(inside.is_open());
	EXPECT_EQ(str(inside.get_base_path()), "user://other/log.txt");
}

} // namespace
