// A compiled token file from arbitrary bytes. Loading never reads past the
// buffer or asks for more than the file can hold; a file that loads is a
// stream ending in EOF whose every payload getter succeeds.

#include "core/error_macros.h"
#include "core/print_string.h"
#include "fuzz/plain_objects.h"
#include "modules/oxscript/oxscript_tokenizer.h"

#include <cstdlib>

namespace {

int failed_checks = 0; // error reports seen while reading a loaded stream

void count_report(void *, const char *, const char *, int, const char *, const char *, ErrorHandlerType) {
	failed_checks++;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static ErrorHandlerList handler;
	static const bool ready = [] {
		// Constants in the object-as-id form make objects of a registered class.
		set_up_classes();
		_print_error_enabled = false;
		handler.errfunc = count_report;
		add_error_handler(&handler);
		return true;
	}();
	(void)ready;
	if (size > (1 << 20)) {
		return 0;
	}
	Vector<uint8_t> bytes;
	bytes.resize(int(size));
	for (size_t i = 0; i < size; i++) {
		bytes.ptrw()[i] = data[i];
	}
	OXScriptTokenizerBuffer buffer;
	if (buffer.set_code_buffer(bytes) != OK) {
		if (buffer.get_token() != OXScriptTokenizer::TK_EOF || buffer.get_token_line() != -1) {
			abort();
		}
		return 0;
	}
	failed_checks = 0;
	for (size_t i = 0; i < size; i++) {
		switch (buffer.get_token()) {
			case OXScriptTokenizer::TK_IDENTIFIER:
				buffer.get_token_identifier();
				break;
			case OXScriptTokenizer::TK_CONSTANT:
				buffer.get_token_constant();
				break;
			case OXScriptTokenizer::TK_BUILT_IN_TYPE:
				if (buffer.get_token_type() == Variant::NIL) {
					abort();
				}
				break;
			case OXScriptTokenizer::TK_BUILT_IN_FUNC:
				if (buffer.get_token_built_in_func() >= OXScriptTokenizer::FUNC_COUNT) {
					abort();
				}
				break;
			case OXScriptTokenizer::TK_ERROR:
				abort();
			case OXScriptTokenizer::TK_EOF:
				if (failed_checks != 0) {
					abort();
				}
				return 0;
			default:
				buffer.get_token_line();
				break;
		}
		buffer.advance();
		if (failed_checks != 0) {
			abort();
		}
	}
	abort();
}
