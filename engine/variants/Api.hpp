#pragma once

// The public header of the build being compiled: its declarations give the build's operations
// their names, signatures and exported visibility.

#include "engine/variants/Form.hpp"

#if defined(MORVENT_FORM_B)
#include <morvent/LibB.hpp>
#elif defined(MORVENT_FORM_G)
#include <morvent/LibG.hpp>
#elif defined(MORVENT_FORM_CDE)
#include <morvent/LibCDE.hpp>
#elif defined(MORVENT_FORM_F)
#include <morvent/LibF.hpp>
#else
#include <morvent/Lib.hpp>
#endif
