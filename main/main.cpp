#include "main/main.h"

#include "core/autoload_setting.h"
#include "core/class_db.h"
#include "core/engine.h"
#include "core/error_macros.h"
#include "core/io/file_access_pack.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/io/logger.h"
#include "core/io/zip_archive.h"
#include "core/math/color.h"
#include "core/math/vector2.h"
#include "core/message_queue.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "core/script_language.h"
#include "core/string_name.h"
#include "core/translation.h"
#include "core/version.h"
#include "main/main_timer_sync.h"
#include "modules/oxscript/register_types.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Process-wide start-up state; only process exit resets it.

static Engine *engine = nullptr; // created first in phase one
static ProjectSettings *globals = nullptr; // the project settings
static PackedData *packed_data = nullptr; // the pack registry, when start-up made it
static ZipArchive *zip_packed_data = nullptr; // the ZIP pack source; the registry owns it
static MessageQueue *message_queue = nullptr; // created at the end of phase one
static TranslationServer *translation_server = nullptr; // holds the locale; made in phase one
static bool _start_success = false; // phase two completed; start and cleanup need it
static OS::VideoMode video_mode; // requested display mode
static int video_driver_idx = -1; // chosen video driver
static int audio_driver_idx = -1; // chosen audio driver
static int fixed_fps = -1; // forced frames per second; -1 synchronises with the wall clock
static int frame_delay = 0; // milliseconds to sleep per frame
static bool auto_quit = false; // quit after the first frame
static bool print_fps = false; // print the frame rate once a second
static bool disable_render_loop = false; // never draw from the frame loop
static bool use_debug_profiler = false; // start the debugger's profiler
static bool force_lowdpi = false; // do not read the high-DPI setting
static bool init_fullscreen = false; // fullscreen window requested
static bool init_maximized = false; // maximized window requested
static bool init_windowed = false; // windowed mode requested
static bool init_always_on_top = false; // always-on-top window requested
static bool init_use_custom_pos = false; // a window position was given
static Vector2 init_custom_pos; // that position
static int64_t allow_focus_steal_pid = 0; // process id handed to the remote debugger
static bool show_help = false; // print the help text on the failure path
static String locale; // from --language
static Color boot_splash_bg_color = Color::html("#232323"); // default splash background
static MainTimerSync main_timer_sync; // the frame timer
static uint64_t idle_process_max = 0; // longest idle step in the current second, microseconds
static uint64_t physics_process_max = 0; // longest physics step in the current second, microseconds
// How many leading command-line arguments are the remaining engine
// arguments; the rest came after "--" and belong to the script alone.
static int engine_cmdline_count = 0;

uint32_t Main::frame = 0;
uint32_t Main::frames = 0;
uint64_t Main::last_ticks = 0;
uint64_t Main::target_ticks = 0;
bool Main::force_redraw_requested = false;

// --- Settings ---

// Declares a project setting with its default and returns its value.
static Variant define(const char *p_key, const Variant &p_default, bool p_restart_if_changed = false) {
	return _GLOBAL_DEF(p_key, p_default, p_restart_if_changed);
}

// The same, with an editor hint.
static Variant define(const char *p_key, const Variant &p_default, PropertyHint p_hint, const char *p_hint_string, bool p_restart_if_changed = false) {
	Variant value = define(p_key, p_default, p_restart_if_changed);
	PropertyInfo info(p_default.get_type(), p_key);
	info.hint = p_hint;
	info.hint_string = p_hint_string;
	ProjectSettings::get_singleton()->set_custom_property_info(p_key, info);
	return value;
}

// --- Help ---

// One line of the help text: the option padded to 33 characters, then what it does.
static void print_option(const char *p_option, const char *p_description) {
	OS::get_singleton()->print("  %-33s%s\n", p_option, p_description);
}

// The driver line: the option, then every driver name quoted, comma-separated.
static void print_driver_option(const char *p_option, const char *p_what, int p_count, const char *(*p_name)(int)) {
	OS *os = OS::get_singleton();
	os->print("  %-33s%s (", p_option, p_what);
	for (int i = 0; i < p_count; i++) {
		os->print(i == 0 ? "'%s'" : ", '%s'", p_name(i));
	}
	os->print(").\n");
}

static const char *audio_driver_name(int p_index) {
	return OS::get_singleton()->get_audio_driver_name(p_index);
}

static const char *video_driver_name(int p_index) {
	return OS::get_singleton()->get_video_driver_name(p_index);
}

void Main::print_help(const char *p_binary) {
	OS *os = OS::get_singleton();
	print_line(String(VERSION_NAME) + " v" + get_full_version_string() + " - " + VERSION_WEBSITE);
	os->print("Copyright (c) the Oxbow contributors.\n");
	os->print("Free software; see the license that comes with it for the terms.\n");
	os->print("\n");
	os->print("Usage: %s [options] [path to scene or 'project.oxbow' file]\n", p_binary);
	os->print("\n");

	os->print("General options:\n");
	print_option("-h, --help", "Display this help message.");
	print_option("--version", "Display the version string.");
	print_option("-v, --verbose", "Use verbose stdout mode.");
	print_option("--quiet", "Quiet mode, silences stdout messages. Errors are still displayed.");
	os->print("\n");

	os->print("Run options:\n");
	print_option("-q, --quit", "Quit after the first iteration.");
	print_option("-l, --language <locale>", "Use a specific locale (<locale> being a two-letter code).");
	print_option("--path <directory>", "Path to a project (<directory> must contain a 'project.oxbow' file).");
	print_option("-u, --upwards", "Scan folders upwards for project.oxbow file.");
	print_option("--main-pack <file>", "Path to a pack (.pck) file to load.");
	print_option("--render-thread <mode>", "Render thread mode ('unsafe', 'safe', 'separate').");
	print_option("--remote-fs <address>", "Remote filesystem (<host/IP>[:<port>] address).");
	print_option("--remote-fs-password <password>", "Password for remote filesystem.");
	print_driver_option("--audio-driver <driver>", "Audio driver", os->get_audio_driver_count(), audio_driver_name);
	print_driver_option("--video-driver <driver>", "Video driver", os->get_video_driver_count(), video_driver_name);
	os->print("\n");

	os->print("Display options:\n");
	print_option("-f, --fullscreen", "Request fullscreen mode.");
	print_option("-m, --maximized", "Request a maximized window.");
	print_option("-w, --windowed", "Request windowed mode.");
	print_option("-t, --always-on-top", "Request an always-on-top window.");
	print_option("--resolution <W>x<H>", "Request window resolution.");
	print_option("--position <X>,<Y>", "Request window position.");
	print_option("--low-dpi", "Force low-DPI mode (macOS and Windows only).");
	print_option("--no-window", "Disable window creation (Windows only). Useful together with --script.");
	os->print("\n");

	os->print("Debug options:\n");
	print_option("-d, --debug", "Debug (local stdout debugger).");
	print_option("-b, --breakpoints", "Breakpoint list as source::line comma-separated pairs, no spaces (use %20 instead).");
	print_option("--profiling", "Enable profiling in the script debugger.");
	print_option("--remote-debug <address>", "Remote debug (<host/IP>:<port> address).");
	print_option("--frame-delay <ms>", "Simulate high CPU load (delay each frame by <ms> milliseconds).");
	print_option("--time-scale <scale>", "Force time scale (higher values are faster, 1.0 is normal speed).");
	print_option("--disable-render-loop", "Disable render loop so rendering only occurs when called explicitly from script.");
	print_option("--disable-crash-handler", "Disable crash handler when supported by the platform code.");
	print_option("--fixed-fps <fps>", "Force a fixed number of frames per second. This setting disables real-time synchronization.");
	print_option("--print-fps", "Print the frames per second to the stdout.");
	os->print("\n");

	os->print("Standalone tools:\n");
	print_option("-s, --script <script>", "Run a script.");
	print_option("--check-only", "Only parse for errors and quit (use with --script).");
}

// --- Phase one: the options ---

// What the options of phase one ask for, beyond the process-wide state.
// The remote file system and debugger requests wait for those subsystems
// (STUBS.md).
struct SetupRequest {
	String project_path = "."; // where to look for the project
	String main_pack; // pack file to load the project from
	bool upwards = false; // search parent directories for the project
	String video_driver; // requested by name
	String audio_driver; // requested by name
	String remotefs; // remote file system address
	String remotefs_pass; // its password
	String debug_mode; // "local", "remote" or empty
	String debug_host; // remote debugger address
	Vector<String> breakpoints; // "source:line" entries
	bool force_res = false; // the resolution came from the command line
	bool quiet = false; // silence standard output once the project is loaded
	bool verbose = false; // --verbose was given
	int render_thread_mode = -1; // from --render-thread; -1 reads the setting
};

static SetupRequest request;

// Reads a whole decimal integer from p_min to p_max; false for anything else.
static bool parse_integer(const String &p_text, int64_t p_min, int64_t p_max, int64_t &r_value) {
	String digits = p_text.begins_with("-") || p_text.begins_with("+") ? p_text.substr(1) : p_text;
	if (!p_text.is_valid_integer() || digits.length() > 18) {
		return false;
	}
	r_value = p_text.to_int64();
	return r_value >= p_min && r_value <= p_max;
}

static void apply_path(const String &p_dir) {
	if (OS::get_singleton()->set_cwd(p_dir) != OK) {
		request.project_path = p_dir;
	}
}

static bool apply_resolution(const String &p_value) {
	OS *os = OS::get_singleton();
	CharString text = p_value.utf8();
	if (p_value.find("x") == -1) {
		os->print("Invalid resolution '%s', it should be e.g. '1280x720'.\n", text.get_data());
		return false;
	}
	int w = p_value.get_slice("x", 0).to_int();
	int h = p_value.get_slice("x", 1).to_int();
	if (w <= 0 || h <= 0) {
		os->print("Invalid resolution '%s', width and height must be above 0.\n", text.get_data());
		return false;
	}
	video_mode.width = w;
	video_mode.height = h;
	request.force_res = true;
	return true;
}

static bool apply_position(const String &p_value) {
	if (p_value.find(",") == -1) {
		OS::get_singleton()->print("Invalid position '%s', it should be e.g. '80,128'.\n", p_value.utf8().get_data());
		return false;
	}
	init_custom_pos = Vector2(p_value.get_slice(",", 0).to_int(), p_value.get_slice(",", 1).to_int());
	init_use_custom_pos = true;
	return true;
}

static bool apply_render_thread(const String &p_value) {
	if (p_value == "safe") {
		request.render_thread_mode = OS::RENDER_THREAD_SAFE;
	} else if (p_value == "unsafe") {
		request.render_thread_mode = OS::RENDER_THREAD_UNSAFE;
	} else if (p_value == "separate") {
		request.render_thread_mode = OS::RENDER_SEPARATE_THREAD;
	}
	return true;
}

static bool apply_remote_debug(const String &p_value) {
	if (p_value.find(":") == -1) {
		OS::get_singleton()->print("Invalid debug host address, it should be of the form <host/IP>:<port>.\n");
		return false;
	}
	request.debug_mode = "remote";
	request.debug_host = p_value;
	return true;
}

// A frame rate of 0 or less would make every frame infinitely long (or run
// time backwards), so only positive rates are accepted.
static bool apply_fixed_fps(const String &p_value) {
	int64_t fps;
	if (!parse_integer(p_value, 1, INT_MAX, fps)) {
		OS::get_singleton()->print("Invalid fixed-fps '%s', it should be a whole number above 0.\n", p_value.utf8().get_data());
		return false;
	}
	fixed_fps = int(fps);
	return true;
}

static bool apply_frame_delay(const String &p_value) {
	int64_t delay;
	if (!parse_integer(p_value, 0, INT_MAX, delay)) {
		OS::get_singleton()->print("Invalid frame delay '%s', it should be a whole number of milliseconds, 0 or more.\n", p_value.utf8().get_data());
		return false;
	}
	frame_delay = int(delay);
	return true;
}

static bool apply_time_scale(const String &p_value) {
	double scale = p_value.to_double();
	if (!p_value.is_valid_float() || !std::isfinite(scale) || scale < 0) {
		OS::get_singleton()->print("Invalid time scale '%s', it should be a number, 0 or more.\n", p_value.utf8().get_data());
		return false;
	}
	Engine::get_singleton()->set_time_scale(scale);
	return true;
}

static bool apply_version() {
	print_line(get_full_version_string());
	return false;
}

// One phase-one option: up to three names, and either a flag action or a
// value action with the message printed when the value is missing.
struct Option {
	const char *names[3]; // exact, case-sensitive tokens
	bool (*flag)(); // for options without a value; false takes the failure path
	bool (*value)(const String &); // for options with one; false takes the failure path
	const char *missing; // printed when the value is missing
};

#define FLAG(m_body) []() -> bool { m_body; return true; }, nullptr, nullptr
#define VALUE(m_body, m_missing) nullptr, [](const String &p_value) -> bool { m_body; }, m_missing

static const Option options[] = {
	{ { "-h", "--help", "/?" }, []() -> bool { show_help = true; return false; }, nullptr, nullptr },
	{ { "--version" }, apply_version, nullptr, nullptr },
	{ { "--resolution" }, nullptr, apply_resolution, "Missing resolution argument, aborting.\n" },
	{ { "--position" }, nullptr, apply_position, "Missing position argument, aborting.\n" },
	{ { "-m", "--maximized" }, FLAG(init_maximized = true; video_mode.maximized = true) },
	{ { "-w", "--windowed" }, FLAG(init_windowed = true) },
	{ { "-t", "--always-on-top" }, FLAG(init_always_on_top = true) },
	{ { "--profiling" }, FLAG(use_debug_profiler = true) },
	{ { "--video-driver" }, VALUE(request.video_driver = p_value; return true, "Missing video driver argument, aborting.\n") },
	{ { "-l", "--language" }, VALUE(locale = p_value; return true, "Missing language argument, aborting.\n") },
	{ { "--low-dpi" }, FLAG(force_lowdpi = true) },
	{ { "--remote-fs" }, VALUE(request.remotefs = p_value; return true, "Missing remote filesystem address, aborting.\n") },
	{ { "--remote-fs-password" }, VALUE(request.remotefs_pass = p_value; return true, "Missing remote filesystem password, aborting.\n") },
	{ { "--render-thread" }, nullptr, apply_render_thread, "Missing render thread mode argument, aborting.\n" },
	{ { "--audio-driver" }, VALUE(request.audio_driver = p_value; return true, "Missing audio driver argument, aborting.\n") },
	{ { "-f", "--fullscreen" }, FLAG(init_fullscreen = true) },
	{ { "--no-window" }, FLAG(OS::get_singleton()->set_no_window_mode(true)) },
	{ { "--quiet" }, FLAG(request.quiet = true) },
	{ { "-v", "--verbose" }, FLAG(request.verbose = true; OS::get_singleton()->set_stdout_verbose(true)) },
	{ { "--path" }, VALUE(apply_path(p_value); return true, "Missing relative or absolute path, aborting.\n") },
	{ { "-u", "--upwards" }, FLAG(request.upwards = true) },
	{ { "-q", "--quit" }, FLAG(auto_quit = true) },
	{ { "-b", "--breakpoints" }, VALUE(request.breakpoints = p_value.split(","); return true, "Missing list of breakpoints, aborting.\n") },
	{ { "--frame-delay" }, nullptr, apply_frame_delay, "Missing frame delay argument, aborting.\n" },
	{ { "--time-scale" }, nullptr, apply_time_scale, "Missing time scale argument, aborting.\n" },
	{ { "--main-pack" }, VALUE(request.main_pack = p_value; return true, "Missing path to main pack file, aborting.\n") },
	{ { "-d", "--debug" }, FLAG(request.debug_mode = "local") },
	{ { "--remote-debug" }, nullptr, apply_remote_debug, "Missing remote debug host address, aborting.\n" },
	{ { "--allow_focus_steal_pid" }, VALUE(allow_focus_steal_pid = p_value.to_int64(); return true, "Missing editor PID argument, aborting.\n") },
	{ { "--disable-render-loop" }, FLAG(disable_render_loop = true) },
	{ { "--fixed-fps" }, nullptr, apply_fixed_fps, "Missing fixed-fps argument, aborting.\n" },
	{ { "--print-fps" }, FLAG(print_fps = true) },
	{ { "--disable-crash-handler" }, FLAG(OS::get_singleton()->disable_crash_handler()) },
};

#undef FLAG
#undef VALUE

static const Option *find_option(const String &p_token) {
	for (const Option &option : options) {
		for (const char *name : option.names) {
			if (name && p_token == name) {
				return &option;
			}
		}
	}
	return nullptr;
}

// The directory part of a path to a project file ("." when it has none).
static String project_file_dir(const String &p_token) {
	int sep = std::max(p_token.find_last("/"), p_token.find_last("\\"));
	return sep == -1 ? String(".") : p_token.substr(0, sep);
}

// Applies the phase-one options of p_args; the tokens that are none go to
// r_remaining, and those after a "--" token to r_script_args untouched.
// False when an option took the failure path.
static bool parse_options(const Vector<String> &p_args, const Vector<String> &p_raw_args, Vector<String> &r_remaining, Vector<String> &r_script_args) {
	for (int i = 0; i < p_args.size(); i++) {
		const String &token = p_args[i];
		if (token == "--") {
			for (int j = i + 1; j < p_raw_args.size(); j++) {
				r_script_args.push_back(p_raw_args[j]);
			}
			return true;
		}
		const Option *option = find_option(token);
		if (!option) {
			if (token.ends_with("project.oxbow")) {
				apply_path(project_file_dir(token));
			} else {
				r_remaining.push_back(token);
			}
			continue;
		}
		if (option->flag) {
			if (!option->flag()) {
				return false;
			}
			continue;
		}
		if (i + 1 >= p_args.size()) {
			OS::get_singleton()->print("%s", option->missing);
			return false;
		}
		i++;
		if (!option->value(p_args[i])) {
			return false;
		}
	}
	return true;
}

// --- Phase one ---

// The failure path of phase one: undoes what was made and refuses.
static Error setup_failure(const char *p_binary) {
	OS *os = OS::get_singleton();
	request = SetupRequest();
	if (show_help) {
		Main::print_help(p_binary);
	}
	// STAND-IN: Performance, InputMap, the debugger and the remote file
	// system client do not exist yet (STUBS.md).
	memdelete(translation_server);
	translation_server = nullptr;
	// Deleting the registry deletes the ZIP source with it.
	delete packed_data;
	packed_data = nullptr;
	zip_packed_data = nullptr;
	memdelete(globals);
	globals = nullptr;
	delete engine;
	engine = nullptr;
	unregister_variant_methods();
	unregister_core_types();
	StringName::cleanup();
	os->clear_cmdline();
	delete message_queue;
	message_queue = nullptr;
	os->finalize_core();
	locale = String();
	return ERR_INVALID_PARAMETER;
}

// Decodes every argument; the engine's copy is also cleaned: characters
// below 32 stripped from both ends and every "%20" made a space.
static void prepare_arguments(int p_argc, char *p_argv[], Vector<String> &r_args, Vector<String> &r_raw_args) {
	for (int i = 0; i < p_argc; i++) {
		String raw = String::utf8(p_argv[i]);
		r_raw_args.push_back(raw);
		r_args.push_back(raw.strip_escapes().replace("%20", " "));
	}
}

// The remote file system, when an address was given.
static bool connect_remote_fs() {
	if (request.remotefs.empty()) {
		return true;
	}
	String host = request.remotefs;
	int port = 6010;
	if (host.find(":") != -1) {
		port = host.get_slicec(':', 1).to_int();
		host = host.get_slicec(':', 0);
	}
	// STAND-IN: there is no remote file system client yet, so no
	// connection can be made (STUBS.md).
	OS::get_singleton()->printerr("Could not connect to remotefs: %s:%i.\n", host.utf8().get_data(), port);
	return false;
}

// The logging settings and the log file.
static void setup_file_logging() {
	bool enabled = define("logging/file_logging/enable_file_logging", false);
	String path = define("logging/file_logging/log_path", "user://logs/log.txt");
	int max_files = define("logging/file_logging/max_log_files", 10, PROPERTY_HINT_RANGE, "0,20,1,or_greater");
	FileAccess *user_access = FileAccess::create(FileAccess::ACCESS_USERDATA);
	if (user_access && enabled) {
		OS::get_singleton()->add_logger(new RotatedFileLogger(path, max_files));
	}
	delete user_access;
}

// The display settings, into the requested video mode and the OS.
static void setup_display() {
	OS *os = OS::get_singleton();
	define("rendering/quality/driver/driver_name", "GLES3", PROPERTY_HINT_ENUM, "GLES2,GLES3");
	define("rendering/quality/driver/driver_fallback", "Best", PROPERTY_HINT_ENUM, "Best,Never");
	int width = define("display/window/size/width", 1024, PROPERTY_HINT_RANGE, "0,7680,or_greater");
	int height = define("display/window/size/height", 600, PROPERTY_HINT_RANGE, "0,4320,or_greater");
	video_mode.resizable = define("display/window/size/resizable", true);
	video_mode.borderless_window = define("display/window/size/borderless", false);
	video_mode.fullscreen = define("display/window/size/fullscreen", false);
	video_mode.always_on_top = define("display/window/size/always_on_top", false);
	int test_width = define("display/window/size/test_width", 0, PROPERTY_HINT_RANGE, "0,7680,or_greater");
	int test_height = define("display/window/size/test_height", 0, PROPERTY_HINT_RANGE, "0,4320,or_greater");
	if (!request.force_res) {
		video_mode.width = width;
		video_mode.height = height;
		if (test_width > 0 && test_height > 0) {
			video_mode.width = test_width;
			video_mode.height = test_height;
		}
	}
	if (!force_lowdpi) {
		os->set_allow_hidpi(define("display/window/dpi/allow_hidpi", false));
	}
	os->set_allow_layered(define("display/window/allow_per_pixel_transparency", false));
	video_mode.use_vsync = define("display/window/vsync/use_vsync", true);
	os->set_use_vsync(video_mode.use_vsync);
	video_mode.layered = define("display/window/per_pixel_transparency", false);
	define("display/window/per_pixel_transparency_splash", false);
	define("rendering/quality/intended_usage/framebuffer_allocation", 2);
	define("rendering/quality/intended_usage/framebuffer_allocation.mobile", 3);
	Engine::get_singleton()->set_pixel_snap(define("rendering/quality/2d/use_pixel_snap", false));
	os->set_keep_screen_on(define("display/window/energy_saving/keep_screen_on", true));
}

// Render thread mode, drivers and screen orientation.
static void setup_drivers() {
	OS *os = OS::get_singleton();
	int thread_mode = request.render_thread_mode;
	if (thread_mode == -1) {
		thread_mode = define("rendering/threads/thread_model", OS::RENDER_THREAD_SAFE);
	}
	if (thread_mode >= OS::RENDER_THREAD_UNSAFE && thread_mode <= OS::RENDER_SEPARATE_THREAD) {
		os->set_render_thread_mode(OS::RenderThreadMode(thread_mode));
	}

	String video_driver = request.video_driver;
	if (video_driver.empty()) {
		video_driver = GLOBAL_GET("rendering/quality/driver/driver_name");
	}
	video_driver_idx = 0;
	for (int i = 0; i < os->get_video_driver_count(); i++) {
		if (video_driver == os->get_video_driver_name(i)) {
			video_driver_idx = i;
			break;
		}
	}

	String audio_driver = request.audio_driver;
	if (audio_driver.empty()) {
		audio_driver = define("audio/driver", os->get_audio_driver_name(0), true);
	}
	audio_driver_idx = -1;
	for (int i = 0; i < os->get_audio_driver_count(); i++) {
		if (audio_driver == os->get_audio_driver_name(i)) {
			audio_driver_idx = i;
			break;
		}
	}
	if (audio_driver_idx < 0) {
		os->alert("Invalid Audio Driver: " + audio_driver);
		audio_driver_idx = 0;
	}

	static const char *orientations[] = { "landscape", "portrait", "reverse_landscape", "reverse_portrait", "sensor_landscape", "sensor_portrait", "sensor" };
	String orientation = define("display/window/handheld/orientation", "landscape");
	int screen_orientation = OS::SCREEN_LANDSCAPE;
	for (int i = 1; i < int(std::size(orientations)); i++) {
		if (orientation == orientations[i]) {
			screen_orientation = i;
		}
	}
	os->set_screen_orientation(OS::ScreenOrientation(screen_orientation));
}

// The timing settings. A physics rate below 1 would make the step
// length infinite or negative, so it is refused.
static bool setup_timing() {
	OS *os = OS::get_singleton();
	Engine *eng = Engine::get_singleton();
	int physics_fps = define("physics/common/physics_fps", 60);
	if (physics_fps <= 0) {
		os->print("Invalid physics rate %d in 'physics/common/physics_fps', it should be above 0.\n", physics_fps);
		return false;
	}
	eng->set_iterations_per_second(physics_fps);
	eng->set_physics_jitter_fix(define("physics/common/physics_jitter_fix", 0.5));
	eng->set_target_fps(define("debug/settings/fps/force_fps", 0, PROPERTY_HINT_RANGE, "0,120,1,or_greater"));
	define("debug/settings/stdout/print_fps", false);
	if (!request.verbose) {
		os->set_stdout_verbose(define("debug/settings/stdout/verbose_stdout", false));
	}
	if (frame_delay == 0) {
		frame_delay = define("application/run/frame_delay_msec", 0, PROPERTY_HINT_RANGE, "0,100,1,or_greater");
	}
	os->set_low_processor_usage_mode(define("application/run/low_processor_mode", false));
	os->set_low_processor_usage_mode_sleep_usec(define("application/run/low_processor_mode_sleep_usec", 8000, PROPERTY_HINT_RANGE, "0,33200,1,or_greater"));
	eng->set_frame_delay(frame_delay);
	return true;
}

Error Main::setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase) {
	OS *os = OS::get_singleton();
	// The resource id counter (RID_OwnerBase) starts at zero with the program.
	os->initialize_core();

	engine = new Engine;
	StringName::setup();
	ClassDB::init();
	register_core_types();
	register_variant_methods();
	// STAND-IN: no core driver types yet (STUBS.md).
	Thread::set_main_id(Thread::get_caller_id());

	globals = memnew(ProjectSettings);
	translation_server = memnew(TranslationServer);
	// STAND-IN: InputMap and Performance do not exist yet (STUBS.md).
	define("debug/settings/crash_handler/message", "Please include the output above when you report this problem to the project's issue tracker.");

	Vector<String> args, raw_args;
	prepare_arguments(p_argc, p_argv, args, raw_args);

	packed_data = PackedData::get_singleton() ? nullptr : new PackedData;
	// A ZIP source that exists was handed to its registry when it was made.
	zip_packed_data = ZipArchive::get_singleton();
	if (!zip_packed_data) {
		zip_packed_data = new ZipArchive;
		PackedData::get_singleton()->add_pack_source(zip_packed_data);
	}

	Vector<String> remaining, script_args;
	if (!parse_options(args, raw_args, remaining, script_args)) {
		return setup_failure(p_execpath);
	}

	// STAND-IN: the remote file system settings come with its client (STUBS.md).
	if (!connect_remote_fs()) {
		return setup_failure(p_execpath);
	}

	if (globals->setup(request.project_path, request.main_pack, request.upwards) != OK) {
		String text = "Error: Could not load game data at path '" + request.project_path + "'. Is the .pck file missing?\n";
		os->print("%s", text.ascii().get_data());
		os->alert(text);
		return setup_failure(p_execpath);
	}

	define("memory/limits/multithreaded_server/rid_pool_prealloc", 60, PROPERTY_HINT_RANGE, "0,500,1");
	define("network/limits/debugger_stdout/max_chars_per_second", 2048, PROPERTY_HINT_RANGE, "0, 4096, 1, or_greater");
	define("network/limits/debugger_stdout/max_messages_per_frame", 10, PROPERTY_HINT_RANGE, "0, 20, 1, or_greater");
	define("network/limits/debugger_stdout/max_errors_per_frame", 10, PROPERTY_HINT_RANGE, "0, 20, 1, or_greater");

	// STAND-IN: there is no script debugger yet, local or remote; a remote
	// one that cannot connect is dropped silently, so the game runs without
	// one, and breakpoints only apply to a debugger (STUBS.md).

	setup_file_logging();

	String main_scene = define("application/run/main_scene", "");
	if (remaining.empty() && main_scene.empty()) {
		os->print("Error: Can't run project: no main scene defined.\n");
		return setup_failure(p_execpath);
	}

	// STAND-IN: no input map to load yet (STUBS.md).

	if (bool(GLOBAL_GET("application/run/disable_stdout")) || request.quiet) {
		_print_line_enabled = false;
	}
	if (bool(GLOBAL_GET("application/run/disable_stderr"))) {
		_print_error_enabled = false;
	}

	Vector<String> cmdline = remaining;
	cmdline.append_array(script_args);
	engine_cmdline_count = remaining.size();
	os->set_cmdline(p_execpath, cmdline);

	setup_display();
	setup_drivers();
	if (!setup_timing()) {
		return setup_failure(p_execpath);
	}

	int queue_kb = define("memory/limits/message_queue/max_size_kb", MessageQueue::DEFAULT_MAX_SIZE_KB, PROPERTY_HINT_RANGE, "0,2048,1,or_greater", true);
	message_queue = new MessageQueue(queue_kb);
	request = SetupRequest();

	return p_second_phase ? setup2() : OK;
}

Error Main::setup2(Thread::ID p_main_tid_override) {
	OS *os = OS::get_singleton();
	if (p_main_tid_override) {
		Thread::set_main_id(p_main_tid_override);
	}

	Error err = os->initialize(video_mode, video_driver_idx, audio_driver_idx);
	if (err != OK) {
		return err;
	}
	// The headless OS has no window, so the custom position goes nowhere.

	// STAND-IN: no AudioServer or ARVRServer yet (STUBS.md).
	register_core_singletons();

	if (!init_windowed) {
		if (init_maximized) {
			os->set_window_maximized(true);
		} else if (init_fullscreen) {
			os->set_window_fullscreen(true);
		}
	}
	if (init_always_on_top) {
		os->set_window_always_on_top(true);
	}

	// STAND-IN: the server types are registered with the class registry (STUBS.md).

	const Color clear_color(0.3, 0.3, 0.3, 1.0);
	define("rendering/environment/default_clear_color", clear_color);
	// STAND-IN: the boot splash image is neither loaded nor shown: the
	// headless rasterizer would discard it, and images cannot be loaded yet
	// (STUBS.md).
	define("application/boot_splash/image", "", PROPERTY_HINT_FILE, "*.png");
	define("application/boot_splash/fullsize", true);
	define("application/boot_splash/bg_color", boot_splash_bg_color);
	define("rendering/environment/default_clear_color", clear_color);
	define("application/config/icon", "", PROPERTY_HINT_FILE, "*.png,*.webp");

	// The input object is always the default one here. STAND-IN: it has no
	// touch or mouse emulation yet (STUBS.md).
	define("input_devices/pointing/emulate_touch_from_mouse", false);
	define("input_devices/pointing/emulate_mouse_from_touch", true);

	register_scene_types();
	register_text_resource_format();
	// STAND-IN: no textures to use as a custom cursor (STUBS.md).
	define("display/mouse_cursor/custom_image", "", PROPERTY_HINT_FILE, "*.png,*.webp");
	define("display/mouse_cursor/custom_image_hotspot", Vector2());

	// STAND-IN: platform interfaces, module types, the physics servers,
	// the server singletons, the driver types, the
	// project's translations, the audio bus layout and the profiler come
	// with their subsystems (STUBS.md).
	translation_server->setup();
	if (!locale.empty()) {
		translation_server->set_locale(locale);
	}
	ResourceLoader::load_translation_remaps();
	ResourceLoader::load_path_remaps();
	register_oxscript_types();
	ScriptServer::init_languages();

	_start_success = true;
	locale = String();

	ClassDB::set_current_api(ClassDB::API_NONE);
	print_verbose("CORE API HASH: " + String::num_uint64(ClassDB::get_api_hash(ClassDB::API_CORE)));
	print_verbose("EDITOR API HASH: " + String::num_uint64(ClassDB::get_api_hash(ClassDB::API_EDITOR)));
	return OK;
}

// --- Start ---

// What the remaining arguments ask of start.
struct StartRequest {
	String script; // -s / --script
	String scene_path; // the first plain token before any script
	bool check_only = false; // --check-only
};

// Reads the remaining engine arguments (not those after "--"). Tokens after
// the script path are the script's own, so none of them becomes the scene.
static StartRequest read_start_arguments() {
	const Vector<String> &args = OS::get_singleton()->get_cmdline_args();
	int count = std::min(engine_cmdline_count, args.size());
	StartRequest start;
	for (int i = 0; i < count; i++) {
		const String &arg = args[i];
		if (arg == "--no-docbase") {
			continue;
		}
		if (!arg.empty() && !arg.begins_with("-") && start.scene_path.empty() && start.script.empty()) {
			start.scene_path = arg;
		} else if (arg == "--check-only") {
			start.check_only = true;
		} else if (i < count - 1) {
			if (arg == "-s" || arg == "--script") {
				start.script = args[i + 1];
				i++;
			} else if (arg == "--test") {
				// This runtime carries no built-in tests: the name is skipped.
				i++;
			}
		}
	}
	return start;
}

// Tells every script language that p_name is a global with p_value.
static void add_script_global(const StringName &p_name, const Variant &p_value) {
	for (int i = 0; i < ScriptServer::get_language_count(); i++) {
		ScriptServer::get_language(i)->add_global_constant(p_name, p_value);
	}
}

// The node an autoload resource makes: a scene's root or a node of a
// script's base type with the script attached; null (reported) when it
// makes none.
static Node *make_autoload_node(const Ref<Resource> &p_res) {
	Node *n = nullptr;
	if (Ref<PackedScene> scene = p_res; scene.is_valid()) {
		n = scene->instance();
	} else if (Ref<Script> script = p_res; script.is_valid()) {
		StringName ibt = script->get_instance_base_type();
		bool valid_type = ClassDB::is_parent_class(ibt, "Node");
		ERR_FAIL_COND_V(!valid_type, nullptr);
		Object *obj = ClassDB::instance(ibt);
		ERR_FAIL_COND_V(obj == nullptr, nullptr);
		n = Object::cast_to<Node>(obj);
		n->set_script(script.get_ref_ptr());
	}
	ERR_FAIL_COND_V(!n, nullptr);
	return n;
}

// Makes the project's autoload nodes and adds them under the root, in the
// order of the settings. A name marked global is a script global from the
// start (null until its node exists).
static void add_autoloads(SceneTree *p_tree) {
	const std::vector<AutoloadSetting> autoloads = AutoloadSetting::list();
	for (const AutoloadSetting &a : autoloads) {
		if (a.global) {
			add_script_global(a.name, Variant());
		}
	}
	std::vector<Node *> nodes;
	for (const AutoloadSetting &a : autoloads) {
		Ref<Resource> res = ResourceLoader::load(a.path);
		ERR_CONTINUE(res.is_null());
		Node *n = make_autoload_node(res);
		if (!n) {
			continue;
		}
		n->set_name(a.name);
		nodes.push_back(n);
		if (a.global) {
			add_script_global(a.name, n);
		}
	}
	for (Node *n : nodes) {
		p_tree->get_root()->add_child(n);
	}
}

// Gives a scene tree main loop the custom loaders, the autoloads and the
// stretch, quit and font settings.
// STAND-IN: the window title, the root's shadow atlas and the TLS
// certificates come with the rendering and networking; the icon comes with
// images (STUBS.md).
static void start_scene_tree(SceneTree *p_tree, bool p_with_autoloads) {
	ResourceLoader::add_custom_loaders();
	ResourceSaver::add_custom_savers();
	if (p_with_autoloads) {
		add_autoloads(p_tree);
	}
	static const char *const stretch_modes[] = { "disabled", "2d", "viewport" };
	static const char *const stretch_aspects[] = { "ignore", "keep", "keep_width", "keep_height", "expand" };
	String mode_name = define("display/window/stretch/mode", "disabled");
	String aspect_name = define("display/window/stretch/aspect", "ignore");
	int mode = 0;
	for (int i = 0; i < 3; i++) {
		mode = mode_name == stretch_modes[i] ? i : mode;
	}
	int aspect = 0;
	for (int i = 0; i < 5; i++) {
		aspect = aspect_name == stretch_aspects[i] ? i : aspect;
	}
	Size2 base(GLOBAL_GET("display/window/size/width"), GLOBAL_GET("display/window/size/height"));
	real_t shrink = define("display/window/stretch/shrink", 1.0);
	p_tree->set_screen_stretch(SceneTree::StretchMode(mode), SceneTree::StretchAspect(aspect), base, shrink);
	p_tree->set_auto_accept_quit(define("application/config/auto_accept_quit", true));
	p_tree->set_quit_on_go_back(define("application/config/quit_on_go_back", true));
	p_tree->set_use_font_oversampling(define("rendering/quality/dynamic_fonts/use_oversampling", true));
}

// A scene path from the command line made a res:// path: a relative one is
// taken inside the pack when running from one, else from the current
// directory.
static String localize_scene_path(const String &p_path) {
	String path = p_path.replace("\\", "/");
	bool absolute = !path.empty() && (path[0] == '/' || (path.length() > 1 && path[1] == ':'));
	if (!path.begins_with("res://") && !absolute) {
		ProjectSettings *settings = ProjectSettings::get_singleton();
		if (settings->is_using_datapack()) {
			path = "res://" + path;
		} else if (path.find("/") == -1) {
			DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
			path = da->get_current_dir().plus_file(path);
			memdelete(da);
		} else if (DirAccess *da = DirAccess::open(path.get_base_dir())) {
			path = da->get_current_dir().plus_file(path.get_file());
			memdelete(da);
		}
	}
	return ProjectSettings::get_singleton()->localize_path(path);
}

// The main scene given on the command line or in the settings, instanced;
// null when it does not load.
static Node *load_main_scene(const String &p_path) {
	Ref<PackedScene> scene_data = SceneTree::get_scene_loader()(localize_scene_path(p_path));
	return scene_data.is_valid() ? scene_data->instance() : nullptr;
}

// The main loop of the "application/run/main_loop_type" class (a SceneTree
// by default); null, with exit code 1, when it cannot be made.
static bool make_main_loop(MainLoop *&r_loop) {
	OS *os = OS::get_singleton();
	String main_loop_type = define("application/run/main_loop_type", "");
	if (main_loop_type.empty()) {
		main_loop_type = "SceneTree";
	}
	if (!ClassDB::class_exists(main_loop_type)) {
		os->alert("Error: MainLoop type doesn't exist: " + main_loop_type);
		os->set_exit_code(1);
		return false;
	}
	Object *instance = ClassDB::instance(main_loop_type);
	MainLoop *main_loop = Object::cast_to<MainLoop>(instance);
	if (!main_loop) {
		if (instance) {
			memdelete(instance);
		}
		os->set_exit_code(1);
		ERR_FAIL_V(false);
	}
	r_loop = main_loop;
	return true;
}

bool Main::start() {
	ERR_FAIL_COND_V(!_start_success, false);
	OS *os = OS::get_singleton();
	main_timer_sync.init(os->get_ticks_usec());

	StartRequest start = read_start_arguments();
	define("editor/active", false);
	String main_scene = GLOBAL_GET("application/run/main_scene");
	if (start.script.empty() && start.scene_path.empty() && !main_scene.empty()) {
		start.scene_path = main_scene;
	}

	// Every way of failing to build the main loop exits with code 1, so
	// that tools can tell a game that never ran from one that ended well.
	MainLoop *main_loop = nullptr;
	if (!start.script.empty()) {
		Ref<Script> script_res = ResourceLoader::load(start.script);
		if (script_res.is_null()) {
			os->set_exit_code(1);
		}
		ERR_FAIL_COND_V(script_res.is_null(), false);
		// A script that loaded but did not parse or compile is a failed
		// check too, not only an unreadable file.
		if (start.check_only) {
			os->set_exit_code(script_res->can_instance() ? 0 : 1);
			return false;
		}
		if (!script_res->can_instance()) {
			os->set_exit_code(1);
			return false;
		}
		StringName instance_type = script_res->get_instance_base_type();
		Object *obj = ClassDB::instance(instance_type);
		MainLoop *script_loop = Object::cast_to<MainLoop>(obj);
		if (!script_loop) {
			if (obj) {
				memdelete(obj);
			}
			os->set_exit_code(1);
		}
		ERR_FAIL_COND_V(!script_loop, false);
		script_loop->set_init_script(script_res.get_ref_ptr());
		main_loop = script_loop;
	}

	if (!main_loop && !make_main_loop(main_loop)) {
		return false;
	}

	if (SceneTree *tree = Object::cast_to<SceneTree>(main_loop)) {
		start_scene_tree(tree, !start.scene_path.empty() || !start.script.empty());
		if (!start.scene_path.empty()) {
			Node *scene = load_main_scene(start.scene_path);
			if (!scene) {
				memdelete(main_loop);
				os->set_exit_code(1);
			}
			ERR_FAIL_COND_V(!scene, false);
			tree->add_current_scene(scene);
		}
	}

	os->set_main_loop(main_loop);
	return true;
}

// --- The frame ---

bool Main::iteration() {
	OS *os = OS::get_singleton();
	Engine *eng = Engine::get_singleton();
	MainLoop *main_loop = os->get_main_loop();

	uint64_t ticks = os->get_ticks_usec();
	eng->_frame_ticks = ticks;
	main_timer_sync.set_cpu_ticks_usec(ticks);
	main_timer_sync.set_fixed_fps(fixed_fps);

	uint64_t ticks_elapsed = ticks - last_ticks;

	int physics_fps = eng->get_iterations_per_second();
	float frame_slice = 1.0 / physics_fps;
	float time_scale = eng->get_time_scale();

	MainFrameTime advance = main_timer_sync.advance(frame_slice, physics_fps);
	double step = advance.frame_idle_time;
	double scaled_step = step * time_scale;
	eng->_frame_step = advance.frame_idle_time;

	frame += uint32_t(ticks_elapsed);
	last_ticks = ticks;

	if (fixed_fps == -1 && advance.frame_physics_steps > MainTimerSync::MAX_PHYSICS_STEPS_PER_FRAME) {
		step = MainTimerSync::cap_physics_steps(advance.frame_physics_steps, MainTimerSync::MAX_PHYSICS_STEPS_PER_FRAME, frame_slice, step);
		scaled_step = step * time_scale;
	}

	bool exit = false;
	uint64_t physics_process_ticks = 0;
	const float physics_step = frame_slice * time_scale;

	eng->_in_physics = true;
	for (int iters = 0; iters < advance.frame_physics_steps; ++iters) {
		uint64_t physics_begin = os->get_ticks_usec();
		// STAND-IN: the 3D and 2D physics servers' sync and flush_queries
		// come with the servers (STUBS.md).
		if (main_loop->iteration(physics_step)) {
			exit = true;
			break;
		}
		message_queue->flush();
		// STAND-IN: the physics servers' step, and the 2D server's end_sync
		// before its step (STUBS.md).
		message_queue->flush();

		physics_process_ticks = std::max(physics_process_ticks, os->get_ticks_usec() - physics_begin);
		physics_process_max = std::max(physics_process_max, physics_process_ticks);
		eng->_physics_frames++;
	}
	eng->_in_physics = false;

	uint64_t idle_begin = os->get_ticks_usec();
	if (main_loop->idle(scaled_step)) {
		exit = true;
	}
	message_queue->flush();
	// The headless OS never draws, so the rendering server has nothing to do
	// here; force_redraw_requested only matters where frames are drawn.

	uint64_t idle_process_ticks = os->get_ticks_usec() - idle_begin;
	idle_process_max = std::max(idle_process_max, idle_process_ticks);

	for (int i = 0; i < ScriptServer::get_language_count(); i++) {
		ScriptServer::get_language(i)->frame();
	}
	// STAND-IN: the audio server's update and
	// the debugger's profiling times and idle_poll come with those
	// subsystems (STUBS.md).

	frames++;
	eng->_idle_frames++;

	if (frame > 1000000) {
		if (print_fps || bool(GLOBAL_GET("debug/settings/stdout/print_fps"))) {
			print_line("Game FPS: " + itos(frames));
		}
		eng->_fps = frames;
		// STAND-IN: the maxima go to Performance once it exists (STUBS.md).
		idle_process_max = 0;
		physics_process_max = 0;
		frame %= 1000000;
		frames = 0;
	}

	// A frame that ends the run (or a fixed rate) needs no sleep after it.
	if (fixed_fps != -1 || exit) {
		return exit;
	}

	if (os->is_in_low_processor_usage_mode() || !os->can_draw()) {
		// A negative sleep from the project would wrap into a sleep of an hour.
		os->delay_usec(std::max(0, os->get_low_processor_usage_mode_sleep_usec()));
	} else if (eng->get_frame_delay()) {
		os->delay_usec(eng->get_frame_delay() * 1000);
	}

	int target_fps = int(eng->get_target_fps());
	if (target_fps > 0) {
		uint64_t time_step = 1000000 / target_fps;
		target_ticks += time_step;
		uint64_t current_ticks = os->get_ticks_usec();
		if (current_ticks < target_ticks) {
			os->delay_usec(target_ticks - current_ticks);
		}
		current_ticks = os->get_ticks_usec();
		// Early in the run the clock can be below one period: no wrap-around.
		uint64_t earliest = current_ticks > time_step ? current_ticks - time_step : 0;
		target_ticks = std::min(std::max(target_ticks, earliest), current_ticks + time_step);
	}

	return exit || auto_quit;
}

void Main::force_redraw() {
	force_redraw_requested = true;
}

// --- Teardown ---

void Main::cleanup() {
	ERR_FAIL_COND(!_start_success);
	OS *os = OS::get_singleton();

	ResourceLoader::remove_custom_loaders();
	ResourceSaver::remove_custom_savers();

	// The main loop goes first: whatever its teardown queues is still
	// flushed (or dropped, its targets gone) by a live queue below, instead
	// of reaching a queue that no longer exists.
	os->delete_main_loop();
	unregister_scene_types();

	message_queue->flush();
	delete message_queue;
	message_queue = nullptr;

	// STAND-IN: no script debugger yet (STUBS.md).

	os->clear_cmdline();

	ScriptServer::finish_languages();
	unregister_oxscript_types();
	ResourceLoader::clear_translation_remaps();
	ResourceLoader::clear_path_remaps();
	unregister_text_resource_format();
	// STAND-IN: the ARVRServer, the image loaders,
	// the driver, module, platform and server types and the AudioServer
	// come with their subsystems (STUBS.md).

	os->finalize();

	// STAND-IN: the physics servers, the remote file system client,
	// Performance and InputMap come with their subsystems (STUBS.md).
	memdelete(translation_server);
	translation_server = nullptr;
	// Deleting the registry deletes the ZIP source with it.
	delete packed_data;
	packed_data = nullptr;
	zip_packed_data = nullptr;
	memdelete(globals);
	globals = nullptr;
	delete engine;
	engine = nullptr;

	if (os->is_restart_on_exit_set()) {
		OS::ProcessID pid = 0;
		os->execute(os->get_executable_path(), os->get_restart_on_exit_arguments(), false, &pid);
		os->set_restart_on_exit(false, Vector<String>());
	}

	unregister_variant_methods();
	unregister_core_types();
	StringName::cleanup();
	os->clear_last_error();
	os->finalize_core();
}
