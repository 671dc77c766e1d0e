#pragma once

#include <morvent/Version.hpp>

// The library builds with hidden visibility; only what carries MORVENT_API is exported.
#define MORVENT_API __attribute__((visibility("default")))
