// The process's resident memory: now in BenchSupport.h; this name stays for the benchmarks that
// include it.
#pragma once

#include "bench/BenchSupport.h"

using bench::ResetPeakMemory;
using bench::StatusMiB;
