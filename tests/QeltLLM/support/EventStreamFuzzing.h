#pragma once

// One fuzzing step over the event-stream parser, shared by the libFuzzer
// driver (fuzz/QeltLLM) and the random/mutation run in the test suite. The
// first input byte picks how the rest is cut into chunks; the step checks that
// the lines do not depend on the cutting and that no line or payload breaks
// the parser. Returns false when an invariant does not hold (the fuzzer then
// aborts so that the input is kept).

#include <cstddef>
#include <cstdint>

namespace qelt::test
{

bool fuzzEventStream(const std::uint8_t* data, std::size_t size);

} // namespace qelt::test
