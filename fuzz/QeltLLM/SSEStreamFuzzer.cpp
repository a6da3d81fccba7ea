// Fuzz entry point for the event-stream parser of the model services (the
// parser alone, no network). LLVMFuzzerTestOneInput is the libFuzzer entry
// point; scripts/fuzz builds it as a libFuzzer program and runs it over its
// corpus. Without libFuzzer (QELT_FUZZ_MAIN) the program replays the files it
// is given, each as one input:
//
//   build/fuzz/qelt_fuzz_sse tests/QeltLLM/data/streams/*

#include "QeltLLM/support/EventStreamFuzzing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!qelt::test::fuzzEventStream(data, size)) {
        std::abort();
    }
    return 0;
}

#ifdef QELT_FUZZ_MAIN

#include <QByteArray>
#include <QFile>

int main(int argc, char** argv)
{
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const QByteArray bytes = file.readAll();
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
        ++replayed;
    }
    std::printf("replayed: %d, crashes: 0\n", replayed);
    return 0;
}

#endif
