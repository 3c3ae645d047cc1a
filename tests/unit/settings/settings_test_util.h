#pragma once

// A headless OS with its core set up, a fresh settings registry, a
// temporary project directory and a logger that keeps the error text.

#include "core/project_settings.h"
#include "tests/unit/os/os_test_util.h"

#include <gtest/gtest.h>

#include <unistd.h>

class SettingsTest : public testing::Test {
protected:
	TempDir project; // a directory for project files
	TempDir data_home; // XDG_DATA_HOME
	ScopedEnv env{ "XDG_DATA_HOME", data_home.str().c_str() };
	OS_Server os; // the singleton while this lives
	CaptureLogger *capture = new CaptureLogger; // owned by the OS
	std::unique_ptr<ProjectSettings> settings; // the registry under test

	void SetUp() override {
		os.initialize_core();
		os.add_logger(capture);
		settings = std::make_unique<ProjectSettings>();
	}
	void TearDown() override {
		settings.reset();
		os.finalize_core();
	}

	// The project directory as the registry sees it (symbolic links resolved).
	std::string project_dir() const { return std::filesystem::canonical(project.path).string(); }
	String project_string() const { return String::utf8(project_dir().c_str()); }

	// A fresh registry in place of the current one.
	void reset_settings() {
		settings.reset();
		settings = std::make_unique<ProjectSettings>();
	}

	// Error text logged since the last call.
	std::string take_errors() {
		std::string text = capture->err;
		capture->err.clear();
		return text;
	}
};

// Changes the working directory for one scope.
class ScopedCwd {
	std::filesystem::path old; // the directory before

public:
	explicit ScopedCwd(const std::filesystem::path &p_dir) : old(std::filesystem::current_path()) { std::filesystem::current_path(p_dir); }
	~ScopedCwd() { std::filesystem::current_path(old); }
};
