#pragma once

// The pack tool's work: choosing the files of a project folder, writing
// them into a standalone pack, appending a pack to a copy of an
// executable, and listing a pack. Each step returns an Error and, on
// failure, a message for the user.

#include "core/error_list.h"

#include <string>
#include <vector>

namespace mkpack {

// Alignments above this are refused: they would only pad the pack.
constexpr int MAX_ALIGNMENT = 1 << 20;

// One file of the project and its place in the pack.
struct ProjectFile {
	std::string source; // native path of the file to copy
	std::string packed; // its "res://" path inside the pack
};

// Every file that goes into the pack of p_project, sorted by packed path.
// r_notes receives one line for each entry that was skipped and why.
Error collect_project_files(const std::string &p_project, std::vector<ProjectFile> &r_files, std::vector<std::string> &r_notes, std::string &r_message);

// Refuses an output that lies inside the project folder (it would be
// packed into itself on the next run) or, with p_exe, that is the
// executable being copied.
Error check_output(const std::string &p_project, const std::string &p_out, const std::string &p_exe, std::string &r_message);

// Writes p_files into a standalone pack at p_out.
Error write_pack(const std::vector<ProjectFile> &p_files, const std::string &p_out, int p_alignment, std::string &r_message);

// Copies p_exe to p_out, appends a pack of p_files and makes p_out
// executable.
Error embed_pack(const std::string &p_exe, const std::vector<ProjectFile> &p_files, const std::string &p_out, int p_alignment, std::string &r_message);

// One "res://path size" line per file of the pack at p_pack, sorted by
// path.
Error list_pack(const std::string &p_pack, std::vector<std::string> &r_lines, std::string &r_message);

} // namespace mkpack
