// The blob parsers read their little-endian fields with engine/core/bytes.h.
#pragma once

#include "engine/core/bytes.h"
