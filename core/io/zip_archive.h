#pragma once

// ZIP archives mounted as packs: every entry of an archive becomes a
// "res://" path of the pack registry, read back through FileAccessZip.

#include "core/io/file_access_pack.h"

#include <unzip.h>

#include <map>

class ZipArchive : public PackSource {
public:
	// Where one registered entry lives.
	struct Entry {
		String archive; // path of the archive that holds it
		unz64_file_pos file_pos = {}; // the entry's place in the archive's directory
		uint64_t size = 0; // uncompressed length
	};

private:
	static ZipArchive *singleton; // the one ZIP source, or null
	std::map<String, Entry> entries; // every registered entry by its "res://" path

public:
	static ZipArchive *get_singleton() { return singleton; }

	// Opens the archive at p_path for reading through the engine's file
	// access; null when it is missing or no ZIP archive.
	static unzFile open_archive(const String &p_path);

	bool try_open_pack(const String &p_path) override;
	FileAccess *get_file(const String &p_path, const PackedData::PackedFile &p_file) override;

	ZipArchive();
	~ZipArchive() override;
};
