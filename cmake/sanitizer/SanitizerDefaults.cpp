// Linked into every program of the sanitizer build (tests, the application,
// tools), so that a run started by ctest, by a test or by hand checks the same
// things: leaks included, the first undefined behaviour ends the run, and the
// known faults of third-party libraries are told apart by the suppression
// files next to this one. Options in ASAN_OPTIONS, LSAN_OPTIONS and
// UBSAN_OPTIONS still override these.

#ifndef QELT_SANITIZER_DIR
#error "QELT_SANITIZER_DIR names the folder of the suppression files"
#endif

extern "C" {

const char* __asan_default_options()
{
    return "detect_leaks=1";
}

// Full stacks for every allocation: GLib, D-Bus and AT-SPI are built without
// frame pointers, and the fast unwinder stops at their first frame, which
// leaves a leak without the code that caused it and a suppression without
// anything to match.
const char* __lsan_default_options()
{
    return "fast_unwind_on_malloc=0:print_suppressions=0:suppressions=" QELT_SANITIZER_DIR "/lsan.supp";
}

// Undefined behaviour is compiled as recoverable only so that a suppressed
// report can be passed over; any other report stops the program.
const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:print_suppressions=0:suppressions=" QELT_SANITIZER_DIR "/ubsan.supp";
}
}
