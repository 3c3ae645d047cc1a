#include "core/io/file_access_encrypted.h"

#include "core/error_macros.h"

#include <mbedtls/aes.h>
#include <mbedtls/md5.h>
#include <mbedtls/platform_util.h>

#include <algorithm>
#include <cstring>

namespace {

const uint32_t ENCRYPTED_MAGIC = 0x4345584F; // "OXEC" read as a little-endian word
const uint64_t AES_BLOCK = 16; // bytes per cipher block

// A computed MD5 digest.
struct Md5Sum {
	uint8_t digest[16] = {}; // the digest bytes
};

const uint64_t HEADER_SIZE = 32; // magic, mode, digest and length

uint32_t decode_u32(const uint8_t *p_bytes) {
	return uint32_t(p_bytes[0]) | (uint32_t(p_bytes[1]) << 8) | (uint32_t(p_bytes[2]) << 16) | (uint32_t(p_bytes[3]) << 24);
}

uint64_t decode_u64(const uint8_t *p_bytes) {
	return uint64_t(decode_u32(p_bytes)) | (uint64_t(decode_u32(p_bytes + 4)) << 32);
}

void store_u32(FileAccess *p_file, uint32_t p_value) {
	uint8_t bytes[4] = { uint8_t(p_value), uint8_t(p_value >> 8), uint8_t(p_value >> 16), uint8_t(p_value >> 24) };
	p_file->store_buffer(bytes, 4);
}

void store_u64(FileAccess *p_file, uint64_t p_value) {
	store_u32(p_file, uint32_t(p_value));
	store_u32(p_file, uint32_t(p_value >> 32));
}

Md5Sum md5_of(const std::vector<uint8_t> &p_bytes) {
	Md5Sum sum;
	mbedtls_md5_ret(p_bytes.data(), p_bytes.size(), sum.digest);
	return sum;
}

// Encrypts or decrypts p_size bytes (a multiple of 16) in place.
void crypt_blocks(const uint8_t *p_key, uint8_t *p_bytes, uint64_t p_size, bool p_encrypt) {
	mbedtls_aes_context context;
	mbedtls_aes_init(&context);
	if (p_encrypt) {
		mbedtls_aes_setkey_enc(&context, p_key, 256);
	} else {
		mbedtls_aes_setkey_dec(&context, p_key, 256);
	}
	int direction = p_encrypt ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT;
	for (uint64_t i = 0; i < p_size; i += AES_BLOCK) {
		mbedtls_aes_crypt_ecb(&context, direction, p_bytes + i, p_bytes + i);
	}
	mbedtls_aes_free(&context);
}

// Zeroes the bytes of p_bytes, then frees them.
void wipe(std::vector<uint8_t> &p_bytes) {
	if (!p_bytes.empty()) {
		mbedtls_platform_zeroize(p_bytes.data(), p_bytes.size());
	}
	std::vector<uint8_t>().swap(p_bytes);
}

} // namespace

Error FileAccessEncrypted::open_and_parse(FileAccess *p_base, const Vector<uint8_t> &p_key, Mode p_mode) {
	ERR_FAIL_COND_V(file != NULL, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(p_key.size() != 32, ERR_INVALID_PARAMETER);
	ERR_FAIL_NULL_V(p_base, ERR_INVALID_PARAMETER);
	pos = 0;
	eofed = false;
	write_failed = false;
	memcpy(key, p_key.ptr(), 32);
	if (p_mode == MODE_WRITE_AES256) {
		data.clear();
		writing = true;
		file = p_base;
		mode = p_mode;
		return OK;
	}
	Error err = read_content(p_base);
	if (err != OK) {
		release();
		return err;
	}
	writing = false;
	file = p_base;
	mode = p_mode;
	return OK;
}

// Reads the header and the encrypted content, decrypts it and checks its digest.
Error FileAccessEncrypted::read_content(FileAccess *p_base) {
	// Bytes past the end of a short file read as zeros.
	uint8_t header[HEADER_SIZE] = {};
	uint64_t header_read = p_base->get_buffer(header, HEADER_SIZE);
	uint32_t magic = decode_u32(header);
	ERR_FAIL_COND_V(magic != 0x4345584F, ERR_FILE_UNRECOGNIZED);
	int mode = int(decode_u32(header + 4));
	ERR_FAIL_INDEX_V(mode, MODE_MAX, ERR_FILE_CORRUPT);
	ERR_FAIL_COND_V(mode == 0, ERR_FILE_CORRUPT);
	// A file cut inside its header would otherwise pass as empty content,
	// since the zeros it lacks spell a length of 0.
	ERR_FAIL_COND_V(header_read != HEADER_SIZE, ERR_FILE_CORRUPT);
	const uint8_t *md5d = header + 8;
	uint64_t length = decode_u64(header + 24);
	uint64_t base = p_base->get_position();
	ERR_FAIL_COND_V(p_base->get_len() < base + length, ERR_FILE_CORRUPT);
	// A length so large that the sum above wrapped around.
	ERR_FAIL_COND_V(length > p_base->get_len(), ERR_FILE_CORRUPT);
	uint64_t ds = (length + AES_BLOCK - 1) / AES_BLOCK * AES_BLOCK;
	data.resize(size_t(ds));
	uint64_t blen = p_base->get_buffer(data.data(), ds);
	ERR_FAIL_COND_V(blen != ds, ERR_FILE_CORRUPT);
	crypt_blocks(key, data.data(), ds, false);
	// The padding is wiped before the cut, since it stays in the buffer.
	mbedtls_platform_zeroize(data.data() + length, size_t(ds - length));
	data.resize(size_t(length));
	Md5Sum md5 = md5_of(data);
	ERR_FAIL_COND_V(String::md5(md5.digest) != String::md5(md5d), ERR_FILE_CORRUPT);
	return OK;
}

Error FileAccessEncrypted::open_and_parse_password(FileAccess *p_base, const String &p_key, Mode p_mode) {
	String cs = p_key.md5_text();
	ERR_FAIL_COND_V(cs.length() != 32, ERR_INVALID_PARAMETER);
	CharString text = cs.ascii();
	Vector<uint8_t> key_bytes;
	key_bytes.resize(32);
	memcpy(key_bytes.ptrw(), text.get_data(), 32);
	Error err = open_and_parse(p_base, key_bytes, p_mode);
	// Every copy of the key made here is wiped: the bytes and both texts.
	mbedtls_platform_zeroize(key_bytes.ptrw(), 32);
	mbedtls_platform_zeroize(text.ptrw(), size_t(text.size()));
	mbedtls_platform_zeroize(cs.ptrw(), size_t(cs.size()) * sizeof(CharType));
	return err;
}

Error FileAccessEncrypted::_open(const String &, int) {
	return OK;
}

// Pads, encrypts and writes the content after the header.
void FileAccessEncrypted::write_content() {
	uint64_t padded = (data.size() + AES_BLOCK - 1) / AES_BLOCK * AES_BLOCK;
	// Made at its padded size, so that no plain copy is left behind by a
	// reallocation; it holds only cipher text once encrypted.
	std::vector<uint8_t> cipher(size_t(padded), 0);
	if (!data.empty()) {
		memcpy(cipher.data(), data.data(), data.size());
	}
	crypt_blocks(key, cipher.data(), padded, true);
	Md5Sum md5 = md5_of(data);
	store_u32(file, ENCRYPTED_MAGIC);
	store_u32(file, uint32_t(MODE_WRITE_AES256));
	file->store_buffer(md5.digest, 16);
	store_u64(file, data.size());
	if (padded > 0) {
		file->store_buffer(cipher.data(), padded);
	}
}

// Wipes and forgets the content and the key.
void FileAccessEncrypted::release() {
	wipe(data);
	mbedtls_platform_zeroize(key, sizeof(key));
	writing = false;
	pos = 0;
}

void FileAccessEncrypted::close() {
	if (!file) {
		return;
	}
	bool was_writing = writing;
	if (writing) {
		write_content();
	}
	file->close();
	write_failed = was_writing && file->get_error() != OK;
	delete file;
	file = nullptr;
	release();
}

Error FileAccessEncrypted::get_error() const {
	if (write_failed) {
		return ERR_FILE_CANT_WRITE;
	}
	return eofed ? ERR_FILE_EOF : OK;
}

String FileAccessEncrypted::get_path() const {
	return file ? file->get_path() : String();
}

void FileAccessEncrypted::seek(uint64_t p_position) {
	pos = p_position > data.size() ? data.size() : p_position;
	eofed = false;
}

void FileAccessEncrypted::seek_end(int64_t p_position) {
	int64_t target = int64_t(data.size()) + p_position;
	seek(target < 0 ? 0 : uint64_t(target));
}

uint8_t FileAccessEncrypted::get_8() const {
	ERR_FAIL_COND_V(writing, 0);
	if (pos >= data.size()) {
		eofed = true;
		return 0;
	}
	return data[pos++];
}

uint64_t FileAccessEncrypted::get_buffer(uint8_t *p_dst, uint64_t p_length) const {
	ERR_FAIL_COND_V(writing, 0);
	uint64_t left = data.size() - pos;
	uint64_t count = p_length < left ? p_length : left;
	if (count > 0) {
		memcpy(p_dst, data.data() + pos, size_t(count));
	}
	pos += count;
	if (count < p_length) {
		eofed = true;
	}
	return count;
}

void FileAccessEncrypted::flush() {
	ERR_FAIL_COND(!writing);
}

void FileAccessEncrypted::store_8(uint8_t p_byte) {
	store_buffer(&p_byte, 1);
}

void FileAccessEncrypted::store_buffer(const uint8_t *p_src, uint64_t p_length) {
	ERR_FAIL_COND(!writing);
	if (pos + p_length > data.size()) {
		grow(pos + p_length);
	}
	if (p_length > 0) {
		memcpy(data.data() + pos, p_src, size_t(p_length));
	}
	pos += p_length;
}

// Resizes the content to p_size bytes. A larger buffer is made by hand, so
// the old one can be wiped instead of left behind with plain content in it.
void FileAccessEncrypted::grow(uint64_t p_size) {
	if (p_size > data.capacity()) {
		std::vector<uint8_t> larger;
		larger.reserve(size_t(std::max<uint64_t>(p_size, data.capacity() * 2)));
		larger.assign(data.begin(), data.end());
		wipe(data);
		data.swap(larger);
	}
	data.resize(size_t(p_size));
}

bool FileAccessEncrypted::file_exists(const String &p_name) {
	return FileAccess::exists(p_name);
}

FileAccessEncrypted::~FileAccessEncrypted() {
	close();
}
