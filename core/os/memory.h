#pragma once

// Making and destroying engine objects. memnew runs an Object's
// post-initialisation right after its most-derived constructor; memdelete
// runs the pre-delete step first and destroys the object only when that step
// agrees (a handler may cancel the deletion). Other types are plain new and
// delete.

#include <type_traits>

class Object;

void postinitialize_handler(Object *p_object);
// False when a pre-delete handler cancelled the deletion.
bool predelete_handler(Object *p_object);

template <class T>
T *_post_initialize(T *p_object) {
	if constexpr (std::is_convertible_v<T *, Object *>) {
		postinitialize_handler(p_object);
	}
	return p_object;
}

#define memnew(m_class) _post_initialize(new m_class)

template <class T>
void memdelete(T *p_object) {
	if (!p_object) {
		return;
	}
	if constexpr (std::is_convertible_v<T *, Object *>) {
		if (!predelete_handler(p_object)) {
			return;
		}
	}
	delete p_object;
}
