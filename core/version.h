#pragma once

// The engine's version. A build may define VERSION_HASH as the source
// revision it was made from; without one the version carries no hash.

#define VERSION_NAME "Oxbow Engine"
#define VERSION_SHORT_NAME "oxbow"
#define VERSION_WEBSITE "https://oxbow.example"
#define VERSION_MAJOR 1
#define VERSION_MINOR 0
#define VERSION_PATCH 0
#define VERSION_STATUS "stable"
#define VERSION_BUILD "headless"
#define VERSION_YEAR 2024

#ifndef VERSION_HASH
#define VERSION_HASH ""
#endif

#define _VERSION_TEXT(m_x) #m_x
#define VERSION_TEXT(m_x) _VERSION_TEXT(m_x)

// Major, minor, status and build joined by ".".
#define VERSION_FULL_CONFIG VERSION_TEXT(VERSION_MAJOR) "." VERSION_TEXT(VERSION_MINOR) "." VERSION_STATUS "." VERSION_BUILD

class String;

// VERSION_FULL_CONFIG, then "." and the first seven characters of the
// revision hash when the build carries one.
String get_full_version_string();
