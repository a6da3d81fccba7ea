#include "QeltDict/WordNetLemmatizer.h"

#include "QeltDict/WordNetDetachment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstring>
#include <span>
#include <string_view>

namespace qelt
{

// A read-only text file whose lines are sorted by their first space-separated
// field as unsigned bytes (WordNet's own order; its licence header lines begin
// with spaces and so sort first).
class SortedTextFile
{
public:
    explicit SortedTextFile(const QString& path)
        : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly) || m_file.size() <= 0) {
            return;
        }
        if (uchar* mapped = m_file.map(0, m_file.size())) {
            m_text = std::string_view(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(m_file.size()));
        }
    }

    bool isOpen() const
    {
        return !m_text.empty();
    }

    // The rest of the line after the key's separator, or nothing when no line has the key.
    std::optional<std::string_view> find(std::string_view key) const
    {
        if (key.empty()) {
            return std::nullopt;
        }
        std::size_t lo = 0;
        std::size_t hi = m_text.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            std::size_t start = mid;
            while (start > lo && m_text[start - 1] != '\n') {
                --start;
            }
            std::size_t lineEnd = m_text.find('\n', start);
            if (lineEnd == std::string_view::npos) {
                lineEnd = m_text.size();
            }
            const std::string_view line = m_text.substr(start, lineEnd - start);
            const std::size_t space = line.find(' ');
            const std::string_view lineKey = line.substr(0, space);
            const int order = compareBytes(lineKey, key);
            if (order < 0) {
                lo = lineEnd + 1 > m_text.size() ? m_text.size() : lineEnd + 1;
            } else if (order > 0) {
                hi = start;
            } else {
                return space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
            }
        }
        return std::nullopt;
    }

private:
    static int compareBytes(std::string_view lhs, std::string_view rhs)
    {
        const std::size_t common = std::min(lhs.size(), rhs.size());
        const int order = common ? std::memcmp(lhs.data(), rhs.data(), common) : 0;
        if (order != 0) {
            return order;
        }
        return lhs.size() == rhs.size() ? 0 : (lhs.size() < rhs.size() ? -1 : 1);
    }

    QFile m_file;
    std::string_view m_text;
};

namespace
{

constexpr const char* kFileNames[] = { "verb", "noun", "adj", "adv" };

} // namespace

QString WordNetLemmatizer::defaultDirectory()
{
    return QStringLiteral("/usr/share/wordnet");
}

const WordNetLemmatizer& WordNetLemmatizer::shared()
{
    static const WordNetLemmatizer lemmatizer(defaultDirectory());
    return lemmatizer;
}

WordNetLemmatizer::WordNetLemmatizer(const QString& directory)
{
    const QDir dir(directory);
    for (int pos = 0; pos < kPartsOfSpeech; ++pos) {
        const QString name = QString::fromLatin1(kFileNames[pos]);
        m_index[pos] = std::make_unique<SortedTextFile>(dir.filePath(QStringLiteral("index.") + name));
        m_exceptions[pos] = std::make_unique<SortedTextFile>(dir.filePath(name + QStringLiteral(".exc")));
    }
}

WordNetLemmatizer::~WordNetLemmatizer() = default;

bool WordNetLemmatizer::isAvailable() const
{
    for (const auto& index : m_index) {
        if (index->isOpen()) {
            return true;
        }
    }
    return false;
}

std::optional<QString> WordNetLemmatizer::lemma(QStringView word) const
{
    const QByteArray bytes = word.toUtf8();
    const std::string_view key(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (key.empty()) {
        return std::nullopt;
    }

    // Irregular forms: the first base form listed that differs from the word.
    for (int pos = 0; pos < kPartsOfSpeech; ++pos) {
        const auto rest = m_exceptions[pos]->find(key);
        if (!rest) {
            continue;
        }
        std::string_view bases = *rest;
        while (!bases.empty()) {
            const std::size_t space = bases.find(' ');
            const std::string_view base = bases.substr(0, space);
            if (!base.empty() && base != key) {
                return QString::fromUtf8(base.data(), static_cast<qsizetype>(base.size()));
            }
            if (space == std::string_view::npos) {
                break;
            }
            bases.remove_prefix(space + 1);
        }
    }

    // Regular forms. A one-letter result ("as" → "a") is a letter's name in
    // WordNet, never the base of a word, so it does not count.
    for (int pos = 0; pos < kPartsOfSpeech; ++pos) {
        for (const WordNetDetachment& rule : WordNetDetachment::rules(pos)) {
            if (key.size() <= rule.suffix.size() || !key.ends_with(rule.suffix)) {
                continue;
            }
            std::string candidate(key.substr(0, key.size() - rule.suffix.size()));
            candidate += rule.ending;
            if (candidate.size() < 2 || candidate == key) {
                continue;
            }
            if (m_index[pos]->find(candidate)) {
                return QString::fromUtf8(candidate.data(), static_cast<qsizetype>(candidate.size()));
            }
        }
    }
    return std::nullopt;
}

} // namespace qelt
