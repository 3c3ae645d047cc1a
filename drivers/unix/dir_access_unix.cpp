/*
 * Lists, creates, renames and removes directory entries through POSIX calls, converting engine
 * strings to UTF-8 on the way out and native names back on the way in. A listing starts with
 * list_dir_begin and continues with get_next until that returns an empty string, at which point
 * the stream is already closed. The directory and hidden flags describe the entry returned last
 * and are reset when the listing ends.
 */
#include "drivers/unix/dir_access_unix.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

static String utf8_of(const char *p_native) {
	String s;
	if (s.parse_utf8(p_native)) {
		// Not valid UTF-8: keep the bytes one character each.
		s = String(p_native);
	}
	return s;
}

DirAccessUnix::DirAccessUnix() {
	char buf[PATH_MAX];
	current_dir = getcwd(buf, sizeof(buf)) ? utf8_of(buf) : String("/");
}

Error DirAccessUnix::list_dir_begin() {
	// Closes a listing that is still open, since overwriting dir_stream would leak it.
	list_dir_end();
	dir_stream = opendir(current_dir.utf8().get_data());
	return dir_stream ? OK : ERR_CANT_OPEN;
}

String DirAccessUnix::get_next() {
	if (!dir_stream) {
		return String();
	}
	while (dirent *entry = readdir(dir_stream)) {
		String name = utf8_of(entry->d_name);
		if (name == "." || name == "..") {
			continue;
		}
		struct stat st;
		String full = current_dir.plus_file(name);
		// stat follows symbolic links, so a link to a directory counts as one; a dangling link
		// gives false.
		_cisdir = stat(full.utf8().get_data(), &st) == 0 && S_ISDIR(st.st_mode);
		_cishidden = name.begins_with(".");
		return name;
	}
	list_dir_end();
	return String();
}

void DirAccessUnix::list_dir_end() {
	if (dir_stream) {
		closedir(dir_stream);
		dir_stream = nullptr;
	}
	_cisdir = false;
	_cishidden = false;
}

Error DirAccessUnix::change_dir(const String &p_dir) {
	CharString target = fix_path(p_dir).utf8();
	char resolved[PATH_MAX];
	// realpath resolves links and ".." and fails on a missing path, so current_dir stays absolute
	// and changes only on success.
	if (!realpath(target.get_data(), resolved)) {
		return ERR_INVALID_PARAMETER;
	}
	struct stat st;
	if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) {
		return ERR_INVALID_PARAMETER;
	}
	current_dir = utf8_of(resolved);
	return OK;
}

Error DirAccessUnix::make_dir(const String &p_dir) {
	CharString target = fix_path(p_dir).utf8();
	if (mkdir(target.get_data(), S_IRWXU | S_IRWXG | S_IRWXO) == 0) {
		return OK;
	}
	return errno == EEXIST ? ERR_ALREADY_EXISTS : ERR_CANT_CREATE;
}

bool DirAccessUnix::file_exists(const String &p_file) {
	struct stat st;
	CharString target = fix_path(p_file).utf8();
	return stat(target.get_data(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirAccessUnix::dir_exists(const String &p_dir) {
	struct stat st;
	CharString target = fix_path(p_dir).utf8();
	return stat(target.get_data(), &st) == 0 && S_ISDIR(st.st_mode);
}

Error DirAccessUnix::rename(const String &p_from, const String &p_to) {
	CharString from = fix_path(p_from).utf8();
	CharString to = fix_path(p_to).utf8();
	return ::rename(from.get_data(), to.get_data()) == 0 ? OK : FAILED;
}

Error DirAccessUnix::remove(const String &p_name) {
	CharString target = fix_path(p_name).utf8();
	struct stat st;
	// lstat looks at the link itself, so a link to a directory is unlinked and its target stays.
	// rmdir refuses a directory that is not empty.
	if (lstat(target.get_data(), &st) != 0) {
		return FAILED;
	}
	int err = S_ISDIR(st.st_mode) ? rmdir(target.get_data()) : unlink(target.get_data());
	return err == 0 ? OK : FAILED;
}

DirAccessUnix::~DirAccessUnix() {
	list_dir_end();
}
