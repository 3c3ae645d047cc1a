#pragma once

// Basic types and compiler helpers shared by every engine file.

#include <cstddef>
#include <cstdint>

// One Unicode code point per element of a String.
typedef wchar_t CharType;
static_assert(sizeof(CharType) == 4, "String characters are 32-bit");

#define likely(m_x) __builtin_expect(!!(m_x), 1)
#define unlikely(m_x) __builtin_expect(!!(m_x), 0)

#define _FORCE_INLINE_ inline __attribute__((always_inline))

// Stringifies after macro expansion, so error texts show expanded conditions.
#define _STR(m_x) #m_x
#define _MKSTR(m_x) _STR(m_x)
