#pragma once

// The text resource format: ".tres" files hold a resource, ".tscn" files a
// scene. A header tag (ox_resource or ox_scene), then ext_resource tags
// for the files it depends on, sub_resource tags for the resources
// embedded in it (each before its first use), then [resource] and the
// main resource's "key = value" lines, or, in a scene, node, connection
// and editable tags.

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/variant_parser.h"

#include <map>

// A scene file's tags as read, for the scene builder.
struct SceneText {
	// One node tag and its property lines.
	struct NodeRecord {
		String name; // the "name" field; empty when absent
		String type; // the "type" field; empty when absent
		bool has_parent = false; // false for the root
		NodePath parent; // relative to the root
		bool has_owner = false; // whether "owner" was given
		NodePath owner; // relative to the root
		int index = -1; // position among the parent's children, -1 when absent
		Vector<String> groups; // group names
		Variant instance; // the instanced PackedScene, or Nil
		String instance_placeholder; // path of a scene loaded later, or empty
		Vector<std::pair<String, Variant>> properties; // in file order
	};
	// One connection tag.
	struct ConnectionRecord {
		NodePath from; // the emitting node
		NodePath to; // the target node
		String signal; // the signal's name
		String method; // the target method
		int flags = 2; // Object::ConnectFlags
		Array binds; // extra call arguments
	};
	Vector<NodeRecord> nodes; // in file order, the root first
	Vector<ConnectionRecord> connections; // in file order
	Vector<NodePath> editable_instances; // the "path" of each editable tag
};

class ResourceInteractiveLoaderText : public ResourceInteractiveLoader {
	OXCLASS(ResourceInteractiveLoaderText, ResourceInteractiveLoader);

public:
	static constexpr int FORMAT_VERSION = 2;
	// Makes the scene resource from the tags of a scene file; r_error_text
	// explains a failure.
	typedef Ref<Resource> (*SceneBuilder)(const SceneText &p_scene, const String &p_path, String &r_error_text);
	// Builds a PackedScene through the SceneState add operations.
	static SceneBuilder scene_builder;

private:
	// A dependency named by an ext_resource tag.
	struct ExtResource {
		String path; // resolved path
		String type; // the type hint
	};

	FileAccess *f = nullptr; // the file read; owned
	VariantParser::StreamFile stream; // reads f
	String local_path; // the file actually read
	String res_path; // the path the main resource is registered under
	int lines = 1; // line reached
	Error error = OK; // the state: OK, ERR_FILE_EOF when done, else the failure
	String error_text; // the message of the failure
	bool is_scene = false; // ox_scene header
	String res_type; // main resource class (ox_resource)
	int resources_total = 0; // load_steps
	int resource_current = 0; // resources read so far
	String reading_sub_path; // the sub-resource whose properties are being read, or empty
	std::map<int, ExtResource> ext_resources; // by id
	Vector<Ref<Resource>> resource_cache; // everything loaded or made, kept alive until the end
	VariantParser::Tag next_tag; // the tag to handle next
	VariantParser::ResourceParser rp; // ExtResource and SubResource callbacks
	Ref<Resource> resource; // the result
	bool translation_remapped = false; // marks the result
	SceneText scene; // a scene file's tags

	// Prints the failure as file, line and message and stores p_error.
	Error _fail(Error p_error, const String &p_text);
	// Reads the next tag; a failure (or the end of the file) is an error.
	Error _read_next_tag();
	// The path of a dependency as written in the file, resolved.
	String _resolve_path(const String &p_path) const;
	// The new object of class p_type, checked to be a Resource.
	Error _make_resource(const String &p_type, Ref<Resource> &r_res);
	Error _poll_ext_resource();
	Error _poll_sub_resource();
	Error _poll_main_resource();
	Error _poll_scene();
	Error _read_node(const VariantParser::Tag &p_tag, VariantParser::Tag &r_next, bool &r_eof);
	Error _read_connection(const VariantParser::Tag &p_tag);
	// Reads "key = value" lines into r_props until a tag (r_next) or the end.
	Error _read_properties(Vector<std::pair<String, Variant>> &r_props, VariantParser::Tag &r_next, bool &r_eof);

	static Error _parse_ext_resource_func(void *p_self, VariantParser::Stream *p_stream, Variant &r_res, int &r_line, String &r_err_str);
	static Error _parse_sub_resource_func(void *p_self, VariantParser::Stream *p_stream, Variant &r_res, int &r_line, String &r_err_str);
	Error _parse_ext_resource(VariantParser::Stream *p_stream, Variant &r_res, int &r_line, String &r_err_str);
	Error _parse_sub_resource(VariantParser::Stream *p_stream, Variant &r_res, int &r_line, String &r_err_str);

	friend class ResourceFormatLoaderText;

public:
	void set_local_path(const String &p_local_path) override { res_path = p_local_path; }
	Ref<Resource> get_resource() override { return resource; }
	Error poll() override;
	int get_stage() const override { return resource_current; }
	int get_stage_count() const override { return resources_total; }
	void set_translation_remapped(bool p_remapped) override { translation_remapped = p_remapped; }

	// Takes p_f over and reads the header (and, unless p_skip_first_tag,
	// the tag after it).
	void open(FileAccess *p_f, bool p_skip_first_tag = false);
	// The main type named by the header.
	String recognize(FileAccess *p_f);
	void get_dependencies(FileAccess *p_f, Vector<String> *p_dependencies, bool p_add_types);
	Error rename_dependencies(FileAccess *p_f, const String &p_path, const std::unordered_map<String, String, StringHasher> &p_map);
	Error get_error() const { return error; }

	ResourceInteractiveLoaderText();
	~ResourceInteractiveLoaderText() override;
};

class ResourceFormatLoaderText : public ResourceFormatLoader {
	OXCLASS(ResourceFormatLoaderText, ResourceFormatLoader);

	// An open loader for p_path (a local path), or null with r_error set.
	static Ref<ResourceInteractiveLoaderText> _open(const String &p_path, bool p_skip_first_tag, Error *r_error);

public:
	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(Vector<String> *p_extensions) const override;
	bool handles_type(const String &) const override { return true; }
	String get_resource_type(const String &p_path) const override;
	void get_dependencies(const String &p_path, Vector<String> *p_dependencies, bool p_add_types = false) override;
	Error rename_dependencies(const String &p_path, const std::unordered_map<String, String, StringHasher> &p_map) override;
};

// The resources collected by a save.
struct SavedResourceSet : std::set<Ref<Resource>> {
	bool has(const Ref<Resource> &p_res) const { return count(p_res) > 0; }
};

// One save: collects the resources, numbers them and writes the file.
class ResourceFormatSaverTextInstance {
	String local_path; // the localised target path
	bool relative_paths = false; // FLAG_RELATIVE_PATHS
	bool bundle_resources = false; // FLAG_BUNDLE_RESOURCES
	bool skip_editor = false; // FLAG_OMIT_EDITOR_PROPERTIES
	bool takeover_paths = false; // FLAG_REPLACE_SUBRESOURCE_PATHS on a res:// target
	SavedResourceSet resource_set; // internal resources collected
	std::set<Ref<Resource>> visiting; // resources whose properties are being walked; breaks cycles
	Vector<Ref<Resource>> saved_resources; // the same in dependency order, the main one last
	std::map<Ref<Resource>, int> external_resources; // external resource to its index from 0
	std::map<Ref<Resource>, int> internal_resources; // internal resource to its id
	int nesting = 0; // depth of _find_resources
	Ref<Resource> packed_scene; // the PackedScene saved, when the target is a scene file

	void _find_resources(const Variant &p_variant, bool p_main = false);
	static String _write_resource_func(void *p_ud, Object *p_resource);
	String _write_resource(Object *p_resource);
	// The property lines of p_res.
	Error _write_properties(const Ref<Resource> &p_res, String &r_text);
	// The node, connection and editable tags of the scene.
	Error _write_scene(String &r_text);

public:
	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0);
};

class ResourceFormatSaverText : public ResourceFormatSaver {
	OXCLASS(ResourceFormatSaverText, ResourceFormatSaver);

public:
	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
	bool recognize(const Ref<Resource> &p_resource) const override { return p_resource.is_valid(); }
	void get_recognized_extensions(const Ref<Resource> &p_resource, Vector<String> *p_extensions) const override;
};

// A property name as written: bare when every character lies between 33
// and 126 and none is "=" or a double quote, else quoted and escaped.
String resource_text_property_name(const String &p_name);

// Registers the text loader (at the front) and saver; the second call
// removes them.
void register_text_resource_format();
void unregister_text_resource_format();
