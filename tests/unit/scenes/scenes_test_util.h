#pragma once

// What the packed scene tests share: a node class with resource properties,
// and a fixture that writes files into the project (res://) of the run and
// keeps the error text logged.

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "scene/resources/packed_scene.h"
#include "tests/unit/os/os_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

inline std::string u8(const String &p_str) {
	return p_str.utf8().get_data();
}

// A node holding two resources, to see local-to-scene copies and paths
// through resources.
class Holder : public Node {
	OXCLASS(Holder, Node);

	Ref<Resource> res; // "res"
	Ref<Resource> other; // "other"

protected:
	static void _bind_methods();

public:
	void set_res(const Ref<Resource> &p_res) { res = p_res; }
	Ref<Resource> get_res() const { return res; }
	void set_other(const Ref<Resource> &p_res) { other = p_res; }
	Ref<Resource> get_other() const { return other; }
};

// The run's platform and project, made once by the environment.
struct ScenesRun {
	static std::filesystem::path project; // the directory behind res://
	static CaptureLogger *capture; // the OS's logger that keeps the text
};

class ScenesTest : public testing::Test {
protected:
	void SetUp() override { take_errors(); }
	void TearDown() override { MessageQueue::get_singleton()->flush(); }

	// Writes p_text to res://p_rel.
	static void write(const std::string &p_rel, const std::string &p_text) {
		std::filesystem::path path = ScenesRun::project / p_rel;
		std::filesystem::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << p_text;
	}
	static std::string read(const std::string &p_rel) {
		std::ifstream in(ScenesRun::project / p_rel, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	// Error text logged since the last call.
	static std::string take_errors() {
		std::string text = ScenesRun::capture->err;
		ScenesRun::capture->err.clear();
		return text;
	}
	// Normal output logged since the last call.
	static std::string take_output() {
		std::string text = ScenesRun::capture->out;
		ScenesRun::capture->out.clear();
		return text;
	}
	static Ref<PackedScene> load_scene(const String &p_path, Error *r_error = nullptr) {
		return ResourceLoader::load(p_path, "PackedScene", true, r_error);
	}
};
