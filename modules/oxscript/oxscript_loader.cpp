/*
 * Connects script files to the resource system. The loader picks the form by extension, compiled
 * token buffers or source text, fills a script object and hands it out; the saver writes the
 * source text back. The key for encrypted files is read from the environment when it is asked for.
 */
#include "modules/oxscript/oxscript_loader.h"

#include "core/os/file_access.h"
#include "core/os/os.h"
#include "modules/oxscript/oxscript.h"

Ref<Resource> ResourceFormatLoaderOXScript::load(const String &p_path, const String &, Error *r_error) {
	// Failure is stored first, so an early return below reports it without setting it again.
	if (r_error) {
		*r_error = ERR_FILE_CANT_OPEN;
	}
	Ref<OXScript> script(memnew(OXScript));
	String ext = p_path.get_extension().to_lower();
	if (ext == "oxc" || ext == "oxe") {
		script->set_script_path(p_path);
		script->set_path(p_path);
		Error err = script->load_byte_code(p_path);
		ERR_FAIL_COND_V(err != OK, RES());
	} else {
		Error err = script->load_source_code(p_path);
		ERR_FAIL_COND_V(err != OK, RES());
		// Both paths are set before reload, so they are known while the text is compiled.
		script->set_script_path(p_path);
		script->set_path(p_path);
		// A script that does not compile is still handed out, invalid.
		script->reload();
	}
	if (r_error) {
		*r_error = OK;
	}
	return script;
}

Vector<uint8_t> ResourceFormatLoaderOXScript::get_script_encryption_key() {
	OS *os = OS::get_singleton();
	if (!os || !os->has_environment(SCRIPT_KEY_VARIABLE)) {
		return Vector<uint8_t>();
	}
	// The key itself is never printed, not even when it is malformed.
	String text = os->get_environment(SCRIPT_KEY_VARIABLE);
	Vector<uint8_t> key;
	// Two digits make one byte: 1f gives 1 * 16 + 15 = 31, so 64 digits fill the 32 bytes. A wrong
	// length skips the loop and leaves the key empty.
	if (text.length() == 64) {
		key.resize(32);
		for (int i = 0; i < 32; i++) {
			int high = hex_digit(text[2 * i]);
			int low = hex_digit(text[2 * i + 1]);
			if (high < 0 || low < 0) {
				// One bad digit drops the bytes read so far, so a partial key is not returned and
				// the size test below reports it.
				key.clear();
				break;
			}
			key.set(i, uint8_t(high * 16 + low));
		}
	}
	if (key.size() != 32) {
		ERR_PRINT("The script encryption key in OXBOW_SCRIPT_ENCRYPTION_KEY must be 64 hexadecimal digits.");
	}
	return key;
}

void ResourceFormatLoaderOXScript::get_recognized_extensions(Vector<String> *p_extensions) const {
	p_extensions->push_back("ox");
	p_extensions->push_back("oxc");
	p_extensions->push_back("oxe");
}

bool ResourceFormatLoaderOXScript::handles_type(const String &p_type) const {
	return p_type == "Script" || p_type == "OXScript";
}

String ResourceFormatLoaderOXScript::get_resource_type(const String &p_path) const {
	String ext = p_path.get_extension().to_lower();
	return ext == "ox" || ext == "oxc" || ext == "oxe" ? String("OXScript") : String();
}

Error ResourceFormatSaverOXScript::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t) {
	Ref<OXScript> sqscr = p_resource;
	ERR_FAIL_COND_V(sqscr.is_null(), ERR_INVALID_PARAMETER);
	Error err;
	FileAccess *file = FileAccess::open(p_path, FileAccess::WRITE, &err);
	ERR_FAIL_COND_V(err, err);
	file->store_string(sqscr->get_source_code());
	// Read before the file object is closed and deleted, so a failed write can still be reported.
	Error write_error = file->get_error();
	file->close();
	memdelete(file);
	if (write_error != OK && write_error != ERR_FILE_EOF) {
		return ERR_CANT_CREATE;
	}
	return OK;
}

bool ResourceFormatSaverOXScript::recognize(const Ref<Resource> &p_resource) const {
	return Object::cast_to<OXScript>(p_resource.ptr()) != nullptr;
}

void ResourceFormatSaverOXScript::get_recognized_extensions(const Ref<Resource> &p_resource, Vector<String> *p_extensions) const {
	if (Object::cast_to<OXScript>(p_resource.ptr())) {
		p_extensions->push_back("ox");
	}
}
