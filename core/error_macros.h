/*
 * Provides check macros that expand in the calling function, so they can return, continue or break
 * there and record its name, file and line. ERR_EXPLAIN stores a text and raises a flag; the next
 * report takes that text as its rationale and lowers the flag. An ERR_* check that passes lowers
 * the flag as well, so an explanation belongs to the check right after it. The CRASH_* checks
 * leave the flag alone when they pass. Reports also reach a linked list of handlers that other
 * code can join.
 */
#pragma once

// Error checks. Each failed check prints one report in a fixed form through
// _err_print_error and leaves the function with a neutral result; only the
// CRASH_* forms end the process. Conditions and returned values print as
// their macro-expanded source text.

#include "core/typedefs.h"

#include <atomic>

// A forward declaration is enough for the reference parameter below. Including the String header
// would form a cycle, because the buffer behind String uses these checks itself.
class String;

// _err_print_error casts these values by number to Logger::ErrorType, so both enums must keep
// matching values.
enum ErrorHandlerType {
	ERR_HANDLER_ERROR,
	ERR_HANDLER_WARNING,
	ERR_HANDLER_SCRIPT,
	ERR_HANDLER_SHADER,
};

// Receives (user data, function, file, line, code, rationale, type).
typedef void (*ErrorHandlerFunc)(void *, const char *, const char *, int, const char *, const char *, ErrorHandlerType);

// One node of the error handler list; owned by whoever adds it.
struct ErrorHandlerList {
	// Must be set before the node is added, since it is called without a null check. It runs on
	// the reporting thread with the global lock held, and the rationale pointer is valid only
	// during the call, so a handler that keeps the text must copy it.
	ErrorHandlerFunc errfunc = nullptr; // called for every report
	void *userdata = nullptr; // passed back as the first argument
	// Overwritten by add_error_handler, so a value set beforehand is lost.
	ErrorHandlerList *next = nullptr; // next older handler
};

// Puts the node at the head, so the newest handler is called first. The node is linked in, not
// copied: it must outlive its stay in the list and be in it only once, as adding the head node
// again would make it point to itself.
void add_error_handler(ErrorHandlerList *p_handler);
// Unlinks the node without freeing it; a node that is not in the list is ignored.
void remove_error_handler(ErrorHandlerList *p_handler);

// True while an explanation registered with ERR_EXPLAIN waits for the next report.
extern std::atomic<bool> _err_error_exists;

// Stores the text only. The next report ignores it unless _err_error_exists is also set, which
// ERR_EXPLAIN does.
void _err_set_last_error(const char *p_text);
// Drops the stored text but leaves the flag as it is; _err_print_error lowers the flag itself
// after calling this.
void _err_clear_last_error();

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, ErrorHandlerType p_type = ERR_HANDLER_ERROR);
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, ErrorHandlerType p_type = ERR_HANDLER_ERROR);
// Builds the message from both the source text and the values: index 5 against size 3 gives "Index
// p_index=5 out of size (size()=3)". p_fatal only adds the "FATAL: " prefix; ending the process is
// left to the caller.
void _err_print_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size, const char *p_index_str, const char *p_size_str, bool p_fatal = false);
// Flushes standard output and ends the process after a fatal report.
[[noreturn]] void _err_crash_now();

// Expands at the place of the check, so the report names the function containing the check.
#define FUNCTION_STR __FUNCTION__

// A passing check forgets a pending explanation.
#define _ERR_PASSED()                                                        \
	do {                                                                     \
		if (unlikely(_err_error_exists.load(std::memory_order_relaxed))) {   \
			_err_error_exists.store(false, std::memory_order_relaxed);       \
		}                                                                    \
	} while (0)

// Place it directly before the check it explains. The text is stored before the flag is raised, so
// code that sees the flag finds the text in place. The argument is evaluated even when the check
// then passes, so a costly message is paid for each time.
#define ERR_EXPLAIN(m_text)              \
	do {                                 \
		_err_set_last_error(m_text);     \
		_err_error_exists = true;        \
	} while (0)

// For functions returning void. The condition states the failure, not the expectation: a check
// written as p_size < 0 reports "Condition ' p_size < 0 ' is true." It is evaluated once, and the
// do/while wrapper makes the macro a single statement that is usable in an unbraced if.
#define ERR_FAIL_COND(m_cond)                                                                                  \
	do {                                                                                                       \
		if (unlikely(m_cond)) {                                                                                \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' " _STR(m_cond) " ' is true.");   \
			return;                                                                                            \
		}                                                                                                      \
		_ERR_PASSED();                                                                                         \
	} while (0)

// m_retval is evaluated only on failure, but its source text is always compiled into the message.
#define ERR_FAIL_COND_V(m_cond, m_retval)                                                                                               \
	do {                                                                                                                                \
		if (unlikely(m_cond)) {                                                                                                         \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' " _STR(m_cond) " ' is true. returned: " _STR(m_retval));  \
			return m_retval;                                                                                                            \
		}                                                                                                                               \
		_ERR_PASSED();                                                                                                                  \
	} while (0)

// Loop forms: no do/while wrapper, so continue and break reach the caller's loop.
#define ERR_CONTINUE(m_cond)                                                                                              \
	if (unlikely(m_cond)) {                                                                                               \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' " _STR(m_cond) " ' is true. Continuing..:");    \
		continue;                                                                                                         \
	} else                                                                                                                \
		_ERR_PASSED()

// The break leaves the nearest enclosing loop or switch, so inside a switch it does not end the
// loop around it. The closing else belongs to the macro's own if, so an else written after the
// macro still pairs with the caller's if.
#define ERR_BREAK(m_cond)                                                                                               \
	if (unlikely(m_cond)) {                                                                                             \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition ' " _STR(m_cond) " ' is true. Breaking..:");    \
		break;                                                                                                          \
	} else                                                                                                              \
		_ERR_PASSED()

// Takes anything that can be tested with !, and evaluates it once.
#define ERR_FAIL_NULL(m_param)                                                                                  \
	do {                                                                                                        \
		if (unlikely(!(m_param))) {                                                                             \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter ' " _STR(m_param) " ' is null.");   \
			return;                                                                                             \
		}                                                                                                       \
		_ERR_PASSED();                                                                                          \
	} while (0)

// Unlike ERR_FAIL_COND_V, the message does not show the returned value.
#define ERR_FAIL_NULL_V(m_param, m_retval)                                                                      \
	do {                                                                                                        \
		if (unlikely(!(m_param))) {                                                                             \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter ' " _STR(m_param) " ' is null.");   \
			return m_retval;                                                                                    \
		}                                                                                                       \
		_ERR_PASSED();                                                                                          \
	} while (0)

// For branches already known to be wrong. It needs no _ERR_PASSED, since the report itself uses up
// a pending explanation.
#define ERR_FAIL()                                                                   \
	do {                                                                             \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/Function Failed."); \
		return;                                                                      \
	} while (0)

#define ERR_FAIL_V(m_retval)                                                                                    \
	do {                                                                                                        \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/Function Failed, returning: " _STR(m_retval)); \
		return m_retval;                                                                                        \
	} while (0)

// Accepts 0 to m_size - 1, so a size of 0 rejects every index. The arguments are expanded more
// than once: a passing check evaluates the index twice, and a failing one evaluates it again for
// the report, so neither may have side effects.
#define ERR_FAIL_INDEX(m_index, m_size)                                                                                        \
	do {                                                                                                                       \
		if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                                \
			_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, (m_index), (m_size), _STR(m_index), _STR(m_size));        \
			return;                                                                                                            \
		}                                                                                                                      \
		_ERR_PASSED();                                                                                                         \
	} while (0)

// Pass size + 1 where the end is a valid position, as CowData::insert does: with 3 elements it
// accepts positions 0 to 3.
#define ERR_FAIL_INDEX_V(m_index, m_size, m_retval)                                                                            \
	do {                                                                                                                       \
		if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                                \
			_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, (m_index), (m_size), _STR(m_index), _STR(m_size));        \
			return m_retval;                                                                                                   \
		}                                                                                                                      \
		_ERR_PASSED();                                                                                                         \
	} while (0)

// Needs no return value, so it suits functions that return a reference, such as CowData::get,
// where no neutral result exists. The report goes out before the process ends, so handlers still
// see it.
#define CRASH_BAD_INDEX(m_index, m_size)                                                                                       \
	do {                                                                                                                       \
		if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                                \
			_err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, (m_index), (m_size), _STR(m_index), _STR(m_size), true);  \
			_err_crash_now();                                                                                                  \
		}                                                                                                                      \
	} while (0)

// Works in functions of any return type, because _err_crash_now never returns.
#define CRASH_COND(m_cond)                                                                                            \
	do {                                                                                                              \
		if (unlikely(m_cond)) {                                                                                       \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Condition ' " _STR(m_cond) " ' is true.");   \
			_err_crash_now();                                                                                         \
		}                                                                                                             \
	} while (0)

// Reports without leaving the function or testing anything. It takes either a C string or a String
// through the two overloads, and a pending explanation is attached and used up as in a failed
// check.
#define ERR_PRINT(m_text) _err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_text)
// Same path as ERR_PRINT; only the type passed to the logger and handlers differs.
#define WARN_PRINT(m_text) _err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_text, ERR_HANDLER_WARNING)
