#pragma once

// Helpers shared by the String tests.

#include "core/ustring.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// The text as UTF-8, for comparisons and failure messages.
inline std::string u8(const String &p_str) {
	return p_str.utf8().get_data();
}

// Lets GoogleTest and failure messages print String values.
inline std::ostream &operator<<(std::ostream &p_os, const String &p_str) {
	return p_os << '"' << u8(p_str) << '"';
}

// Everything written to stdout and stderr while p_run runs.
template <class F>
std::string captured_output(F p_run) {
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	p_run();
	std::string out = testing::internal::GetCapturedStdout();
	return out + testing::internal::GetCapturedStderr();
}

// How many times p_what occurs in p_text.
inline int occurrences(const std::string &p_text, const std::string &p_what) {
	int n = 0;
	for (size_t at = p_text.find(p_what); at != std::string::npos; at = p_text.find(p_what, at + 1)) {
		n++;
	}
	return n;
}
