// Fuzz driver for the dictionary file: the entry parser and the bisection.
// Each input is used twice:
//   1. as a dictionary file as it stands (any bytes: unsorted, overlong lines,
//      broken UTF-8): every line's key and some slices of the input are looked
//      up and every line is parsed; nothing may crash, and a found entry must
//      carry the key it was found under;
//   2. sorted by key with duplicates and overlong lines removed: then every key
//      must be found, which checks the search itself.
// Built with clang and QELT_FUZZ=ON it is a libFuzzer target; otherwise its own
// main() runs a seeded random mutation loop:
//   qelt_fuzz_dictfile [iterations] [seed files...]

#include "QeltDict/DictFile.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

namespace
{

constexpr qsizetype kLineLimit = 64;

std::span<const char> keyOf(std::string_view line)
{
    const std::size_t tab = line.find('\t');
    return { line.data(), tab == std::string_view::npos ? line.size() : tab };
}

std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "dictfuzz: invariant broken: %s\n", what);
        std::abort();
    }
}

void exercise(const qelt::DictFile& dict, std::span<const char> key)
{
    const auto range = dict.lineRange(key);
    if (!range) {
        return;
    }
    const std::span<const char> data = dict.data();
    check(range->first >= 0 && range->first <= range->second && range->second <= static_cast<qsizetype>(data.size()),
        "line range inside the file");
    const std::span<const char> line
        = data.subspan(static_cast<std::size_t>(range->first), static_cast<std::size_t>(range->second - range->first));
    check(qelt::DictFile::compare(keyOf({ line.data(), line.size() }), key) == 0, "matched line has the key");
    if (const auto entry = qelt::DictFile::parse(line)) {
        check(entry->word.toUtf8() == QByteArray(key.data(), static_cast<qsizetype>(key.size())),
            "entry word equals the key");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    const std::string_view text(input.constData(), static_cast<std::size_t>(input.size()));
    const std::vector<std::string_view> lines = linesOf(text);

    // 1. The input as it stands.
    const auto raw = qelt::DictFile::fromBytes(input, kLineLimit);
    for (std::string_view line : lines) {
        exercise(*raw, keyOf(line));
        (void)qelt::DictFile::parse({ line.data(), line.size() });
    }
    for (std::size_t i = 0; i + 1 < size && i < 64; i += 7) {
        const std::size_t length = std::min<std::size_t>(bytes[i] % 24 + 1, size - i);
        exercise(*raw, { input.constData() + i, length });
        (void)raw->lookup(QString::fromUtf8(input.constData() + i, static_cast<qsizetype>(length)));
    }

    // 2. The same lines in order: every key must be found.
    std::vector<std::string_view> sorted;
    for (std::string_view line : lines) {
        if (!line.empty() && static_cast<qsizetype>(line.size()) <= kLineLimit && !keyOf(line).empty()) {
            sorted.push_back(line);
        }
    }
    std::sort(sorted.begin(), sorted.end(),
        [](std::string_view a, std::string_view b) { return qelt::DictFile::compare(keyOf(a), keyOf(b)) < 0; });
    sorted.erase(
        std::unique(sorted.begin(), sorted.end(),
            [](std::string_view a, std::string_view b) { return qelt::DictFile::compare(keyOf(a), keyOf(b)) == 0; }),
        sorted.end());
    QByteArray ordered;
    for (std::string_view line : sorted) {
        ordered.append(line.data(), static_cast<qsizetype>(line.size()));
        ordered.append('\n');
    }
    const auto dict = qelt::DictFile::fromBytes(ordered, kLineLimit);
    for (std::string_view line : sorted) {
        check(dict->lineRange(keyOf(line)).has_value(), "every key of a sorted file is found");
        exercise(*dict, keyOf(line));
    }
    return 0;
}

#ifndef QELT_LIBFUZZER
int main(int argc, char** argv)
{
    const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    std::vector<QByteArray> corpus;
    for (int i = 2; i < argc; ++i) {
        if (FILE* f = std::fopen(argv[i], "rb")) {
            QByteArray data;
            char chunk[4096];
            std::size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
                data.append(chunk, static_cast<qsizetype>(n));
            }
            std::fclose(f);
            corpus.push_back(data);
        }
    }
    if (corpus.empty()) {
        corpus.push_back(
            QByteArray("apple\tuk:a|us:b\tn. x\\nv. y\nrun\t\tz\trare  tag\nrunner\t:p\t[x] y\n\xc3\xa9\t\tq\n"));
    }
    std::mt19937_64 random(20241212);
    const char alphabet[] = "\t\n\\n|:abc \xc3\xa9\xff\xe8";
    long executions = 0;
    for (long i = 0; i < iterations; ++i) {
        QByteArray input = corpus[random() % corpus.size()];
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = input.isEmpty() ? 0 : static_cast<qsizetype>(random() % input.size());
            switch (random() % 5) {
            case 0:
                input.insert(at, alphabet[random() % (sizeof alphabet - 1)]);
                break;
            case 1:
                if (!input.isEmpty()) {
                    input.remove(at, 1 + static_cast<qsizetype>(random() % 4));
                }
                break;
            case 2:
                if (!input.isEmpty()) {
                    input[at] = static_cast<char>(random());
                }
                break;
            case 3:
                input.insert(at, input.mid(at, static_cast<qsizetype>(random() % 16)));
                break;
            default:
                input.insert(at, QByteArray(static_cast<qsizetype>(random() % 80), 'x'));
                break;
            }
        }
        LLVMFuzzerTestOneInput(
            reinterpret_cast<const std::uint8_t*>(input.constData()), static_cast<std::size_t>(input.size()));
        ++executions;
        if (input.size() < 4096 && random() % 64 == 0) {
            corpus.push_back(input);
        }
    }
    std::printf("dictfuzz: %ld executions, 0 crashes\n", executions);
    return 0;
}
#endif
