// qelt-recognizer: text recognition with Tesseract's LSTM engine, in a process
// of its own that qelt starts on its first recognition and ends after a rest,
// so that Tesseract's models, its OpenMP threads and the heap they leave
// behind all go with it. It reads requests on standard input and writes one
// answer for each on standard output (RecognizerProtocol.h), keeps one engine
// warm per data folder and language list, and ends when its input closes.
//
// OpenMP reads its thread limit as it is loaded, before main: qelt sets
// OMP_THREAD_LIMIT in this program's environment.

#include "RecognizerProtocol.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace
{

namespace protocol = qelt::RecognizerProtocol;

// Reads exactly size bytes; false at the end of input or on an error.
bool readFully(int fd, char* data, std::size_t size, std::size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFully(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

protocol::Answer recognise(tesseract::TessBaseAPI& api, const protocol::Request& request)
{
    protocol::Answer answer;
    api.SetImage(reinterpret_cast<const unsigned char*>(request.rgb.data()), request.width, request.height, 3,
        request.width * 3);
    api.SetSourceResolution(request.resolution);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        answer.error = "Tesseract could not recognise the page";
        return answer;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (text && protocol::isUtf8(text.get())) {
                const float confidence = std::clamp(it->Confidence(tesseract::RIL_TEXTLINE), 0.0f, 100.0f);
                answer.lines.push_back({ text.get(), confidence });
            }
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return answer;
}

} // namespace

int main()
{
    // The conversation keeps descriptors of its own: whatever a library
    // prints on standard output goes to standard error instead, and nothing
    // else reads the requests.
    const int input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    const int output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (input < 0 || output < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("qelt-recognizer");
        return 1;
    }
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::close(nothing);
    }

    std::map<std::pair<std::string, std::string>, Engine> engines;
    std::string header(protocol::headerBytes, '\0');
    // Kept from request to request: a page's worth of fresh memory each time
    // would be cleared and faulted in again.
    std::string payload;
    for (;;) {
        std::size_t got = 0;
        if (!readFully(input, header.data(), header.size(), got)) {
            // Input closed between requests: qelt is done with us.
            return got == 0 ? 0 : 1;
        }
        const auto length = protocol::payloadLength(header, protocol::requestKind, protocol::maxRequestBytes);
        if (!length) {
            std::fprintf(stderr, "qelt-recognizer: %s\n", length.error().c_str());
            return 2;
        }
        payload.resize(*length);
        if (!readFully(input, payload.data(), payload.size(), got)) {
            return 1;
        }
        const auto request = protocol::decodeRequest(payload);
        if (!request) {
            // What follows cannot be trusted to start a frame: answer and end.
            writeFully(output, protocol::encodeAnswer({ {}, request.error() }));
            return 2;
        }
        Engine& engine = engines[{ request->dataPath, request->dataNames }];
        if (!engine) {
            auto api = std::make_unique<tesseract::TessBaseAPI>();
            if (api->Init(request->dataPath.c_str(), request->dataNames.c_str(), tesseract::OEM_LSTM_ONLY) == 0) {
                engine = std::move(api);
            }
        }
        const protocol::Answer answer = engine
            ? recognise(*engine, *request)
            : protocol::Answer { {}, "Tesseract could not start with " + request->dataNames };
        if (!engine) {
            engines.erase({ request->dataPath, request->dataNames });
        }
        if (!writeFully(output, protocol::encodeAnswer(answer))) {
            return 1;
        }
    }
}
