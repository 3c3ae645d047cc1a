#pragma once

// Native directories through POSIX calls.

#include "core/os/dir_access.h"

#include <dirent.h>

class DirAccessUnix : public DirAccess {
	DIR *dir_stream = nullptr; // open listing, or null
	String current_dir; // absolute native path
	bool _cisdir = false; // the last listed entry is a directory
	bool _cishidden = false; // the last listed entry starts with "."

public:
	Error list_dir_begin() override;
	String get_next() override;
	bool current_is_dir() const override { return _cisdir; }
	bool current_is_hidden() const override { return _cishidden; }
	void list_dir_end() override;

	Error change_dir(const String &p_dir) override;
	String get_current_dir() override { return current_dir; }
	Error make_dir(const String &p_dir) override;

	bool file_exists(const String &p_file) override;
	bool dir_exists(const String &p_dir) override;
	Error rename(const String &p_from, const String &p_to) override;
	Error remove(const String &p_name) override;

	DirAccessUnix();
	~DirAccessUnix() override;
};
