#include "QeltCore/rules/RuleLoader.h"

#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <mutex>

// Resources of a static library must be registered by hand; this has to live
// outside any namespace.
static void registerBuiltInRuleResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(QeltCoreRules); });
}

namespace qelt::RuleLoader
{

namespace
{

bool isBlank(char32_t c)
{
    return c == U'\t' || unicode::isSpaceSeparator(c);
}

// Trims blanks (Unicode space separators and the tab, not line breaks).
QStringView trimBlanks(QStringView text)
{
    const std::vector<char32_t> scalars = unicode::scalars(text);
    qsizetype start = 0;
    qsizetype end = text.size();
    // Scalars outside the BMP take two units; walk units and scalars together.
    std::size_t first = 0;
    while (first < scalars.size() && isBlank(scalars[first])) {
        start += scalars[first] > 0xFFFF ? 2 : 1;
        ++first;
    }
    std::size_t last = scalars.size();
    while (last > first && isBlank(scalars[last - 1])) {
        end -= scalars[last - 1] > 0xFFFF ? 2 : 1;
        --last;
    }
    return text.mid(start, end - start);
}

struct Document {
    QString text;
    std::vector<int> lineNumbers; // 1-based line in the file of each of the document's lines
};

std::vector<Document> split(const QString& text)
{
    std::vector<Document> documents;
    QStringList current;
    std::vector<int> currentLines;
    int lineNumber = 0;
    // Lines end at LF, CR LF or a lone CR (old Mac editors), as YAML has it.
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        ++lineNumber;
        const QStringView trimmed = trimBlanks(line);
        if (trimmed == QLatin1String("---")) {
            documents.push_back(Document { current.join(QLatin1Char('\n')), std::move(currentLines) });
            current.clear();
            currentLines.clear();
            continue;
        }
        if (trimmed == QLatin1String("...")) {
            continue;
        }
        current.push_back(line);
        currentLines.push_back(lineNumber);
    }
    documents.push_back(Document { current.join(QLatin1Char('\n')), std::move(currentLines) });
    return documents;
}

bool isCommentOnly(const QString& document)
{
    const QStringList lines = document.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return std::all_of(lines.begin(), lines.end(), [](const QString& line) {
        const QStringView trimmed = trimBlanks(line);
        return trimmed.isEmpty() || trimmed.startsWith(u'#');
    });
}

// How many line breaks the leading trim removed.
int leadingLineBreaks(const QString& document)
{
    int count = 0;
    for (QChar c : document) {
        if (c == QLatin1Char('\n')) {
            ++count;
        } else if (!unicode::isWhiteSpace(c.unicode())) {
            break;
        }
    }
    return count;
}

int indentation(QStringView line)
{
    int blanks = 0;
    while (blanks < line.size() && (line[blanks] == u' ' || line[blanks] == u'\t')) {
        ++blanks;
    }
    return blanks;
}

// The value written on a line after its list dashes and its key, if any.
QStringView valueOnLine(QStringView line)
{
    QStringView rest = trimBlanks(line);
    while (rest.startsWith(u"- ") || rest == u"-") {
        rest = trimBlanks(rest.mid(1));
    }
    for (qsizetype i = 0; i + 1 < rest.size(); ++i) {
        if (rest[i] == u'#' || rest[i] == u'"' || rest[i] == u'\'' || rest[i] == u'[' || rest[i] == u'{'
            || rest[i] == u'!') {
            break; // a value (or comment) before any key
        }
        if (rest[i] == u':' && (rest[i + 1] == u' ' || rest[i + 1] == u'\t')) {
            return trimBlanks(rest.mid(i + 1));
        }
    }
    return rest;
}

// Text that starts with "#", "!" or "[" is not text to YAML (a comment, a tag,
// a flow list): the first line of the document whose value looks like text
// meant that way, preferring the line the error points at. Returns the line
// (0-based in `lines`) and the character.
std::optional<std::pair<int, QChar>> unquotedTextLine(const QStringList& lines, int errorLine)
{
    auto suspect = [&](int i) -> std::optional<QChar> {
        const QStringView value = valueOnLine(lines[i]);
        if (value.isEmpty()) {
            return std::nullopt;
        }
        if (value.startsWith(u'!') && !value.startsWith(u"!!")) {
            return QChar(u'!');
        }
        if (value.startsWith(u'[') && !value.endsWith(u']')) {
            return QChar(u'[');
        }
        if (value.startsWith(u'#') && value.size() < trimBlanks(lines[i]).size()) {
            // A comment after a key is fine when the value follows on the
            // lines below, further indented.
            for (int next = i + 1; next < lines.size(); ++next) {
                const QStringView trimmed = trimBlanks(lines[next]);
                if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
                    continue;
                }
                if (indentation(lines[next]) > indentation(lines[i]) || trimmed.startsWith(u'-')) {
                    return std::nullopt;
                }
                break;
            }
            return QChar(u'#');
        }
        return std::nullopt;
    };
    if (errorLine >= 0 && errorLine < lines.size()) {
        if (auto c = suspect(errorLine)) {
            return std::pair(errorLine, *c);
        }
    }
    for (int i = 0; i < lines.size(); ++i) {
        if (auto c = suspect(i)) {
            return std::pair(i, *c);
        }
    }
    return std::nullopt;
}

struct DocumentResult {
    std::vector<Rule> rules;
    std::vector<YamlError> errors;
    // The document is no YAML or no rule at all: the file gives no rules.
    bool fatal = false;
};

DocumentResult decodeDocument(const QString& document)
{
    auto root = YamlDecoder::parse(document);
    if (!root) {
        return DocumentResult { {}, { root.error() }, true };
    }
    DocumentResult result;
    if (root->isSequence()) {
        // Each item is a rule of its own: a wrong one is reported with its own
        // error and place, and the others still load.
        for (std::size_t i = 0; i < root->items.size(); ++i) {
            auto rule = Rule::fromYaml(root->items[i], QStringLiteral("[%1]").arg(i));
            if (!rule) {
                result.errors.push_back(rule.error());
                continue;
            }
            result.rules.push_back(std::move(*rule));
        }
        return result;
    }
    auto rule = Rule::fromYaml(*root);
    if (!rule) {
        result.errors.push_back(rule.error());
        result.fatal = true;
    } else {
        result.rules.push_back(std::move(*rule));
    }
    return result;
}

std::expected<QString, QString> readUtf8(const QFileInfo& info)
{
    if (info.isDir()) {
        return std::unexpected(TrCore::tr("这是一个文件夹，不是文件"));
    }
    if (info.isSymLink() && !info.exists()) {
        return std::unexpected(TrCore::tr("这是一个符号链接，它指向的文件不存在"));
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(file.errorString());
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::unexpected(file.errorString());
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::unexpected(TrCore::tr("内容不是有效的 UTF-8 文本"));
    }
    return text;
}

} // namespace

QString LoadError::description() const
{
    return TrCore::tr("规则解析失败 [%1]：%2").arg(source, underlying.description());
}

QString ReadError::description() const
{
    return TrCore::tr("无法读取规则文件 [%1]：%2").arg(source, reason);
}

QString FileError::source() const
{
    return std::visit([](const auto& error) { return error.source; }, value);
}

QString FileError::description() const
{
    return std::visit([](const auto& error) { return error.description(); }, value);
}

QStringList splitDocuments(const QString& text)
{
    QStringList documents;
    for (Document& document : split(text)) {
        documents.push_back(std::move(document.text));
    }
    return documents;
}

FileResult decodeFile(const QString& yaml, const QString& source)
{
    FileResult result;
    for (const Document& document : split(yaml)) {
        const QString trimmed = unicode::trimmed(document.text);
        if (trimmed.isEmpty() || isCommentOnly(trimmed)) {
            continue;
        }
        DocumentResult decoded = decodeDocument(trimmed);
        if (decoded.fatal) {
            // A file loads completely or not at all, but for the items of a
            // list, which stand each on its own.
            result = FileResult {};
        }
        std::move(decoded.rules.begin(), decoded.rules.end(), std::back_inserter(result.rules));
        const QStringList lines = document.text.split(QLatin1Char('\n'));
        for (YamlError& error : decoded.errors) {
            // Report the place in the file, not in the trimmed document.
            const int index = error.line - 1 + leadingLineBreaks(document.text);
            if (error.line > 0 && index < static_cast<int>(document.lineNumbers.size())) {
                error.line = document.lineNumbers[static_cast<std::size_t>(index)];
            }
            if (error.kind != YamlError::Kind::unquotedText) {
                if (auto unquoted = unquotedTextLine(lines, error.line > 0 ? index : -1)) {
                    error.message += TrCore::tr("；第 %1 行的值以「%2」开头，如果它是文字，请用引号括起来")
                                         .arg(document.lineNumbers[static_cast<std::size_t>(unquoted->first)])
                                         .arg(unquoted->second);
                }
            }
            result.errors.push_back(LoadError { source, std::move(error) });
        }
        if (decoded.fatal) {
            return result;
        }
    }
    return result;
}

std::expected<std::vector<Rule>, LoadError> decode(const QString& yaml, const QString& source)
{
    FileResult result = decodeFile(yaml, source);
    if (!result.errors.empty()) {
        return std::unexpected(std::move(result.errors.front()));
    }
    return std::move(result.rules);
}

DirectoryResult loadDirectory(const QString& folder)
{
    DirectoryResult result;
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir()) {
        return result;
    }
    QDir dir(folder);
    // Without QDir::Hidden, entries whose names start with "." are left out.
    // QDir::System is what lists a link whose target is gone: such a link is
    // a rule file that cannot be read, never one to pass over in silence.
    QFileInfoList entries
        = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    entries.removeIf([](const QFileInfo& entry) {
        const bool dangling = entry.isSymLink() && !entry.exists();
        return !dangling && !entry.isFile() && !entry.isDir(); // sockets, pipes, devices
    });
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return unicode::lessByScalarsAfterNfc(a.fileName(), b.fileName());
    });
    for (const QFileInfo& entry : entries) {
        const QString extension = unicode::lowercased(entry.suffix());
        if (extension != QLatin1String("yaml") && extension != QLatin1String("yml")) {
            continue;
        }
        const QString source = entry.fileName();
        auto text = readUtf8(entry);
        if (!text) {
            result.errors.push_back(FileError { ReadError { source, text.error() } });
            continue;
        }
        FileResult decoded = decodeFile(*text, source);
        std::move(decoded.rules.begin(), decoded.rules.end(), std::back_inserter(result.rules));
        for (LoadError& error : decoded.errors) {
            result.errors.push_back(FileError { std::move(error) });
        }
    }
    return result;
}

std::vector<Rule> loadBuiltIn()
{
    registerBuiltInRuleResources();
    const QString folder = QStringLiteral(":/QeltCore/rules");
    if (!QFileInfo(folder).isDir()) {
        return {};
    }
    return loadDirectory(folder).rules;
}

} // namespace qelt::RuleLoader
