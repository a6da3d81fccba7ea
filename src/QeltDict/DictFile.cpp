#include "QeltDict/DictFile.h"

#include "QeltCore/Strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace qelt
{

namespace
{

constexpr char kTab = '\t';
constexpr char kLineFeed = '\n';

bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

std::optional<QString> decodeStrictUtf8(std::span<const char> bytes)
{
    // Stateless: a sequence cut at the end is an error, not a pending state.
    // ConvertInitialBom: a BOM is text like any other, not a marker to drop.
    QStringDecoder decoder(
        QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

QString bundleDirectoryName()
{
    return QStringLiteral("Qelt_QeltDict.bundle");
}

} // namespace

QString DictFileError::description() const
{
    return TrDict::tr("无法读取词典文件 %1：%2").arg(path, reason);
}

std::expected<std::shared_ptr<const DictFile>, DictFileError> DictFile::open(
    const QString& path, qsizetype maxLineLength)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        return std::unexpected(DictFileError { path, file->errorString() });
    }
    std::shared_ptr<DictFile> dict(new DictFile);
    dict->m_maxLineLength = maxLineLength;
    const QFileInfo info(path);
    const qint64 size = file->size();
    if (info.isFile() && size > 0) {
        if (uchar* mapped = file->map(0, size)) {
            dict->m_data = reinterpret_cast<const char*>(mapped);
            dict->m_size = static_cast<qsizetype>(size);
            dict->m_file = std::move(file);
            return dict;
        }
    }
    // Not mappable (a pipe, a special file, an empty file): read it instead.
    QByteArray bytes = file->readAll();
    if (file->error() != QFileDevice::NoError) {
        return std::unexpected(DictFileError { path, file->errorString() });
    }
    dict->m_bytes = std::move(bytes);
    dict->m_data = dict->m_bytes.constData();
    dict->m_size = dict->m_bytes.size();
    return dict;
}

std::shared_ptr<const DictFile> DictFile::fromBytes(QByteArray bytes, qsizetype maxLineLength)
{
    std::shared_ptr<DictFile> dict(new DictFile);
    dict->m_maxLineLength = maxLineLength;
    dict->m_bytes = std::move(bytes);
    dict->m_data = dict->m_bytes.constData();
    dict->m_size = dict->m_bytes.size();
    return dict;
}

QStringList DictFile::bundleCandidates()
{
    QStringList candidates;
    if (QCoreApplication::instance()) {
        candidates << QDir(QCoreApplication::applicationDirPath())
                          .filePath(bundleDirectoryName() + QStringLiteral("/defs.bin"));
    }
#ifdef QELT_DICT_BUNDLE_DIR
    // The build-products location, so that a build tree runs without installing.
    candidates << QDir(QStringLiteral(QELT_DICT_BUNDLE_DIR)).filePath(QStringLiteral("defs.bin"));
#endif
    return candidates;
}

std::shared_ptr<const DictFile> DictFile::bundled()
{
    for (const QString& path : bundleCandidates()) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        auto opened = open(path, bundledMaxLineLength);
        return opened ? *opened : nullptr;
    }
    return nullptr;
}

DictFile::~DictFile() = default;

bool DictFile::contains(QStringView word) const
{
    const QByteArray key = word.toUtf8();
    return lineRange({ key.constData(), static_cast<std::size_t>(key.size()) }).has_value();
}

std::optional<DictFile::Entry> DictFile::lookup(QStringView word) const
{
    const QByteArray key = word.toUtf8();
    const auto range = lineRange({ key.constData(), static_cast<std::size_t>(key.size()) });
    if (!range) {
        return std::nullopt;
    }
    return parse({ m_data + range->first, static_cast<std::size_t>(range->second - range->first) });
}

std::optional<std::pair<qsizetype, qsizetype>> DictFile::lineRange(std::span<const char> key) const
{
    if (key.empty()) {
        return std::nullopt;
    }
    const char* bytes = m_data;
    const qsizetype count = m_size;
    qsizetype lo = 0;
    qsizetype hi = count;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        qsizetype start = mid;
        qsizetype steps = 0;
        while (start > lo) {
            if (bytes[start - 1] == kLineFeed) {
                break;
            }
            if (steps >= m_maxLineLength) {
                break;
            }
            --start;
            ++steps;
        }
        qsizetype keyEnd = start;
        while (keyEnd < count && bytes[keyEnd] != kTab && bytes[keyEnd] != kLineFeed) {
            ++keyEnd;
        }
        qsizetype lineEnd = keyEnd;
        if (lineEnd < count && bytes[lineEnd] != kLineFeed) {
            const void* found = std::memchr(bytes + lineEnd, kLineFeed, static_cast<std::size_t>(count - lineEnd));
            lineEnd = found ? static_cast<const char*>(found) - bytes : count;
        }
        const int order = compare({ bytes + start, static_cast<std::size_t>(keyEnd - start) }, key);
        if (order < 0) {
            lo = lineEnd == count ? count : lineEnd + 1;
        } else if (order > 0) {
            hi = start;
        } else {
            return std::make_pair(start, lineEnd);
        }
    }
    return std::nullopt;
}

int DictFile::compare(std::span<const char> lhs, std::span<const char> rhs)
{
    const std::size_t common = std::min(lhs.size(), rhs.size());
    if (common > 0) {
        // memcmp compares as unsigned char, which is the order the file is sorted in.
        const int order = std::memcmp(lhs.data(), rhs.data(), common);
        if (order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
    if (lhs.size() == rhs.size()) {
        return 0;
    }
    return lhs.size() < rhs.size() ? -1 : 1;
}

std::optional<DictFile::Entry> DictFile::parse(std::span<const char> line)
{
    const std::optional<QString> decoded = decodeStrictUtf8(line);
    if (!decoded) {
        return std::nullopt;
    }
    const QString& text = *decoded;

    // At most four fields: the fourth keeps any further TABs.
    QList<QStringView> fields;
    qsizetype from = 0;
    while (fields.size() < 3) {
        const qsizetype tab = text.indexOf(QLatin1Char(kTab), from);
        if (tab < 0) {
            break;
        }
        fields.append(QStringView(text).sliced(from, tab - from));
        from = tab + 1;
    }
    fields.append(QStringView(text).sliced(from));
    if (fields.size() < 3) {
        return std::nullopt;
    }

    Entry entry;
    entry.word = fields[0].toString();

    if (!fields[1].isEmpty()) {
        for (QStringView item : fields[1].split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            const qsizetype colon = item.indexOf(QLatin1Char(':'));
            if (colon < 0) {
                continue;
            }
            Phonetic phonetic;
            if (colon > 0) {
                phonetic.region = item.first(colon).toString();
            }
            phonetic.text = item.sliced(colon + 1).toString();
            entry.phonetics.append(std::move(phonetic));
        }
    }

    for (QStringView sense : fields[2].split(QStringLiteral("\\n"))) {
        const QStringView trimmed = trimBlanks(sense);
        if (!trimmed.isEmpty()) {
            entry.senses.append(trimmed.toString());
        }
    }

    if (fields.size() == 4) {
        for (QStringView tag : fields[3].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            entry.tags.append(tag.toString());
        }
    }
    return entry;
}

QStringView DictFile::trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

} // namespace qelt
