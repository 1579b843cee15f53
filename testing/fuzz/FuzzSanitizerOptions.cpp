// AddressSanitizer's defaults for the libFuzzer programs, as fuzzing services run them: a
// quarantine of 10 MB instead of 256 MB. Freed memory still waits in the quarantine and every
// access to it is reported; it is only handed out again sooner, so that an input's allocations
// take memory the last inputs used instead of fresh pages (with the transfer-file targets,
// which allocate a few megabytes per input, the fresh pages and their faults took a quarter of
// the time). ASAN_OPTIONS set for a run add to these and win.
#if defined(TOVALO_ASAN)
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=10";
}
#endif
