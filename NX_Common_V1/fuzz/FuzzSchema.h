// The schema the fuzz targets read records with: one table holding a field of every type.
#pragma once

#include "NX_Common_V1/NX_Schema.h"

namespace tovalo::fuzz {

constexpr int32_t kFuzzTableId = 1;

// The table definition (built once, kept for the process).
NX_SchemaTable& FuzzTable();

}  // namespace tovalo::fuzz
