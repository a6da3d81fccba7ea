// Coverage-guided fuzzing of the event-stream parser with libFuzzer. Build and
// run with fuzz/QeltLLM/run (clang; the parser alone, no network).

#include "QeltLLM/support/EventStreamFuzzing.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!qelt::test::fuzzEventStream(data, size)) {
        std::abort();
    }
    return 0;
}
