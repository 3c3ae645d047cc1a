/*
 * Gives scripts access to the OS and Engine singletons through two wrapper objects that keep no
 * engine state of their own. Most calls pass straight on and return the result; the others build
 * dictionaries from date and time records, split long waits into pieces, or reduce a process
 * launch to one return value. The methods use the engine singleton directly, so it must exist
 * before they are called. Each _bind_methods registers the method names, argument names and
 * defaults that scripts see.
 */
#include "core/bind/core_bind.h"

#include "core/class_db.h"
#include "core/engine.h"
#include "core/os/os.h"

// --- _OS ---

_OS *_OS::singleton = nullptr;

// The newest instance becomes the published one, replacing an earlier pointer without deleting
// that object.
_OS::_OS() {
	singleton = this;
}

_OS::~_OS() {
	// Only the published instance clears the pointer. If a second object was made after this one,
	// destroying this one leaves the second published.
	if (singleton == this) {
		singleton = nullptr;
	}
}

String _OS::get_name() const {
	return OS::get_singleton()->get_name();
}

bool _OS::has_feature(const String &p_feature) const {
	return OS::get_singleton()->has_feature(p_feature);
}

Vector<String> _OS::get_cmdline_args() const {
	return OS::get_singleton()->get_cmdline_args();
}

bool _OS::has_environment(const String &p_var) const {
	return OS::get_singleton()->has_environment(p_var);
}

String _OS::get_environment(const String &p_var) const {
	return OS::get_singleton()->get_environment(p_var);
}

uint64_t _OS::get_ticks_msec() const {
	return OS::get_singleton()->get_ticks_msec();
}

uint64_t _OS::get_ticks_usec() const {
	return OS::get_singleton()->get_ticks_usec();
}

uint64_t _OS::get_unix_time() const {
	return OS::get_singleton()->get_unix_time();
}

uint64_t _OS::get_system_time_secs() const {
	return OS::get_singleton()->get_system_time_secs();
}

uint64_t _OS::get_system_time_msecs() const {
	return OS::get_singleton()->get_system_time_msecs();
}

Dictionary _OS::get_date(bool p_utc) const {
	OS::Date date = OS::get_singleton()->get_date(p_utc);
	Dictionary result;
	result["year"] = date.year;
	// Month and weekday are cast so that the dictionary stores them as plain integers.
	result["month"] = int(date.month);
	result["day"] = date.day;
	result["weekday"] = int(date.weekday);
	result["dst"] = date.dst;
	return result;
}

Dictionary _OS::get_time(bool p_utc) const {
	OS::Time time = OS::get_singleton()->get_time(p_utc);
	Dictionary result;
	result["hour"] = time.hour;
	result["minute"] = time.min;
	result["second"] = time.sec;
	return result;
}

Dictionary _OS::get_datetime(bool p_utc) const {
	// Starts from the five date entries and copies the three time entries in, which gives eight.
	// The two key sets do not overlap, so no date entry is overwritten; a key added to get_date or
	// get_time must keep it that way.
	Dictionary result = get_date(p_utc);
	Dictionary time = get_time(p_utc);
	Array keys = time.keys();
	for (int i = 0; i < keys.size(); i++) {
		result[keys[i]] = time[keys[i]];
	}
	return result;
}

// The OS sleeps at most this long per call; longer waits take several calls.
static const int64_t MAX_DELAY_CHUNK_USEC = 1000000000;

void _OS::delay_usec(int64_t p_usec) const {
	// A wait of 2500000000 microseconds becomes calls of 1000000000, 1000000000 and 500000000.
	// Zero or a negative time skips the loop.
	while (p_usec > 0) {
		int64_t chunk = p_usec < MAX_DELAY_CHUNK_USEC ? p_usec : MAX_DELAY_CHUNK_USEC;
		// The cast loses nothing: a chunk is at most 1000000000, below the uint32_t maximum of
		// 4294967295.
		OS::get_singleton()->delay_usec(uint32_t(chunk));
		p_usec -= chunk;
	}
}

// Converts to microseconds and leaves the splitting to delay_usec, so 1500 milliseconds are passed
// on as 1500000.
void _OS::delay_msec(int64_t p_msec) const {
	// Saturates instead of overflowing for absurd waits.
	delay_usec(p_msec > INT64_MAX / 1000 ? INT64_MAX : p_msec * 1000);
}

int _OS::get_process_id() const {
	return OS::get_singleton()->get_process_id();
}

int _OS::get_exit_code() const {
	return OS::get_singleton()->get_exit_code();
}

void _OS::set_exit_code(int p_code) {
	OS::get_singleton()->set_exit_code(p_code);
}

String _OS::get_executable_path() const {
	return OS::get_singleton()->get_executable_path();
}

String _OS::get_user_data_dir() const {
	return OS::get_singleton()->get_user_data_dir();
}

// The meaning of the result depends on p_blocking: an exit code when waiting, a process id when
// not. A failed launch gives -1 in both cases and leaves r_output as it was.
int _OS::execute(const String &p_path, const Vector<String> &p_arguments, bool p_blocking, Array r_output, bool p_read_stderr) {
	OS::ProcessID pid = -1;
	int exit_code = -1;
	String pipe;
	// The output string is requested only for a blocking run; otherwise a null pointer is passed,
	// as nobody would wait for the text to be complete.
	Error err = OS::get_singleton()->execute(p_path, p_arguments, p_blocking, &pid, p_blocking ? &pipe : nullptr, &exit_code, p_read_stderr);
	if (err != OK) {
		return -1;
	}
	// Returns before r_output is touched, so a caller that does not wait keeps its array contents.
	if (!p_blocking) {
		return int(pid);
	}
	// Array copies share their elements, so changing this by-value parameter reaches the caller's
	// array. Clearing it first means that the array ends up with exactly one element, the captured
	// output, whatever it held before.
	r_output.clear();
	r_output.push_back(pipe);
	return exit_code;
}

Error _OS::kill(int p_pid) {
	return OS::get_singleton()->kill(p_pid);
}

// The names and argument counts here are what scripts depend on, so renaming a C++ method need not
// change them. The DEFVAL values belong to the last arguments and repeat the defaults in the class
// declaration; the two should be changed together.
void _OS::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_name"), &_OS::get_name);
	ClassDB::bind_method(D_METHOD("has_feature", "tag_name"), &_OS::has_feature);
	ClassDB::bind_method(D_METHOD("get_cmdline_args"), &_OS::get_cmdline_args);
	ClassDB::bind_method(D_METHOD("has_environment", "environment"), &_OS::has_environment);
	ClassDB::bind_method(D_METHOD("get_environment", "environment"), &_OS::get_environment);
	ClassDB::bind_method(D_METHOD("get_ticks_msec"), &_OS::get_ticks_msec);
	ClassDB::bind_method(D_METHOD("get_ticks_usec"), &_OS::get_ticks_usec);
	ClassDB::bind_method(D_METHOD("get_unix_time"), &_OS::get_unix_time);
	ClassDB::bind_method(D_METHOD("get_system_time_secs"), &_OS::get_system_time_secs);
	ClassDB::bind_method(D_METHOD("get_system_time_msecs"), &_OS::get_system_time_msecs);
	ClassDB::bind_method(D_METHOD("get_date", "utc"), &_OS::get_date, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("get_time", "utc"), &_OS::get_time, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("get_datetime", "utc"), &_OS::get_datetime, DEFVAL(false));
	ClassDB::bind_method(D_METHOD("delay_usec", "usec"), &_OS::delay_usec);
	ClassDB::bind_method(D_METHOD("delay_msec", "msec"), &_OS::delay_msec);
	ClassDB::bind_method(D_METHOD("get_process_id"), &_OS::get_process_id);
	ClassDB::bind_method(D_METHOD("get_exit_code"), &_OS::get_exit_code);
	ClassDB::bind_method(D_METHOD("set_exit_code", "code"), &_OS::set_exit_code);
	ClassDB::bind_method(D_METHOD("get_executable_path"), &_OS::get_executable_path);
	ClassDB::bind_method(D_METHOD("get_user_data_dir"), &_OS::get_user_data_dir);
	// The three defaults cover blocking, output and read_stderr, so a script has to give only the
	// path and the arguments.
	ClassDB::bind_method(D_METHOD("execute", "path", "arguments", "blocking", "output", "read_stderr"), &_OS::execute, DEFVAL(true), DEFVAL(Array()), DEFVAL(false));
	ClassDB::bind_method(D_METHOD("kill", "pid"), &_OS::kill);
}

// --- _Engine ---

_Engine *_Engine::singleton = nullptr;

_Engine::_Engine() {
	singleton = this;
}

// Follows the same rule as _OS: an instance that has been replaced leaves the newer pointer alone.
_Engine::~_Engine() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

void _Engine::set_iterations_per_second(int p_ips) {
	Engine::get_singleton()->set_iterations_per_second(p_ips);
}

int _Engine::get_iterations_per_second() const {
	return Engine::get_singleton()->get_iterations_per_second();
}

void _Engine::set_physics_jitter_fix(float p_threshold) {
	Engine::get_singleton()->set_physics_jitter_fix(p_threshold);
}

float _Engine::get_physics_jitter_fix() const {
	return Engine::get_singleton()->get_physics_jitter_fix();
}

void _Engine::set_target_fps(int p_fps) {
	Engine::get_singleton()->set_target_fps(p_fps);
}

int _Engine::get_target_fps() const {
	// The cast drops any fraction, so scripts see the same integer type that set_target_fps takes.
	return int(Engine::get_singleton()->get_target_fps());
}

void _Engine::set_time_scale(float p_scale) {
	Engine::get_singleton()->set_time_scale(p_scale);
}

float _Engine::get_time_scale() const {
	return Engine::get_singleton()->get_time_scale();
}

float _Engine::get_frames_per_second() const {
	return Engine::get_singleton()->get_frames_per_second();
}

uint64_t _Engine::get_frames_drawn() const {
	return Engine::get_singleton()->get_frames_drawn();
}

uint64_t _Engine::get_physics_frames() const {
	return Engine::get_singleton()->get_physics_frames();
}

uint64_t _Engine::get_idle_frames() const {
	return Engine::get_singleton()->get_idle_frames();
}

bool _Engine::is_in_physics_frame() const {
	return Engine::get_singleton()->is_in_physics_frame();
}

bool _Engine::has_singleton(const String &p_name) const {
	return Engine::get_singleton()->has_singleton(p_name);
}

// Named differently from the static get_singleton, which returns the wrapper itself; this one
// looks up an object by name in the engine.
Object *_Engine::get_singleton_object(const String &p_name) const {
	return Engine::get_singleton()->get_singleton_object(p_name);
}

Dictionary _Engine::get_version_info() const {
	return Engine::get_singleton()->get_version_info();
}

void _Engine::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_iterations_per_second", "iterations_per_second"), &_Engine::set_iterations_per_second);
	ClassDB::bind_method(D_METHOD("get_iterations_per_second"), &_Engine::get_iterations_per_second);
	ClassDB::bind_method(D_METHOD("set_physics_jitter_fix", "physics_jitter_fix"), &_Engine::set_physics_jitter_fix);
	ClassDB::bind_method(D_METHOD("get_physics_jitter_fix"), &_Engine::get_physics_jitter_fix);
	ClassDB::bind_method(D_METHOD("set_target_fps", "target_fps"), &_Engine::set_target_fps);
	ClassDB::bind_method(D_METHOD("get_target_fps"), &_Engine::get_target_fps);
	ClassDB::bind_method(D_METHOD("set_time_scale", "time_scale"), &_Engine::set_time_scale);
	ClassDB::bind_method(D_METHOD("get_time_scale"), &_Engine::get_time_scale);
	ClassDB::bind_method(D_METHOD("get_frames_per_second"), &_Engine::get_frames_per_second);
	ClassDB::bind_method(D_METHOD("get_frames_drawn"), &_Engine::get_frames_drawn);
	ClassDB::bind_method(D_METHOD("get_physics_frames"), &_Engine::get_physics_frames);
	ClassDB::bind_method(D_METHOD("get_idle_frames"), &_Engine::get_idle_frames);
	ClassDB::bind_method(D_METHOD("is_in_physics_frame"), &_Engine::is_in_physics_frame);
	ClassDB::bind_method(D_METHOD("has_singleton", "name"), &_Engine::has_singleton);
	// Scripts call this lookup "get_singleton", although the C++ method has another name.
	ClassDB::bind_method(D_METHOD("get_singleton", "name"), &_Engine::get_singleton_object);
	ClassDB::bind_method(D_METHOD("get_version_info"), &_Engine::get_version_info);

	// Properties refer to their setter and getter by the names bound above, so renaming one there
	// means changing it here too. Values that have only a getter, such as the frame counters, stay
	// plain methods.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "iterations_per_second"), "set_iterations_per_second", "get_iterations_per_second");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "target_fps"), "set_target_fps", "get_target_fps");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "time_scale"), "set_time_scale", "get_time_scale");
	ADD_PROPERTY(PropertyInfo(Variant::REAL, "physics_jitter_fix"), "set_physics_jitter_fix", "get_physics_jitter_fix");
}
