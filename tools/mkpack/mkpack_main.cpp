// Entry point of oxbow-mkpack: packs a project folder so that a server
// ships as an executable and a pack, or as one executable with the pack
// appended.

#include "tools/mkpack/mkpack.h"

#include "core/class_db.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "platform/headless/os_server.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Printed to stdout for --help and to stderr after a usage error. The limit 1048576 is written out
// here and has to be kept equal to mkpack::MAX_ALIGNMENT, 1 << 20.
const char *const HELP = R"(Usage:
  oxbow-mkpack [--align N] PROJECT_DIR OUT.pck
      Packs the project folder into a standalone pack. Run it with
      oxbow --main-pack OUT.pck, or name it after the executable and put it
      beside it (server.x86_64 finds server.pck or server.x86_64.pck).
  oxbow-mkpack [--align N] --embed EXE PROJECT_DIR OUT
      Copies the executable EXE to OUT, appends the pack to it and makes
      OUT executable: OUT runs the project with no other file.
  oxbow-mkpack --list PACK
      Prints "res://path size" for each file of a pack, standalone or
      appended, sorted by path.
  oxbow-mkpack --help
      Prints this text.

Options:
  --align N   Start every packed file at a multiple of N bytes, 0 to 1048576
              (default 0: files follow one another with no padding).

What is packed:
  Every regular file below PROJECT_DIR, as res://<path below PROJECT_DIR>,
  sorted by path. Names beginning with "." (.git, editor settings) are
  skipped, except the .import folder at the top, which holds the imported
  data that resources are loaded from. A symbolic link is packed as the
  file it leads to when that is a regular file inside PROJECT_DIR; links to
  folders and links leading outside are skipped and reported. The output
  may not lie inside PROJECT_DIR.

Exit code: 0 on success, 1 on any error.
)";

// The command line, once read.
struct Request {
	bool help = false; // --help was given
	int alignment = 0; // --align
	// Needed beside the value because "--align 0" equals the default, yet must still be refused
	// together with --list.
	bool has_alignment = false; // --align was given
	std::string embed_exe; // --embed EXE, empty without it
	std::string list_pack; // --list PACK, empty without it
	std::vector<std::string> operands; // PROJECT_DIR and OUT
};

// The headless OS with the core types, which the pack writer and reader
// need, from construction to destruction.
class EngineCore {
	OS_Server os; // the OS singleton while this lives

public:
	// Each step builds on the one before: the OS first, then the string names, the class registry
	// and the types registered in it. The destructor takes them down from the other end.
	EngineCore() {
		os.initialize_core();
		StringName::setup();
		ClassDB::init();
		register_core_types();
	}
	~EngineCore() {
		unregister_core_types();
		StringName::cleanup();
		os.finalize_core();
	}
};

bool parse_alignment(const std::string &p_text, int &r_alignment) {
	// Allowing digits alone rules out signs and spaces, and seven of them, at most 9999999, always
	// fit an int, so stoi() cannot throw. Leading zeros count towards the seven: "0000064" is 64,
	// but "00000064" is refused.
	if (p_text.empty() || p_text.size() > 7 || p_text.find_first_not_of("0123456789") != std::string::npos) {
		return false;
	}
	r_alignment = std::stoi(p_text);
	return r_alignment <= mkpack::MAX_ALIGNMENT;
}

// Reads the options and operands; r_problem says what is wrong.
bool parse_arguments(int p_argc, char *p_argv[], Request &r_request, std::string &r_problem) {
	for (int i = 1; i < p_argc; i++) {
		std::string arg = p_argv[i];
		bool takes_value = arg == "--align" || arg == "--embed" || arg == "--list";
		// Tested before the branches below, which can then read p_argv[++i] without a check of
		// their own.
		if (takes_value && i + 1 >= p_argc) {
			r_problem = arg + " needs a value";
			return false;
		}
		if (arg == "--help" || arg == "-h") {
			r_request.help = true;
		} else if (arg == "--align") {
			r_request.has_alignment = true;
			// The ++i moves on to the value, so p_argv[i] in the message is the rejected text.
			// Values are taken as they stand, even when they begin with "-", and a repeated option
			// keeps the last one.
			if (!parse_alignment(p_argv[++i], r_request.alignment)) {
				r_problem = "--align takes a whole number from 0 to " + std::to_string(mkpack::MAX_ALIGNMENT) + ", not '" + p_argv[i] + "'";
				return false;
			}
		} else if (arg == "--embed") {
			r_request.embed_exe = p_argv[++i];
		} else if (arg == "--list") {
			r_request.list_pack = p_argv[++i];
		} else if (arg.size() > 1 && arg[0] == '-') {
			r_problem = "unknown option '" + arg + "'";
			return false;
		} else {
			r_request.operands.push_back(arg);
		}
	}
	return true;
}

// Checks how the options go together, after parse_arguments() has read them one by one. Past this
// point a request without --list has exactly two operands, which run_pack() relies on when it
// indexes them.
bool check_request(const Request &p_request, std::string &r_problem) {
	if (!p_request.list_pack.empty()) {
		if (p_request.has_alignment || !p_request.embed_exe.empty() || !p_request.operands.empty()) {
			r_problem = "--list takes no other option or operand";
			return false;
		}
		return true;
	}
	if (p_request.operands.size() != 2) {
		r_problem = "expected PROJECT_DIR and an output";
		return false;
	}
	return true;
}

// Returns the exit code, so that a caller can report and leave in one statement.
int fail(const std::string &p_message) {
	fprintf(stderr, "oxbow-mkpack: %s\n", p_message.c_str());
	return 1;
}

int run_list(const Request &p_request) {
	std::vector<std::string> lines;
	std::string message;
	// The lines are collected in full before any is printed, so a pack that cannot be read leaves
	// nothing on stdout.
	if (mkpack::list_pack(p_request.list_pack, lines, message) != OK) {
		return fail(message);
	}
	for (const std::string &line : lines) {
		printf("%s\n", line.c_str());
	}
	return 0;
}

int run_pack(const Request &p_request) {
	const std::string &project = p_request.operands[0];
	const std::string &out = p_request.operands[1];
	std::string message;
	// Comes before the walk and before anything is written, so a refused output path leaves the
	// disk untouched.
	if (mkpack::check_output(project, out, p_request.embed_exe, message) != OK) {
		return fail(message);
	}
	std::vector<mkpack::ProjectFile> files;
	std::vector<std::string> notes;
	Error err = mkpack::collect_project_files(project, files, notes, message);
	// Printed before err is looked at, so the notes gathered up to a failed walk are shown too.
	// They go to stderr and do not change the exit code.
	for (const std::string &note : notes) {
		fprintf(stderr, "oxbow-mkpack: %s\n", note.c_str());
	}
	if (err != OK) {
		return fail(message);
	}
	if (p_request.embed_exe.empty()) {
		err = mkpack::write_pack(files, out, p_request.alignment, message);
	} else {
		err = mkpack::embed_pack(p_request.embed_exe, files, out, p_request.alignment, message);
	}
	if (err != OK) {
		return fail(message);
	}
	printf("packed %zu files into %s\n", files.size(), out.c_str());
	return 0;
}

} // namespace

int main(int argc, char *argv[]) {
	Request request;
	std::string problem;
	bool parsed = parse_arguments(argc, argv, request, problem);
	// Help is given only when the whole command line could be read; "--help --bogus" is still an
	// error.
	if (parsed && request.help) {
		fputs(HELP, stdout);
		return 0;
	}
	// check_request() is not called after a failed parse, so problem keeps the parser's message.
	if (!parsed || !check_request(request, problem)) {
		fprintf(stderr, "oxbow-mkpack: %s\n\n%s", problem.c_str(), HELP);
		return 1;
	}
	// Started only once the request is known to be usable, so help and usage errors do without the
	// engine. It lives until main() returns, after run_pack() or run_list() has released its
	// engine objects.
	EngineCore core;
	return request.list_pack.empty() ? run_pack(request) : run_list(request);
}
