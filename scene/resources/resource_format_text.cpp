/*
 * Reads and writes resources and scenes in a tagged text format. For loading, open parses the
 * header, then poll consumes the sections in file order: external resources, sub-resources, and
 * last either one main resource or the node tags, which build_packed_scene turns into a
 * PackedScene. The value parser calls back into the loader for ExtResource and SubResource, so
 * definitions have to come before their uses. For saving, the values are walked first to sort
 * resources into external and internal ones, then the whole text is built in memory and written
 * out at the end.
 */
#include "scene/resources/resource_format_text.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "scene/resources/packed_scene.h"

#include <algorithm>
#include <vector>

// --- Scenes

// The owner a node tag without "owner" gets: the root for every node with a
// parent, except a node of an instanced scene that only carries values.
static int implicit_owner(const SceneText::NodeRecord &p_node, int p_type, int p_instance) {
	// -1 means no owner and 0 is the node index of the root.
	if (!p_node.has_parent) {
		return -1;
	}
	// A record with neither a class nor an instance only overrides a node that some instanced
	// scene creates, so it must not claim the root as owner. A record with type "Button" gets 0,
	// one with an instance gets 0, one with only a name and a parent gets -1. A placeholder counts
	// as an instance too, because its flag is bit 30 and leaves the value positive.
	return p_type == SceneState::TYPE_INSTANCED && p_instance < 0 ? -1 : 0;
}

// Replays the parsed records into a fresh SceneState through its add_ methods. Each record is
// reduced to table indices first and then added with them. A null result with r_error_text filled
// in is how failure reaches _poll_scene; the half-filled scene is dropped with its reference.
static Ref<Resource> build_packed_scene(const SceneText &p_scene, const String &p_path, String &r_error_text) {
	Ref<PackedScene> packed;
	packed.instance();
	Ref<SceneState> state = packed->get_state();
	for (const SceneText::NodeRecord &node : p_scene.nodes) {
		if (node.name.empty()) {
			r_error_text = "missing 'name' field from node tag";
			return Ref<Resource>();
		}
		if (state->get_node_count() > 0 && !node.has_parent) {
			r_error_text = "missing 'parent' field from node tag";
			return Ref<Resource>();
		}
		// The root has no parent; one naming a parent would own itself.
		if (state->get_node_count() == 0 && node.has_parent) {
			r_error_text = "the first node tag is the root and cannot have a 'parent' field";
			return Ref<Resource>();
		}
		int name = state->add_name(node.name);
		// Parents and owners named in the file go in as node paths rather than node indices, so a
		// parent may be a node that exists only inside an instanced scene and has no record here.
		int parent = node.has_parent ? state->add_node_path(node.parent) : -1;
		int type = node.type.empty() ? int(SceneState::TYPE_INSTANCED) : state->add_name(node.type);
		int instance = -1;
		if (!node.instance_placeholder.empty()) {
			// The flag sits above the bits of FLAG_MASK, so index and flag share one int: value
			// index 5 becomes 0x40000005.
			instance = state->add_value(node.instance_placeholder) | SceneState::FLAG_INSTANCE_IS_PLACEHOLDER;
		} else if (node.instance.get_type() != Variant::NIL) {
			if (state->get_node_count() == 0 && !node.has_parent) {
				// An instance on the root means inheritance: the scene becomes the base of the
				// whole state, and the root's own instance field stays -1.
				state->set_base_scene(state->add_value(node.instance));
			} else {
				instance = state->add_value(node.instance);
			}
		}
		// This has to follow the lines that settle type and instance, since implicit_owner decides
		// by both.
		int owner = node.has_owner ? state->add_node_path(node.owner) : implicit_owner(node, type, instance);
		int idx = state->add_node(parent, owner, type, name, instance, node.index);
		for (const String &group : node.groups) {
			state->add_node_group(idx, state->add_name(group));
		}
		for (const auto &prop : node.properties) {
			state->add_node_property(idx, state->add_name(prop.first), state->add_value(prop.second));
		}
	}
	for (const SceneText::ConnectionRecord &conn : p_scene.connections) {
		Vector<int> binds;
		for (int i = 0; i < conn.binds.size(); i++) {
			binds.push_back(state->add_value(conn.binds[i]));
		}
		// Both ends are stored as paths, so a connection can reach nodes inside instanced scenes
		// that have no record in this file.
		int from = state->add_node_path(conn.from);
		int to = state->add_node_path(conn.to);
		state->add_connection(from, to, state->add_name(conn.signal), state->add_name(conn.method), conn.flags, binds);
	}
	for (const NodePath &path : p_scene.editable_instances) {
		state->add_editable_instance(path);
	}
	// This sets the path of the state only. _poll_scene gives the resource itself its path, and
	// only if the cache does not hold that path yet.
	state->set_path(p_path);
	return packed;
}

// The loader builds scenes only through this pointer, which keeps its parsing code apart from the
// packed scene types.
ResourceInteractiveLoaderText::SceneBuilder ResourceInteractiveLoaderText::scene_builder = &build_packed_scene;

// Without project settings there is no project root to map to, so the path is only simplified.
static String localize_path(const String &p_path) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	return settings ? settings->localize_path(p_path) : p_path.simplify_path();
}

// --- Loading

ResourceInteractiveLoaderText::ResourceInteractiveLoaderText() {
	// The parser hands userdata back to the two static functions, which cast it to this object.
	// The pointer ties rp to this address, so a copied loader would still call into the one it was
	// copied from.
	rp.userdata = this;
	rp.external_func = _parse_ext_resource_func;
	rp.internal_func = _parse_sub_resource_func;
}

// The loader owns the file from open or recognize onwards, so the callers that pass one in do not
// close it, even when parsing fails.
ResourceInteractiveLoaderText::~ResourceInteractiveLoaderText() {
	delete f;
}

// Records the error, prints it with file and line, and returns it so that callers can fail in one
// statement. The stored error is sticky: poll returns it from then on. p_text may be error_text
// itself, as when a parser message is passed on.
Error ResourceInteractiveLoaderText::_fail(Error p_error, const String &p_text) {
	error = p_error;
	error_text = p_text;
	ERR_PRINT(local_path + ":" + itos(lines) + " - Parse Error: " + error_text);
	return error;
}

Error ResourceInteractiveLoaderText::_read_next_tag() {
	Error err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp);
	if (err == OK) {
		return OK;
	}
	// Running out of input where a tag is required means the file is cut short, so it is reported
	// as corrupt. A cyclic link keeps its own code even at the end of the file, so that it can be
	// told apart from damage.
	if (stream.is_eof() && err != ERR_CYCLIC_LINK) {
		return _fail(ERR_FILE_CORRUPT, "Unexpected end of file");
	}
	return _fail(err, error_text);
}

String ResourceInteractiveLoaderText::_resolve_path(const String &p_path) const {
	if (p_path.find("://") == -1 && p_path.is_rel_path()) {
		return localize_path(local_path.get_base_dir().plus_file(p_path));
	}
	return p_path;
}

Error ResourceInteractiveLoaderText::_make_resource(const String &p_type, Ref<Resource> &r_res) {
	// Only resource classes are made from a file, so a file cannot create
	// (and run the constructor of) any other object.
	if (!ClassDB::can_instance(p_type)) {
		return _fail(ERR_FILE_CORRUPT, "Can't create sub resource of type: " + p_type);
	}
	if (!ClassDB::is_parent_class(p_type, "Resource")) {
		return _fail(ERR_FILE_CORRUPT, "Can't create sub resource of type, because not a resource: " + p_type);
	}
	r_res = Ref<Resource>(Object::cast_to<Resource>(ClassDB::instance(p_type)));
	if (r_res.is_null()) {
		return _fail(ERR_FILE_CORRUPT, "Can't create sub resource of type: " + p_type);
	}
	// This reference keeps the resource alive after its section has been read, until a later
	// section uses it through SubResource.
	resource_cache.push_back(r_res);
	return OK;
}

// Takes over p_f and checks the header. Failures are left in error rather than returned, so
// callers test that afterwards. With p_skip_first_tag the stream stays right behind the header,
// which rename_dependencies needs to learn the file position where the tags start.
void ResourceInteractiveLoaderText::open(FileAccess *p_f, bool p_skip_first_tag) {
	f = p_f;
	stream.f = f;
	error = OK;
	lines = 1;
	VariantParser::Tag tag;
	Error err = VariantParser::parse_tag(&stream, lines, error_text, tag);
	if (err != OK) {
		_fail(err, error_text);
		return;
	}
	// The version is checked before the tag name, so a file from a newer format is reported as
	// such even if its header tag is unknown here.
	if (tag.fields.count("format") && int(tag.fields["format"]) > FORMAT_VERSION) {
		_fail(ERR_FILE_UNRECOGNIZED, "Saved with newer format version");
		return;
	}
	if (tag.name == "ox_scene") {
		is_scene = true;
	} else if (tag.name == "ox_resource") {
		if (!tag.fields.count("type")) {
			_fail(ERR_FILE_CORRUPT, "Missing 'type' field in 'ox_resource' tag");
			return;
		}
		res_type = tag.fields["type"];
	} else {
		_fail(ERR_FILE_UNRECOGNIZED, "Unrecognized file type: " + tag.name);
		return;
	}
	// save leaves load_steps out when there is only one resource, so a missing field is normal and
	// gives 0.
	resources_total = tag.fields.count("load_steps") ? int(tag.fields["load_steps"]) : 0;
	if (!p_skip_first_tag) {
		_read_next_tag();
	}
}

// Handles one section per call, chosen by the tag read ahead in next_tag. OK means there is more
// to do. ERR_FILE_EOF is the successful end, set once resource holds the result, and any other
// value is a failure. Calling again after either end just returns the same code.
Error ResourceInteractiveLoaderText::poll() {
	if (error != OK) {
		return error;
	}
	if (next_tag.name == "ext_resource") {
		return _poll_ext_resource();
	}
	if (next_tag.name == "sub_resource") {
		return _poll_sub_resource();
	}
	if (next_tag.name == "resource") {
		return _poll_main_resource();
	}
	if (next_tag.name == "node") {
		return _poll_scene();
	}
	return _fail(ERR_FILE_CORRUPT, "Unknown tag in file: " + next_tag.name);
}

Error ResourceInteractiveLoaderText::_poll_ext_resource() {
	std::map<String, Variant> &fields = next_tag.fields;
	if (!fields.count("path")) {
		return _fail(ERR_FILE_CORRUPT, "Missing 'path' in external resource tag");
	}
	if (!fields.count("type")) {
		return _fail(ERR_FILE_CORRUPT, "Missing 'type' in external resource tag");
	}
	if (!fields.count("id")) {
		return _fail(ERR_FILE_CORRUPT, "Missing 'id' in external resource tag");
	}
	String path = _resolve_path(fields["path"]);
	String type = fields["type"];
	int id = fields["id"];
	// The path is tested after it has been resolved, so a relative path that climbs out of the
	// project with ".." is refused too, before any load is tried.
	if (!ResourceLoader::is_contained_path(path, true)) {
		return _fail(ERR_FILE_CORRUPT, "[ext_resource] path outside the project: " + path);
	}
	Error err = OK;
	Ref<Resource> res = ResourceLoader::load(path, type, false, &err);
	if (res.is_valid()) {
		// Holding the loaded resource here keeps it alive, so the load by path that
		// _parse_ext_resource does later need not start from a file again.
		resource_cache.push_back(res);
	} else if (err == ERR_CYCLIC_LINK) {
		// A cyclic link ends the load even when missing resources are tolerated.
		return _fail(ERR_CYCLIC_LINK, "[ext_resource] referenced nonexistent resource at: " + path);
	} else if (ResourceLoader::get_abort_on_missing_resources()) {
		return _fail(ERR_FILE_CORRUPT, "[ext_resource] referenced nonexistent resource at: " + path);
	} else {
		// A missing dependency is only reported here and loading goes on; values that refer to it
		// become null.
		ResourceLoader::notify_dependency_error(local_path, path, type);
	}
	// The entry is made even when the load failed. Without it, a later ExtResource with this id
	// would be a parse error instead of a null value with a warning. A repeated id replaces the
	// earlier entry.
	ext_resources[id] = ExtResource{ path, type };
	resource_current++;
	return _read_next_tag();
}

// Collects assignments until the next tag or the end of the file. The tag that ends the section
// has already been consumed from the stream, so it is handed back in r_next and must be processed
// by the caller. r_eof leaves the verdict to the caller: a sub-resource must not end the file, a
// main resource must, and a node may.
Error ResourceInteractiveLoaderText::_read_properties(Vector<std::pair<String, Variant>> &r_props, VariantParser::Tag &r_next, bool &r_eof) {
	r_eof = false;
	while (true) {
		VariantParser::Tag tag;
		String assign;
		Variant value;
		Error err = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, tag, assign, value, &rp);
		if (err == ERR_FILE_EOF) {
			r_eof = true;
			return OK;
		}
		if (err != OK) {
			return _fail(err, error_text);
		}
		if (assign.empty()) {
			r_next = tag;
			return OK;
		}
		r_props.push_back({ assign, value });
	}
}

Error ResourceInteractiveLoaderText::_poll_sub_resource() {
	std::map<String, Variant> &fields = next_tag.fields;
	if (!fields.count("type")) {
		return _fail(ERR_FILE_CORRUPT, "Missing 'type' in external resource tag");
	}
	if (!fields.count("id")) {
		return _fail(ERR_FILE_CORRUPT, "Missing 'index' in external resource tag");
	}
	String type = fields["type"];
	int id = fields["id"];
	String path = local_path + "::" + itos(id);
	Ref<Resource> res;
	// When the path is already cached, res stays null: the cached resource is left as it is, and
	// the properties are parsed only to get past them.
	if (!ResourceCache::has(path)) {
		if (_make_resource(type, res) != OK) {
			return error;
		}
		// The path is set before the section is read, so that the later SubResource lookups by
		// path can find the resource.
		res->set_path(path);
		res->set_subindex(id);
	}
	resource_current++;
	Vector<std::pair<String, Variant>> props;
	bool eof = false;
	VariantParser::Tag following;
	// Set only while this section's values are parsed, so that _parse_sub_resource can recognise a
	// reference to the section itself. It is cleared before the error test, so a failed read
	// leaves no stale path behind.
	reading_sub_path = path;
	Error read = _read_properties(props, following, eof);
	reading_sub_path = String();
	if (read != OK) {
		return error;
	}
	if (eof) {
		return _fail(ERR_FILE_CORRUPT, "Premature end of file while parsing [sub_resource]");
	}
	// Properties are applied in file order once the whole section has parsed, so a syntax error
	// leaves no partly filled resource.
	for (const auto &prop : props) {
		if (res.is_valid()) {
			res->set(prop.first, prop.second);
		}
	}
	next_tag = following;
	return OK;
}

Error ResourceInteractiveLoaderText::_poll_main_resource() {
	if (is_scene) {
		return _fail(ERR_FILE_CORRUPT, "found the 'resource' tag on a scene file!");
	}
	Ref<Resource> res;
	if (_make_resource(res_type, res) != OK) {
		return error;
	}
	resource_current++;
	Vector<std::pair<String, Variant>> props;
	bool eof = false;
	VariantParser::Tag following;
	if (_read_properties(props, following, eof) != OK) {
		return error;
	}
	// The main resource closes the file. A tag after it would be out of reach of any later
	// reference, so it is an error.
	if (!eof) {
		return _fail(ERR_FILE_CORRUPT, "Extra tag found when parsing main resource file");
	}
	for (const auto &prop : props) {
		res->set(prop.first, prop.second);
	}
	resource = res;
	String path = res_path.empty() ? local_path : res_path;
	// A path that is already cached stays with the resource holding it; the new one is returned
	// without a path of its own.
	if (!ResourceCache::has(path)) {
		resource->set_path(path);
	}
	resource->set_as_translation_remapped(translation_remapped);
	// This is the success signal that ends polling, not a failure.
	error = ERR_FILE_EOF;
	return error;
}

// Turns one node tag and the assignments below it into a NodeRecord. No node is created here; the
// fields are only converted and the record is appended. The tag that follows is returned through
// r_next.
Error ResourceInteractiveLoaderText::_read_node(const VariantParser::Tag &p_tag, VariantParser::Tag &r_next, bool &r_eof) {
	const std::map<String, Variant> &fields = p_tag.fields;
	SceneText::NodeRecord node;
	// field keeps the Variant as parsed, which the instance needs because it is an object;
	// text_field gives an empty string for a missing key.
	auto field = [&](const char *p_key) { return fields.count(p_key) ? fields.at(p_key) : Variant(); };
	auto text_field = [&](const char *p_key) { return fields.count(p_key) ? String(fields.at(p_key)) : String(); };
	node.name = text_field("name");
	node.type = text_field("type");
	// Presence is stored apart from the path, because a node without a parent is the root, while
	// an empty or "." path could not tell that on its own.
	node.has_parent = fields.count("parent");
	node.parent = field("parent");
	node.has_owner = fields.count("owner");
	node.owner = field("owner");
	node.index = fields.count("index") ? int(field("index")) : -1;
	node.instance = field("instance");
	if (fields.count("instance_placeholder")) {
		// The root's instance names the scene it inherits from, which is needed right away, so it
		// cannot be put off with a placeholder.
		if (scene.nodes.empty() && !node.has_parent) {
			return _fail(ERR_FILE_CORRUPT, "Instance Placeholder can't be used for inheritance.");
		}
		node.instance_placeholder = text_field("instance_placeholder");
	}
	Array groups = field("groups");
	for (int i = 0; i < groups.size(); i++) {
		node.groups.push_back(groups[i]);
	}
	if (_read_properties(node.properties, r_next, r_eof) != OK) {
		return error;
	}
	scene.nodes.push_back(node);
	return OK;
}

Error ResourceInteractiveLoaderText::_read_connection(const VariantParser::Tag &p_tag) {
	const std::map<String, Variant> &fields = p_tag.fields;
	static const char *const required[] = { "from", "to", "signal", "method" };
	for (const char *key : required) {
		if (!fields.count(key)) {
			return _fail(ERR_FILE_CORRUPT, String("missing '") + key + "' field from connection tag");
		}
	}
	SceneText::ConnectionRecord conn;
	conn.from = fields.at("from");
	conn.to = fields.at("to");
	conn.signal = fields.at("signal");
	conn.method = fields.at("method");
	// _write_scene leaves flags out when they equal Object::CONNECT_PERSIST, so this default must
	// match that constant for a connection to survive saving and loading.
	conn.flags = fields.count("flags") ? int(fields.at("flags")) : 2;
	conn.binds = fields.count("binds") ? Array(fields.at("binds")) : Array();
	scene.connections.push_back(conn);
	return OK;
}

// Reads every remaining tag of the scene in a single poll and then builds the scene. The records
// gather in scene first, because the builder wants all nodes before the connections.
Error ResourceInteractiveLoaderText::_poll_scene() {
	if (!is_scene) {
		return _fail(ERR_FILE_CORRUPT, "found the 'node' tag on a resource file!");
	}
	VariantParser::Tag tag = next_tag;
	bool eof = false;
	while (!eof) {
		VariantParser::Tag next;
		if (tag.name == "node") {
			if (_read_node(tag, next, eof) != OK) {
				return error;
			}
			// _read_node had to read up to the next tag to find where its properties end, so the
			// loop must not read another one here. If the file ended instead, eof stops the loop
			// before this empty tag is looked at.
			tag = next;
			continue;
		}
		if (tag.name == "connection") {
			if (_read_connection(tag) != OK) {
				return error;
			}
		} else if (tag.name == "editable") {
			if (!tag.fields.count("path")) {
				return _fail(ERR_FILE_CORRUPT, "missing 'path' field from connection tag");
			}
			scene.editable_instances.push_back(NodePath(tag.fields["path"]));
		} else {
			return _fail(ERR_FILE_CORRUPT, "Unknown tag in file: " + tag.name);
		}
		Error err = VariantParser::parse_tag(&stream, lines, error_text, next, &rp);
		// Connection and editable tags have no body, so the file may end after any of them; a
		// parse error at the end of the stream is taken as that normal end.
		if (err != OK && stream.is_eof()) {
			eof = true;
		} else if (err != OK) {
			return _fail(ERR_FILE_CORRUPT, error_text);
		}
		tag = next;
	}
	String text;
	resource = scene_builder(scene, res_path.empty() ? local_path : res_path, text);
	if (resource.is_null()) {
		return _fail(ERR_FILE_CORRUPT, text);
	}
	String path = res_path.empty() ? local_path : res_path;
	if (!ResourceCache::has(path)) {
		resource->set_path(path);
	}
	resource->set_as_translation_remapped(translation_remapped);
	error = ERR_FILE_EOF;
	return error;
}

// The number and ")" after "ExtResource(" or "SubResource(".
static Error read_resource_id(VariantParser::Stream *p_stream, int &r_id, int &r_line, String &r_err_str) {
	VariantParser::Token token;
	Error err = VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (err != OK) {
		return err;
	}
	if (token.type != VariantParser::TK_NUMBER) {
		r_err_str = "Expected number (sub-resource index)";
		return ERR_PARSE_ERROR;
	}
	r_id = token.value;
	return OK;
}

static Error expect_close(VariantParser::Stream *p_stream, int &r_line, String &r_err_str) {
	VariantParser::Token token;
	Error err = VariantParser::get_token(p_stream, token, r_line, r_err_str);
	if (err != OK) {
		return err;
	}
	if (token.type != VariantParser::TK_PARENTHESIS_CLOSE) {
		r_err_str = "Expected ')'";
		return ERR_PARSE_ERROR;
	}
	return OK;
}

// The parser takes plain function pointers, so this static function only leads back to the object
// stored in rp.userdata.
Error ResourceInteractiveLoaderText::_parse_ext_resource_func(void *p_self, VariantParser::Stream *p_stream, Variant &r_res, int &r_line, String &r_err_str) {
	return static_cast<ResourceInteractiveLoaderText *>(p_self)->_parse_ext_resource(p_stream, r_res, r_line, r_err_str);
}

Error ResourceInteractiveLoaderText::_parse_sub_resource_func(void *p_self, VariantParser::Stream *p_stream, Variant &r_res, int &r_line, String &r_err_str) {
	return static_cast<ResourceInteractiveLoaderText *>(p_self)->_parse_sub_resource(p_stream, r_res, r_line, r_err_str);
}

// Resolves ExtResource( id ) through the table filled by _poll_ext_resource. An id that was never
// declared is a parse error, but a declared resource that does not load gives a null value and a
// warning, so the rest of the file can still be read.
Error ResourceInteractiveLoaderText::_parse_ext_resource(VariantParser::Stream *p_stream, Variant &r_res, int &r_line, String &r_err_str) {
	int id = 0;
	Error err = read_resource_id(p_stream, id, r_line, r_err_str);
	if (err != OK) {
		return err;
	}
	auto it = ext_resources.find(id);
	if (it == ext_resources.end()) {
		r_err_str = "Can't load cached ext-resource #" + itos(id);
		return ERR_PARSE_ERROR;
	}
	Error load_err = OK;
	Ref<Resource> res = ResourceLoader::load(it->second.path, it->second.type, false, &load_err);
	if (res.is_null()) {
		WARN_PRINT("Couldn't load external resource: " + it->second.path);
	}
	r_res = res;
	return expect_close(p_stream, r_line, r_err_str);
}

// Resolves SubResource( id ) by its cache path. The section with that id must stand earlier in the
// file, unless the resource is cached already; a forward reference finds nothing and fails.
Error ResourceInteractiveLoaderText::_parse_sub_resource(VariantParser::Stream *p_stream, Variant &r_res, int &r_line, String &r_err_str) {
	int id = 0;
	Error err = read_resource_id(p_stream, id, r_line, r_err_str);
	if (err != OK) {
		return err;
	}
	String path = local_path + "::" + itos(id);
	// A sub-resource holding itself would form a reference cycle that is
	// never freed, so every load of such a file would leak it.
	if (path == reading_sub_path) {
		r_err_str = "Sub-resource refers to itself: " + path;
		return ERR_PARSE_ERROR;
	}
	Ref<Resource> res = ResourceCache::get(path);
	if (res.is_null()) {
		r_err_str = "Can't load cached sub-resource: " + path;
		return ERR_PARSE_ERROR;
	}
	r_res = res;
	return expect_close(p_stream, r_line, r_err_str);
}

// Reads only the header to learn the type, without loading anything. It calls the parser directly
// rather than through _fail, so an unreadable file gives an empty string and prints no parse error
// from here.
String ResourceInteractiveLoaderText::recognize(FileAccess *p_f) {
	f = p_f;
	stream.f = f;
	VariantParser::Tag tag;
	if (VariantParser::parse_tag(&stream, lines, error_text, tag) != OK) {
		return String();
	}
	if (tag.name == "ox_scene") {
		return "PackedScene";
	}
	return tag.name == "ox_resource" && tag.fields.count("type") ? String(tag.fields["type"]) : String();
}

void ResourceInteractiveLoaderText::get_dependencies(FileAccess *p_f, Vector<String> *p_dependencies, bool p_add_types) {
	open(p_f);
	ERR_FAIL_COND(error != OK);
	while (next_tag.name == "ext_resource") {
		std::map<String, Variant> &fields = next_tag.fields;
		if (!fields.count("type")) {
			_fail(ERR_FILE_CORRUPT, "Missing 'type' in external resource tag");
			return;
		}
		if (!fields.count("id")) {
			_fail(ERR_FILE_CORRUPT, "Missing 'index' in external resource tag");
			return;
		}
		String path = _resolve_path(fields["path"]);
		if (p_add_types) {
			path += "::" + String(fields["type"]);
		}
		p_dependencies->push_back(path);
		Error err = VariantParser::parse_tag(&stream, lines, error_text, next_tag, &rp);
		if (err != OK) {
			print_line(error_text + " - " + itos(lines));
			_fail(ERR_FILE_CORRUPT, "Unexpected end of file");
			return;
		}
	}
}

// The header written when dependencies are renamed.
static String rename_header(bool p_is_scene, const String &p_type, int p_steps) {
	// Unlike in save, load_steps is written whatever its value, and the version becomes the
	// current FORMAT_VERSION.
	String fields = "load_steps=" + itos(p_steps) + " format=" + itos(ResourceInteractiveLoaderText::FORMAT_VERSION) + "]\n\n";
	return p_is_scene ? "[ox_scene " + fields : "[ox_resource type=\"" + p_type + "\" " + fields;
}

// Rewrites the header and the external resource tags with the paths in p_map, then copies the rest
// of the file byte for byte. The ids are kept, so the ExtResource references in the copied part
// still match. A file without external resources is left untouched.
Error ResourceInteractiveLoaderText::rename_dependencies(FileAccess *p_f, const String &p_path, const std::unordered_map<String, String, StringHasher> &p_map) {
	open(p_f, true);
	ERR_FAIL_COND_V(error != OK, error);
	String base = p_path.get_base_dir();
	String out;
	bool started = false;
	// Marks where the unchanged part begins. It moves behind each external tag that is rewritten,
	// so when another tag ends the loop, that tag is still included in the copy.
	uint64_t tag_start = f->get_position();
	while (true) {
		VariantParser::Tag tag;
		Error err = VariantParser::parse_tag(&stream, lines, error_text, tag);
		if (err != OK) {
			// The end of the file: nothing follows the external resources.
			if (!stream.is_eof()) {
				error = ERR_FILE_CORRUPT;
				ERR_FAIL_V(error);
			}
			tag_start = f->get_len();
			break;
		}
		if (tag.name != "ext_resource") {
			break;
		}
		if (!tag.fields.count("path") || !tag.fields.count("id") || !tag.fields.count("type")) {
			error = ERR_FILE_CORRUPT;
			ERR_FAIL_V(error);
		}
		if (!started) {
			out = rename_header(is_scene, res_type, resources_total);
			started = true;
		}
		String path = tag.fields["path"];
		bool relative = !path.begins_with("res://");
		if (relative) {
			path = base.plus_file(path).simplify_path();
		}
		auto it = p_map.find(path);
		if (it != p_map.end()) {
			path = it->second;
		}
		if (relative) {
			path = base.path_to_file(path);
		}
		out += "[ext_resource path=\"" + path.c_escape() + "\" type=\"" + String(tag.fields["type"]) + "\" id=" + itos(int(tag.fields["id"])) + "]\n";
		tag_start = f->get_position();
	}
	if (!started) {
		return OK;
	}
	CharString head = out.utf8();
	uint64_t rest_len = f->get_len() - tag_start;
	std::vector<uint8_t> rest(rest_len);
	// The remainder is read into memory before the writer opens, since it writes to the same path.
	// The buffer then shrinks to the number of bytes that were really read.
	f->seek(tag_start);
	rest.resize(f->get_buffer(rest.data(), rest_len));
	// Each rewritten tag line ends with its own newline already.
	if (!rest.empty() && rest[0] == '\n') {
		rest.erase(rest.begin());
	}
	AtomicFileWriter writer;
	if (writer.open(p_path) != OK) {
		return ERR_CANT_CREATE;
	}
	writer.get_file()->store_buffer(reinterpret_cast<const uint8_t *>(head.get_data()), head.length());
	writer.get_file()->store_buffer(rest.data(), rest.size());
	return writer.commit() == OK ? OK : ERR_CANT_CREATE;
}

// Opens the file and parses its header. r_error tells only whether the file could be opened; a bad
// header is found in the returned loader's own error.
Ref<ResourceInteractiveLoaderText> ResourceFormatLoaderText::_open(const String &p_path, bool p_skip_first_tag, Error *r_error) {
	Error err = OK;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (r_error) {
		*r_error = f ? OK : ERR_CANT_OPEN;
	}
	if (!f) {
		return Ref<ResourceInteractiveLoaderText>();
	}
	Ref<ResourceInteractiveLoaderText> ria = memnew(ResourceInteractiveLoaderText);
	// The paths must be set before open, which uses local_path in its error messages and for
	// resolving references.
	ria->local_path = localize_path(p_path);
	ria->res_path = ria->local_path;
	ria->open(f, p_skip_first_tag);
	return ria;
}

Ref<ResourceInteractiveLoader> ResourceFormatLoaderText::load_interactive(const String &p_path, const String &, Error *r_error) {
	Error err = ERR_CANT_OPEN;
	Ref<ResourceInteractiveLoaderText> ria = _open(p_path, false, &err);
	if (ria.is_valid()) {
		// Merges the two kinds of failure, so a file that opens but has a bad header also gives a
		// null loader.
		err = ria->get_error();
	}
	if (r_error) {
		*r_error = err;
	}
	ERR_FAIL_COND_V(err != OK, Ref<ResourceInteractiveLoader>());
	return ria;
}

void ResourceFormatLoaderText::get_recognized_extensions(Vector<String> *p_extensions) const {
	p_extensions->push_back("tscn");
	p_extensions->push_back("tres");
}

// The extension settles the type of a scene without touching the file. A .tres file can hold any
// resource type, so its header has to be read.
String ResourceFormatLoaderText::get_resource_type(const String &p_path) const {
	String extension = p_path.get_extension().to_lower();
	if (extension == "tscn") {
		return "PackedScene";
	}
	if (extension != "tres") {
		return String();
	}
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		return String();
	}
	Ref<ResourceInteractiveLoaderText> ria = memnew(ResourceInteractiveLoaderText);
	ria->local_path = localize_path(p_path);
	return ria->recognize(f);
}

void ResourceFormatLoaderText::get_dependencies(const String &p_path, Vector<String> *p_dependencies, bool p_add_types) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		return;
	}
	Ref<ResourceInteractiveLoaderText> ria = memnew(ResourceInteractiveLoaderText);
	ria->local_path = localize_path(p_path);
	ria->res_path = ria->local_path;
	ria->get_dependencies(f, p_dependencies, p_add_types);
}

Error ResourceFormatLoaderText::rename_dependencies(const String &p_path, const std::unordered_map<String, String, StringHasher> &p_map) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		return ERR_CANT_OPEN;
	}
	Ref<ResourceInteractiveLoaderText> ria = memnew(ResourceInteractiveLoaderText);
	ria->local_path = localize_path(p_path);
	ria->res_path = ria->local_path;
	return ria->rename_dependencies(f, p_path, p_map);
}

// --- Saving

String resource_text_property_name(const String &p_name) {
	// Printable ASCII without "=" or a quote is written bare. Anything else would confuse the
	// parser about where the name ends, so it is quoted: my prop becomes "my prop". Backslashes
	// are escaped before quotes; in the other order the backslashes added for the quotes would be
	// doubled.
	for (int i = 0; i < p_name.length(); i++) {
		CharType c = p_name[i];
		if (c < 33 || c > 126 || c == '=' || c == '"') {
			return "\"" + p_name.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
		}
	}
	return p_name.empty() ? String("\"\"") : p_name;
}

// Walks a value depth first and files each resource it meets as external or internal. A resource
// joins saved_resources only after everything it refers to, so the sections come out with
// definitions before uses and the main resource last.
void ResourceFormatSaverTextInstance::_find_resources(const Variant &p_variant, bool p_main) {
	// Deeper nesting than any real file has is cut off, not followed.
	if (nesting >= VariantParser::MAX_DEPTH) {
		// This return comes before the increment, so the counter stays balanced.
		return;
	}
	nesting++;
	if (p_variant.get_type() == Variant::OBJECT) {
		Ref<Resource> res = p_variant;
		if (res.is_valid() && !external_resources.count(res)) {
			String path = res->get_path();
			// A path without "::" means the resource has a file of its own and is only referred
			// to, unless bundling is on. p_main exempts the resource being saved, which would
			// otherwise become a reference to its own file.
			if (!p_main && !bundle_resources && !path.empty() && path.find("::") == -1) {
				int index = int(external_resources.size());
				external_resources[res] = index;
			} else if (!resource_set.count(res) && visiting.insert(res).second) {
				Vector<PropertyInfo> listed;
				res->get_property_list(&listed);
				std::vector<PropertyInfo> props(listed.begin(), listed.end());
				// Sorting by name makes the external numbers and the order of the sections
				// independent of the order in which the properties are listed.
				std::sort(props.begin(), props.end(), [](const PropertyInfo &a, const PropertyInfo &b) { return a.name < b.name; });
				for (const PropertyInfo &prop : props) {
					if (prop.usage & PROPERTY_USAGE_STORAGE) {
						_find_resources(res->get(prop.name));
					}
				}
				visiting.erase(res);
				resource_set.insert(res);
				saved_resources.push_back(res);
			}
		}
	} else if (p_variant.get_type() == Variant::ARRAY) {
		Array array = p_variant;
		for (int i = 0; i < array.size(); i++) {
			_find_resources(array[i]);
		}
	} else if (p_variant.get_type() == Variant::DICTIONARY) {
		Dictionary dict = p_variant;
		Array values = dict.values();
		for (int i = 0; i < values.size(); i++) {
			_find_resources(values[i]);
		}
	}
	nesting--;
}

String ResourceFormatSaverTextInstance::_write_resource_func(void *p_ud, Object *p_resource) {
	return static_cast<ResourceFormatSaverTextInstance *>(p_ud)->_write_resource(p_resource);
}

// Gives the text for a reference inside a value. External numbers are stored from 0 and written
// from 1, while internal ids are written as they are. An internal resource is known here only once
// its section has been started, so a reference back to a later section in a cycle ends up as null
// with an error.
String ResourceFormatSaverTextInstance::_write_resource(Object *p_resource) {
	Ref<Resource> res(Object::cast_to<Resource>(p_resource));
	auto ext = external_resources.find(res);
	if (ext != external_resources.end()) {
		return "ExtResource( " + itos(ext->second + 1) + " )";
	}
	auto in = internal_resources.find(res);
	if (in != internal_resources.end()) {
		return "SubResource( " + itos(in->second) + " )";
	}
	String path = res.is_valid() ? res->get_path() : String();
	if (!path.empty() && path.find("::") == -1) {
		if (relative_paths) {
			path = local_path.get_base_dir().path_to_file(path);
		}
		return "Resource( \"" + path + "\" )";
	}
	ERR_PRINT("Resource was not pre cached for the resource section, bug?");
	return "null";
}

Error ResourceFormatSaverTextInstance::_write_properties(const Ref<Resource> &p_res, String &r_text) {
	Vector<PropertyInfo> props;
	p_res->get_property_list(&props);
	for (const PropertyInfo &prop : props) {
		if (!(prop.usage & PROPERTY_USAGE_STORAGE) || (skip_editor && prop.name.begins_with("__editor"))) {
			continue;
		}
		Variant value = p_res->get(prop.name);
		bool valid = false;
		Variant default_value = ClassDB::class_get_default_property_value(p_res->get_class_name(), prop.name, &valid);
		// A property equal to its class default is left out, as a newly made object has it anyway.
		// The types must match as well, so a value that compares equal but has another type is
		// still written.
		if (valid && default_value.get_type() != Variant::NIL && default_value.get_type() == value.get_type() && default_value == value) {
			continue;
		}
		// Null objects are left out unless the property asks for them, whether the null arrives as
		// an empty object or, as tested next, as a nil value.
		if (prop.type == Variant::OBJECT && value.get_type() == Variant::OBJECT && !value.get_object() && !(prop.usage & Resource::USAGE_STORE_IF_NULL)) {
			continue;
		}
		if (prop.type == Variant::OBJECT && value.get_type() == Variant::NIL && !(prop.usage & Resource::USAGE_STORE_IF_NULL)) {
			continue;
		}
		String text;
		Error err = VariantWriter::write_to_string(value, text, _write_resource_func, this);
		if (err != OK) {
			return err;
		}
		r_text += resource_text_property_name(prop.name) + " = " + text + "\n";
	}
	return OK;
}

// Collects the resources, numbers them, builds the text and only then opens the target. An error
// while converting a value therefore returns before p_path is touched.
Error ResourceFormatSaverTextInstance::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	if (p_path.ends_with(".tscn") && p_resource->is_class("PackedScene")) {
		packed_scene = p_resource;
	}
	local_path = ResourceLoader::localize(p_path);
	relative_paths = p_flags & ResourceSaver::FLAG_RELATIVE_PATHS;
	bundle_resources = p_flags & ResourceSaver::FLAG_BUNDLE_RESOURCES;
	skip_editor = p_flags & ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES;
	takeover_paths = (p_flags & ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS) && p_path.begins_with("res://");
	if (packed_scene.is_valid()) {
		// The scene's values (instanced scenes among them) come first, read
		// from its state rather than through its property list.
		Ref<SceneState> state = Object::cast_to<PackedScene>(packed_scene.ptr())->get_state();
		_find_resources(state->get_bundled_scene()["variants"]);
	}
	_find_resources(p_resource, true);

	String text = packed_scene.is_valid() ? String("[ox_scene ") : "[ox_resource type=\"" + p_resource->get_save_class() + "\" ";
	// The count includes the main resource: two external resources, one sub-resource and the main
	// one give load_steps=4.
	int steps = int(saved_resources.size() + external_resources.size());
	if (steps > 1) {
		text += "load_steps=" + itos(steps) + " ";
	}
	text += "format=" + itos(ResourceInteractiveLoaderText::FORMAT_VERSION) + "]\n\n";

	// The table is keyed by resource, so it is copied and sorted by index to write the ids in
	// rising order from 1.
	std::vector<std::pair<int, Ref<Resource>>> externals;
	for (const auto &entry : external_resources) {
		externals.push_back({ entry.second, entry.first });
	}
	std::sort(externals.begin(), externals.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
	for (const auto &entry : externals) {
		String path = entry.second->get_path();
		if (relative_paths) {
			path = local_path.get_base_dir().path_to_file(path);
		}
		text += "[ext_resource path=\"" + path.c_escape() + "\" type=\"" + entry.second->get_save_class() + "\" id=" + itos(entry.first + 1) + "]\n";
	}
	if (!externals.empty()) {
		text += "\n";
	}

	// Sub-indices already given are kept when unique. Every internal
	// resource takes part, so bundled ones cannot repeat an id either.
	std::set<int> used_ids;
	for (int i = 0; i < saved_resources.size() - 1; i++) {
		Ref<Resource> res = saved_resources[i];
		int id = res->get_subindex();
		// Zero means that no id has been given yet. Negative ids and later repeats are reset to
		// it, and the next loop gives them new ones. With ids 3, 3 and 0, the first keeps 3 and
		// the others become 4 and 5, counting on from the highest id in use.
		if (id < 0 || (id != 0 && !used_ids.insert(id).second)) {
			res->set_subindex(0);
		}
	}
	int max_id = used_ids.empty() ? 0 : *used_ids.rbegin();
	for (int i = 0; i < saved_resources.size(); i++) {
		Ref<Resource> res = saved_resources[i];
		ERR_CONTINUE(!resource_set.has(res));
		if (i == saved_resources.size() - 1) {
			// The main entry of a scene has no [resource] section; _write_scene writes its nodes
			// after the loop.
			if (packed_scene.is_valid()) {
				break;
			}
			text += "[resource]\n";
		} else {
			int id = res->get_subindex();
			if (id == 0) {
				id = ++max_id;
				// The new id is stored on the resource itself, so the next save can keep it and
				// the file changes less.
				res->set_subindex(id);
			}
			text += "[sub_resource type=\"" + res->get_save_class() + "\" id=" + itos(id) + "]\n";
			if (takeover_paths) {
				res->set_path(local_path + "::" + itos(id), true);
			}
			// Recorded before the properties are written, so that sections further down can refer
			// to this id through _write_resource.
			internal_resources[res] = id;
		}
		Error err = _write_properties(res, text);
		if (err != OK) {
			return err;
		}
		if (i < saved_resources.size() - 1) {
			text += "\n";
		}
	}

	if (packed_scene.is_valid()) {
		Error err = _write_scene(text);
		if (err != OK) {
			return err;
		}
	}

	AtomicFileWriter writer;
	Error err = writer.open(p_path);
	ERR_FAIL_COND_V(err, ERR_CANT_OPEN);
	CharString bytes = text.utf8();
	writer.get_file()->store_buffer(reinterpret_cast<const uint8_t *>(bytes.get_data()), bytes.length());
	return writer.commit();
}

// A field written as key="text" with the text escaped.
static String quoted_field(const char *p_key, const String &p_text) {
	return String(" ") + p_key + "=\"" + p_text.c_escape() + "\"";
}

// Writes the node, connection and editable tags from the state's tables, in the form _read_node
// and _read_connection take apart. Fields holding the value the loader assumes by default are left
// out.
Error ResourceFormatSaverTextInstance::_write_scene(String &r_text) {
	Ref<SceneState> state = Object::cast_to<PackedScene>(packed_scene.ptr())->get_state();
	for (int i = 0; i < state->get_node_count(); i++) {
		String tag = "[node" + quoted_field("name", state->get_node_name(i));
		StringName type = state->get_node_type(i);
		if (type != StringName()) {
			tag += quoted_field("type", type);
		}
		// The root must have no parent field, as build_packed_scene refuses one on the first node.
		if (i > 0) {
			tag += quoted_field("parent", String(state->get_node_path(i, true).simplified()));
		}
		String owner = String(state->get_node_owner_path(i).simplified());
		// Ownership by the root is left out, because implicit_owner fills it in on loading.
		if (!owner.empty() && owner != ".") {
			tag += quoted_field("owner", owner);
		}
		if (state->get_node_index(i) >= 0) {
			tag += quoted_field("index", itos(state->get_node_index(i)));
		}
		Vector<StringName> groups = state->get_node_groups(i);
		if (!groups.empty()) {
			tag += " groups=[\n";
			for (const StringName &group : groups) {
				tag += "\"" + String(group).c_escape() + "\",\n";
			}
			tag += "]";
		}
		// The root's instance is the inherited scene, which the state keeps apart from the node
		// records; the loader turns it back with set_base_scene.
		Ref<PackedScene> instance = i == 0 ? state->get_base_scene() : state->get_node_instance(i);
		if (state->is_node_instance_placeholder(i)) {
			tag += quoted_field("instance_placeholder", state->get_node_instance_placeholder(i));
		} else if (instance.is_valid()) {
			// save has already passed the state's variants through _find_resources, so an
			// instanced scene with its own file comes out here as an ExtResource reference.
			tag += " instance=" + _write_resource(instance.ptr());
		}
		r_text += tag + "]\n";
		for (int p = 0; p < state->get_node_property_count(i); p++) {
			String value;
			Error err = VariantWriter::write_to_string(state->get_node_property_value(i, p), value, _write_resource_func, this);
			if (err != OK) {
				return err;
			}
			r_text += resource_text_property_name(state->get_node_property_name(i, p)) + " = " + value + "\n";
		}
		r_text += "\n";
	}
	for (int i = 0; i < state->get_connection_count(); i++) {
		String tag = "[connection" + quoted_field("signal", state->get_connection_signal(i));
		tag += quoted_field("from", String(state->get_connection_source(i).simplified()));
		tag += quoted_field("to", String(state->get_connection_target(i).simplified()));
		tag += quoted_field("method", state->get_connection_method(i));
		if (state->get_connection_flags(i) != Object::CONNECT_PERSIST) {
			tag += " flags=" + itos(state->get_connection_flags(i));
		}
		Array binds = state->get_connection_binds(i);
		if (!binds.empty()) {
			String value;
			Error err = VariantWriter::write_to_string(binds, value, _write_resource_func, this);
			if (err != OK) {
				return err;
			}
			tag += " binds= " + value;
		}
		r_text += tag + "]\n";
	}
	for (const NodePath &path : state->get_editable_instances()) {
		r_text += "\n[editable path=\"" + String(path).c_escape() + "\"]\n";
	}
	return OK;
}

Error ResourceFormatSaverText::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	if (p_path.ends_with(".sct") && !p_resource->is_class("PackedScene")) {
		return ERR_FILE_UNRECOGNIZED;
	}
	// A new instance per save, because the resource tables and id maps it fills belong to one file
	// only.
	ResourceFormatSaverTextInstance saver;
	return saver.save(p_path, p_resource, p_flags);
}

void ResourceFormatSaverText::get_recognized_extensions(const Ref<Resource> &p_resource, Vector<String> *p_extensions) const {
	p_extensions->push_back(p_resource->is_class("PackedScene") ? "tscn" : "tres");
}

// --- Registration

static Ref<ResourceFormatLoaderText> text_loader; // registered by register_text_resource_format
static Ref<ResourceFormatSaverText> text_saver; // registered by register_text_resource_format

void register_text_resource_format() {
	ClassDB::register_class<ResourceFormatLoaderText>();
	ClassDB::register_class<ResourceFormatSaverText>();
	text_loader.instance();
	ResourceLoader::add_resource_format_loader(text_loader, true);
	text_saver.instance();
	ResourceSaver::add_resource_format_saver(text_saver, true);
}

void unregister_text_resource_format() {
	// The validity tests make a second call, or a call without registration, do nothing. Each
	// format is removed from its registry before the reference held here is dropped.
	if (text_loader.is_valid()) {
		ResourceLoader::remove_resource_format_loader(text_loader);
		text_loader.unref();
	}
	if (text_saver.is_valid()) {
		ResourceSaver::remove_resource_format_saver(text_saver);
		text_saver.unref();
	}
}
