/*
 * Joins version macros into one string, with no trailing dot when hashless.
 */
#include "core/version.h"

#include "core/ustring.h"

String get_full_version_string() {
	String hash = VERSION_HASH;
	String text = VERSION_FULL_CONFIG;
	return hash.empty() ? text : text + "." + hash.substr(0, 7);
}
