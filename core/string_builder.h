#pragma once

// Assembles a String in one allocation when an upper bound of its length is
// known, so the text operations build their results in linear time. A bound
// beyond what a String can hold reports an error and the builder gives an
// empty result; appends beyond the bound are dropped.

#include "core/error_macros.h"
#include "core/ustring.h"

#include <cstring>
#include <utility>

class StringBuilder {
	String _text; // the result, sized to the bound plus the trailing zero
	CharType *_write = nullptr; // start of _text's characters; null when nothing was allocated
	int _length = 0; // characters written so far
	int _capacity = 0; // the bound
	bool _failed = false; // the bound was refused or could not be allocated

public:
	// Largest bound accepted: a String's buffer stays below 2 GiB.
	static constexpr int64_t MAX_CAPACITY = (int64_t(1) << 29) - 16;

	explicit StringBuilder(int64_t p_capacity) {
		_failed = true; // until the bound is accepted and allocated
		ERR_FAIL_COND(p_capacity < 0 || p_capacity > MAX_CAPACITY);
		if (p_capacity > 0 && _text.resize(int(p_capacity) + 1) != OK) {
			return;
		}
		_failed = false;
		_capacity = int(p_capacity);
		_write = p_capacity > 0 ? _text.ptrw() : nullptr;
	}

	int length() const { return _length; }
	// True when the result cannot hold what was asked for.
	bool failed() const { return _failed; }

	void append(CharType p_char) {
		if (_length < _capacity) {
			_write[_length++] = p_char;
		}
	}
	void append(const CharType *p_chars, int p_count) {
		if (p_count > _capacity - _length) {
			p_count = _capacity - _length;
		}
		if (p_count <= 0) {
			return;
		}
		memcpy(_write + _length, p_chars, size_t(p_count) * sizeof(CharType));
		_length += p_count;
	}
	void append(const String &p_str) { append(p_str.ptr(), p_str.length()); }
	// ASCII text.
	void append(const char *p_cstr) {
		for (; *p_cstr; p_cstr++) {
			append(CharType(static_cast<unsigned char>(*p_cstr)));
		}
	}

	// The text written so far; the builder is left empty.
	String finish() {
		if (_length == 0) {
			return String();
		}
		if (_length < _capacity) {
			_text.resize(_length + 1);
		}
		_text.ptrw()[_length] = 0;
		_write = nullptr;
		_length = 0;
		_capacity = 0;
		return std::move(_text);
	}
};
