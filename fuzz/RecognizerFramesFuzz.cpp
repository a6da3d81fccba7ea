// Fuzz entry point for the frames between qelt and its recognition helper:
// the requests the helper reads on its standard input and the answers qelt
// reads back. The first byte of an input says which side reads the rest (even:
// the helper, a request; odd: qelt, an answer); the rest is a frame, header
// and payload.
//
// LLVMFuzzerTestOneInput is the libFuzzer entry point. Without libFuzzer the
// file builds into a plain mutation driver (QELT_FUZZ_MAIN): it starts from
// seed files and frames of its own, mutates them and also throws random bytes
// at the same entry point for a given time:
//
//   build/fuzz/qelt_fuzz_recognizer_frames 600 tests/QeltPlatform/data/recognizer-frames
//
// scripts/fuzz builds it as a libFuzzer program and runs it over its corpus.
//
// Besides "does not crash", a frame that reads writes back to exactly the
// bytes it was read from: nothing is lost or made up on the way.

#include "QeltPlatform/capture/tesseract/RecognizerProtocol.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

namespace protocol = qelt::RecognizerProtocol;

[[noreturn]] void fail(const char* what, std::string_view input)
{
    std::fprintf(stderr, "%s (%zu bytes)\n", what, input.size());
    std::abort();
}

void fuzzOne(std::string_view input)
{
    if (input.empty()) {
        return;
    }
    const bool answer = (static_cast<unsigned char>(input.front()) & 1) != 0;
    const std::string_view frame = input.substr(1);
    // Small limits, so that a length the input can reach is also one over them.
    const std::uint32_t limit = 1u << 16;
    const auto length = protocol::payloadLength(frame.substr(0, std::min(frame.size(), protocol::headerBytes)),
        answer ? protocol::answerKind : protocol::requestKind, limit);
    if (!length) {
        return;
    }
    if (*length > limit) {
        fail("a length over the limit was taken", input);
    }
    if (frame.size() < protocol::headerBytes + *length) {
        return;
    }
    const std::string_view payload = frame.substr(protocol::headerBytes, *length);
    const std::string_view read = frame.substr(0, protocol::headerBytes + *length);
    if (answer) {
        const auto decoded = protocol::decodeAnswer(payload);
        if (decoded && protocol::encodeAnswer(*decoded) != read) {
            fail("an answer did not write back as read", input);
        }
    } else {
        const auto decoded = protocol::decodeRequest(payload);
        if (decoded) {
            if (decoded->rgb.size() != std::size_t(decoded->width) * std::size_t(decoded->height) * 3) {
                fail("a request's pixels do not fill its page", input);
            }
            if (protocol::encodeRequest(*decoded) != read) {
                fail("a request did not write back as read", input);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzOne(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

#ifdef QELT_FUZZ_MAIN

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <vector>

namespace
{

std::string mutate(std::string input, QRandomGenerator& random)
{
    const int rounds = 1 + random.bounded(6);
    for (int r = 0; r < rounds; ++r) {
        const std::size_t at = input.empty() ? 0 : random.bounded(int(input.size()) + 1);
        switch (random.bounded(5)) {
        case 0: // change a byte
            if (!input.empty()) {
                input[std::min(at, input.size() - 1)] = static_cast<char>(random.bounded(256));
            }
            break;
        case 1: // cut a range
            input.erase(at, std::size_t(random.bounded(12) + 1));
            break;
        case 2: // insert random bytes
            for (int k = random.bounded(6) + 1; k > 0; --k) {
                input.insert(input.begin() + std::ptrdiff_t(at), static_cast<char>(random.bounded(256)));
            }
            break;
        case 3: // repeat a range
            if (!input.empty()) {
                const std::size_t from = random.bounded(int(input.size()));
                input.insert(at, input.substr(from, std::size_t(random.bounded(32) + 1)));
            }
            break;
        default: // a small number in a length field's place
            if (input.size() >= 4) {
                const std::size_t place = std::min(at, input.size() - 4);
                const std::uint32_t value = random.bounded(64);
                for (int k = 0; k < 4; ++k) {
                    input[place + std::size_t(k)] = static_cast<char>((value >> (8 * k)) & 0xFF);
                }
            }
            break;
        }
    }
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    std::vector<std::string> corpus;
    for (int i = 2; i < argc; ++i) {
        QDirIterator it(QString::fromLocal8Bit(argv[i]), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) {
                corpus.push_back(file.readAll().toStdString());
            }
        }
    }
    const std::string pixels(12, 'x');
    const protocol::Request request { "/usr/share/tesseract-ocr/5/tessdata", "chi_sim+eng", 2, 2, 140, pixels };
    corpus.push_back('\0' + protocol::encodeRequest(request));
    corpus.push_back('\1' + protocol::encodeAnswer({ { { "请把 Q3 report 发给 Alice", 91.5f }, { "", 0 } }, {} }));
    corpus.push_back('\1' + protocol::encodeAnswer({ {}, "Tesseract could not start with eng" }));

    QRandomGenerator random(static_cast<quint32>(seconds * 7919 + 1));
    QElapsedTimer timer;
    timer.start();
    std::uint64_t executions = 0;
    while (timer.elapsed() < seconds * 1000LL) {
        std::string input;
        if (random.bounded(10) == 0) {
            input.resize(std::size_t(random.bounded(256)));
            for (char& c : input) {
                c = static_cast<char>(random.bounded(256));
            }
        } else {
            input = mutate(corpus[std::size_t(random.bounded(int(corpus.size())))], random);
            if (random.bounded(50) == 0 && corpus.size() < 5000) {
                corpus.push_back(input);
            }
        }
        fuzzOne(input);
        ++executions;
    }
    std::printf(
        "executions: %llu, corpus %zu, crashes: 0\n", static_cast<unsigned long long>(executions), corpus.size());
    return 0;
}

#endif
