#include "QeltCore/rules/YamlDecoder.h"

#include "QeltCore/Strings.h"

#include <yaml.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace qelt
{

namespace
{

// libyaml resolves "!!x" to this prefix and "x".
const QLatin1String kCoreTagPrefix("tag:yaml.org,2002:");
const QLatin1String kStrTag("tag:yaml.org,2002:str");
const QLatin1String kNullTag("tag:yaml.org,2002:null");
const QLatin1String kNonSpecificTag("!");
// The core schema's tags of plain values: someone who writes "!!str 3" means
// the text "3". Every other tag ("!!binary", "!!python/…", or "!!!" in front
// of a text) is no tag a rule means, and the text it stands before is not
// what the writer typed.
const QLatin1String kPlainValueTypes[] = { QLatin1String("str"), QLatin1String("int"), QLatin1String("bool"),
    QLatin1String("float"), QLatin1String("null") };

// A tag as it was written: "!!x" for the core schema's "tag:yaml.org,2002:x".
QString writtenTag(const QString& tag)
{
    return tag.startsWith(kCoreTagPrefix) ? QStringLiteral("!!") + tag.mid(kCoreTagPrefix.size()) : tag;
}

QString kindName(const YamlNode& node)
{
    switch (node.kind) {
    case YamlNode::Kind::null:
        return TrCore::tr("空值");
    case YamlNode::Kind::scalar:
        return TrCore::tr("「%1」").arg(node.text.size() > 40 ? node.text.left(40) + QStringLiteral("…") : node.text);
    case YamlNode::Kind::sequence:
        return TrCore::tr("列表");
    case YamlNode::Kind::mapping:
        return TrCore::tr("映射");
    }
    return {};
}

YamlError mismatch(const YamlNode& node, const QString& wanted, const QString& path)
{
    return node.error(YamlError::Kind::typeMismatch, TrCore::tr("应为%1，实际是%2").arg(wanted, kindName(node)), path);
}

bool isNullText(const QString& text)
{
    return text.isEmpty() || text == QLatin1String("~") || text == QLatin1String("null")
        || text == QLatin1String("Null") || text == QLatin1String("NULL");
}

bool isDigits(QStringView text, int base)
{
    if (text.isEmpty()) {
        return false;
    }
    for (QChar c : text) {
        const char16_t u = c.unicode();
        bool ok = false;
        if (base == 10) {
            ok = u >= '0' && u <= '9';
        } else if (base == 8) {
            ok = u >= '0' && u <= '7';
        } else {
            ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Parses a YAML integer; nullopt when the text is no integer, overflow set
// when it is one but does not fit.
std::optional<qint64> parseInteger(const QString& text, bool* overflow)
{
    *overflow = false;
    QStringView body(text);
    bool negative = false;
    if (body.startsWith(u'-') || body.startsWith(u'+')) {
        negative = body.front() == u'-';
        body = body.mid(1);
    }
    int base = 10;
    if (body.startsWith(QLatin1String("0x"))) {
        base = 16;
        body = body.mid(2);
    } else if (body.startsWith(QLatin1String("0o"))) {
        base = 8;
        body = body.mid(2);
    }
    if (!isDigits(body, base)) {
        return std::nullopt;
    }
    // Accumulate as the negative value so that the minimum fits.
    qint64 value = 0;
    const qint64 minimum = std::numeric_limits<qint64>::min();
    for (QChar c : body) {
        const char16_t u = c.unicode();
        int digit = u <= '9' ? u - '0' : (u | 0x20) - 'a' + 10;
        if (value < (minimum + digit) / base) {
            *overflow = true;
            return std::nullopt;
        }
        value = value * base - digit;
    }
    if (!negative) {
        if (value == minimum) {
            *overflow = true;
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

std::optional<double> parseFloat(const QString& text)
{
    static const QStringList infinities { QStringLiteral(".inf"), QStringLiteral(".Inf"), QStringLiteral(".INF") };
    static const QStringList nans { QStringLiteral(".nan"), QStringLiteral(".NaN"), QStringLiteral(".NAN") };
    QStringView body(text);
    bool negative = false;
    if (body.startsWith(u'-') || body.startsWith(u'+')) {
        negative = body.front() == u'-';
        body = body.mid(1);
    }
    for (const QString& inf : infinities) {
        if (body == inf) {
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        }
    }
    if (body.size() == text.size()) {
        for (const QString& nan : nans) {
            if (body == nan) {
                return std::numeric_limits<double>::quiet_NaN();
            }
        }
    }
    // [0-9]+(\.[0-9]*)? or \.[0-9]+, then an optional exponent.
    qsizetype i = 0;
    qsizetype intDigits = 0;
    while (i < body.size() && body[i].isDigit() && body[i].unicode() < 128) {
        ++i;
        ++intDigits;
    }
    qsizetype fracDigits = 0;
    if (i < body.size() && body[i] == u'.') {
        ++i;
        while (i < body.size() && body[i].unicode() >= '0' && body[i].unicode() <= '9') {
            ++i;
            ++fracDigits;
        }
    }
    if (intDigits == 0 && fracDigits == 0) {
        return std::nullopt;
    }
    if (i < body.size() && (body[i] == u'e' || body[i] == u'E')) {
        ++i;
        if (i < body.size() && (body[i] == u'+' || body[i] == u'-')) {
            ++i;
        }
        qsizetype expDigits = 0;
        while (i < body.size() && body[i].unicode() >= '0' && body[i].unicode() <= '9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != body.size()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok && !std::isinf(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

QString YamlError::description() const
{
    QString place;
    if (line > 0) {
        place = TrCore::tr("第 %1 行第 %2 列").arg(line).arg(column);
    }
    if (!path.isEmpty()) {
        place = place.isEmpty() ? path
                                : TrCore::tr("%1，%2", "a place in a rule file and the key there").arg(place, path);
    }
    if (place.isEmpty()) {
        return message;
    }
    return TrCore::tr("%1（%2）", "an error and where in the rule file it is").arg(message, place);
}

YamlError YamlNode::error(YamlError::Kind errorKind, const QString& message, const QString& path) const
{
    return YamlError { errorKind, message, line, column, path };
}

std::expected<QString, YamlError> YamlNode::toText(const QString& path) const
{
    if (kind != Kind::scalar) {
        return std::unexpected(mismatch(*this, TrCore::tr("文本"), path));
    }
    return text;
}

std::expected<bool, YamlError> YamlNode::toBool(const QString& path) const
{
    if (kind == Kind::scalar && plain) {
        static const QStringList yes { QStringLiteral("true"), QStringLiteral("True"), QStringLiteral("TRUE"),
            QStringLiteral("yes"), QStringLiteral("Yes"), QStringLiteral("YES"), QStringLiteral("on"),
            QStringLiteral("On"), QStringLiteral("ON") };
        static const QStringList no { QStringLiteral("false"), QStringLiteral("False"), QStringLiteral("FALSE"),
            QStringLiteral("no"), QStringLiteral("No"), QStringLiteral("NO"), QStringLiteral("off"),
            QStringLiteral("Off"), QStringLiteral("OFF") };
        if (yes.contains(text)) {
            return true;
        }
        if (no.contains(text)) {
            return false;
        }
    }
    return std::unexpected(mismatch(*this, TrCore::tr("布尔值（true 或 false）"), path));
}

std::expected<qint64, YamlError> YamlNode::toInt64(const QString& path) const
{
    if (kind == Kind::scalar && plain) {
        bool overflow = false;
        if (auto value = parseInteger(text, &overflow)) {
            return *value;
        }
        if (overflow) {
            return std::unexpected(
                error(YamlError::Kind::invalidData, TrCore::tr("整数超出范围：%1").arg(kindName(*this)), path));
        }
    }
    return std::unexpected(mismatch(*this, TrCore::tr("整数"), path));
}

std::expected<double, YamlError> YamlNode::toDouble(const QString& path) const
{
    if (kind == Kind::scalar && plain) {
        bool overflow = false;
        if (auto value = parseInteger(text, &overflow)) {
            return static_cast<double>(*value);
        }
        if (auto value = parseFloat(text)) {
            return *value;
        }
    }
    return std::unexpected(mismatch(*this, TrCore::tr("数字"), path));
}

std::expected<QStringList, YamlError> YamlNode::toTextList(const QString& path) const
{
    if (kind != Kind::sequence) {
        return std::unexpected(mismatch(*this, TrCore::tr("文本列表"), path));
    }
    QStringList values;
    values.reserve(static_cast<qsizetype>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto value = items[i].toText(path + QStringLiteral("[%1]").arg(i));
        if (!value) {
            return std::unexpected(value.error());
        }
        values.push_back(*value);
    }
    return values;
}

bool YamlNode::hasOwnTag() const
{
    if (tag.isEmpty() || tag == kNonSpecificTag) {
        return true;
    }
    if (!tag.startsWith(kCoreTagPrefix)) {
        return false;
    }
    const QStringView type = QStringView(tag).mid(kCoreTagPrefix.size());
    return std::any_of(std::begin(kPlainValueTypes), std::end(kPlainValueTypes),
        [type](QLatin1String plainType) { return type == plainType; });
}

std::optional<YamlError> YamlNode::unquotedTextLost(const QString& path) const
{
    if (!hasOwnTag()) {
        return error(YamlError::Kind::unquotedText,
            TrCore::tr("值以「!」开头，YAML 把「%1」当作标签读掉了；如果它是文字，请用引号括起来").arg(writtenTag(tag)),
            path);
    }
    if (anchorUnused) {
        return error(YamlError::Kind::unquotedText,
            TrCore::tr("值以「&」开头，YAML 把「&%1」当作锚点读掉了；如果它是文字，请用引号括起来").arg(anchor), path);
    }
    if (hidesComment) {
        return error(YamlError::Kind::unquotedText,
            TrCore::tr("值以「#」开头，YAML 把它当作注释，值成了空的；如果它是文字，请用引号括起来"), path);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (auto lost = items[i].unquotedTextLost(path + QStringLiteral("[%1]").arg(i))) {
            return lost;
        }
    }
    for (const YamlEntry& entry : entries) {
        if (auto lost = entry.value.unquotedTextLost(path.isEmpty() ? entry.key : path + u'.' + entry.key)) {
            return lost;
        }
    }
    return std::nullopt;
}

namespace YamlDecoder
{

namespace
{

struct Completed {
    YamlNode node;
    int height = 1;
    qsizetype count = 1;
};

struct Frame {
    YamlNode node;
    std::string anchor;
    int height = 1;
    qsizetype count = 1;
    bool haveKey = false;
    QString key;
    int keyLine = 0;
    int keyColumn = 0;
};

struct Anchored {
    YamlNode node;
    int height = 1;
    qsizetype count = 1;
};

QString fromYamlChars(const yaml_char_t* chars, std::size_t length)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(chars), static_cast<qsizetype>(length));
}

QString fromYamlChars(const yaml_char_t* chars)
{
    return chars ? QString::fromUtf8(reinterpret_cast<const char*>(chars)) : QString();
}

} // namespace

std::optional<Mistake> keyboardMistake(QStringView line)
{
    qsizetype at = 0;
    while (at < line.size() && (line[at] == u' ' || line[at] == u'\t' || line[at] == u'\u3000')) {
        if (line[at] == u'\u3000') {
            return Mistake { TrCore::tr("缩进里有全角空格，YAML 只认半角空格"), static_cast<int>(at) + 1 };
        }
        ++at;
    }
    while (at < line.size() && line[at] == u'-' && at + 1 < line.size()
        && (line[at + 1] == u' ' || line[at + 1] == u'\t')) {
        ++at;
        while (at < line.size() && (line[at] == u' ' || line[at] == u'\t')) {
            if (line[at] == u'\t') {
                return Mistake { TrCore::tr("列表的「-」后面是 Tab，请改用空格"), static_cast<int>(at) + 1 };
            }
            ++at;
        }
    }
    // A key ends at the first ": "; a full-width colon before any such
    // mark, outside quotes and comments, is where the key's colon belongs.
    for (qsizetype i = at; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"' || c == u'\'' || c == u'#' || c == u'[' || c == u'{' || c == u'|' || c == u'>') {
            break;
        }
        if (c == u':' && (i + 1 == line.size() || line[i + 1] == u' ' || line[i + 1] == u'\t')) {
            break;
        }
        if (c == u'\uff1a') {
            return Mistake { TrCore::tr("键后面是全角冒号「：」，请改成半角冒号加空格（「: 」）"),
                static_cast<int>(i) + 1 };
        }
    }
    return std::nullopt;
}

namespace
{

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The 1-based column, in characters as libyaml counts them, of a UTF-16 index.
int columnOf(QStringView line, qsizetype index)
{
    return 1 + static_cast<int>(line.first(index).toUcs4().size());
}

// Text written without quotes that YAML cannot take for text, on the line
// where libyaml stopped (at the 1-based column `stoppedAt`): a value that
// starts with one of YAML's marks, or that holds ": ", which makes what stands
// before it a key. libyaml's words ("found character that cannot start any
// token", "mapping values are not allowed in this context") do not say that
// quotes mend it.
std::optional<Mistake> unquotedValueMistake(QStringView line, int stoppedAt)
{
    static const QString marks = QStringLiteral("*@`%?|>-");
    qsizetype at = 0;
    const auto skipBlanks = [&] {
        while (at < line.size() && isBlank(line[at])) {
            ++at;
        }
    };
    skipBlanks();
    while (at < line.size() && line[at] == u'-' && (at + 1 == line.size() || isBlank(line[at + 1]))) {
        ++at;
        skipBlanks();
    }
    // Past the key, when the line holds one.
    if (at < line.size() && !marks.contains(line[at])) {
        for (qsizetype i = at; i < line.size(); ++i) {
            if (line[i] == u'#' && i > at && isBlank(line[i - 1])) {
                break;
            }
            if (line[i] == u':' && (i + 1 == line.size() || isBlank(line[i + 1]))) {
                at = i + 1;
                skipBlanks();
                break;
            }
        }
    }
    if (at >= line.size() || stoppedAt < columnOf(line, at)) {
        return std::nullopt;
    }
    const int column = columnOf(line, at);
    const QChar first = line[at];
    const bool markAlone = at + 1 == line.size() || isBlank(line[at + 1]);
    if (first == u'*') {
        return Mistake { TrCore::tr("值以「*」开头，YAML 把它当作别名（对锚点的引用）；如果它是文字，请用引号括起来"),
            column };
    }
    if (first == u'@' || first == u'`' || first == u'%') {
        return Mistake {
            TrCore::tr("值以「%1」开头，YAML 不许没有引号的值这样开头；如果它是文字，请用引号括起来").arg(first), column
        };
    }
    if (first == u'?' && markAlone) {
        return Mistake { TrCore::tr("值以「? 」开头，YAML 把它当作键的标记；如果它是文字，请用引号括起来"), column };
    }
    if (first == u'-' && markAlone) {
        return Mistake {
            TrCore::tr("值以「- 」开头，YAML 把它当作列表项，这里却不能有列表；如果它是文字，请用引号括起来"), column
        };
    }
    if (first == u'|' || first == u'>') {
        return Mistake { TrCore::tr("值以「%1」开头，YAML 把它当作多行文本的标记，同一行后面不能再写文字；"
                                    "如果它是文字，请用引号括起来")
                             .arg(first),
            column };
    }
    if (first == u'"' || first == u'\'' || first == u'[' || first == u'{') {
        return std::nullopt;
    }
    for (qsizetype i = at; i < line.size(); ++i) {
        if (line[i] == u'#' && i > at && isBlank(line[i - 1])) {
            break;
        }
        if (line[i] == u':' && (i + 1 == line.size() || isBlank(line[i + 1]))) {
            return Mistake { TrCore::tr("值里有「: 」，YAML 把它前面的部分当作键；如果它是文字，请用引号括起来"),
                columnOf(line, i) };
        }
    }
    return std::nullopt;
}

class Parser
{
public:
    explicit Parser(const QByteArray& utf8)
        : m_input(utf8)
    {
        yaml_parser_initialize(&m_parser);
        yaml_parser_set_input_string(
            &m_parser, reinterpret_cast<const unsigned char*>(utf8.constData()), static_cast<std::size_t>(utf8.size()));
        yaml_parser_set_encoding(&m_parser, YAML_UTF8_ENCODING);
    }
    ~Parser()
    {
        yaml_parser_delete(&m_parser);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    std::expected<YamlNode, YamlError> run()
    {
        for (;;) {
            yaml_event_t event;
            if (!yaml_parser_parse(&m_parser, &event)) {
                return std::unexpected(parserError());
            }
            const yaml_event_type_t type = event.type;
            std::optional<YamlError> failure = handle(event);
            yaml_event_delete(&event);
            if (failure) {
                return std::unexpected(*failure);
            }
            if (type == YAML_STREAM_END_EVENT) {
                break;
            }
        }
        if (!m_root) {
            return YamlNode {};
        }
        markUnusedAnchors(*m_root);
        return std::move(*m_root);
    }

private:
    YamlError parserError() const
    {
        const char* problem = m_parser.problem ? m_parser.problem : "unknown problem";
        QString message = TrCore::tr("YAML 语法错误：%1").arg(QString::fromUtf8(problem));
        if (m_parser.context) {
            message += QStringLiteral(" (") + QString::fromUtf8(m_parser.context) + QStringLiteral(")");
        }
        YamlError error { YamlError::Kind::syntax, message, 0, 0, {} };
        if (m_parser.error == YAML_SCANNER_ERROR || m_parser.error == YAML_PARSER_ERROR) {
            error.line = static_cast<int>(m_parser.problem_mark.line) + 1;
            error.column = static_cast<int>(m_parser.problem_mark.column) + 1;
            // libyaml's words for a tab in the indentation ("found character
            // that cannot start any token") do not say what to change.
            bool explained = false;
            if (indentedWithTab(m_parser.problem_mark.line)) {
                error.message = TrCore::tr("YAML 不允许用 Tab 缩进，请改用空格");
                explained = true;
            }
            // Nor do its words for what a Chinese keyboard types in place of
            // YAML's marks.
            std::vector<std::size_t> suspects { m_parser.problem_mark.line };
            if (m_parser.context) {
                suspects.insert(suspects.begin(), m_parser.context_mark.line);
            }
            if (m_parser.problem_mark.line > 0) {
                suspects.push_back(m_parser.problem_mark.line - 1);
            }
            for (std::size_t line : suspects) {
                if (line >= static_cast<std::size_t>(lines().size())) {
                    continue;
                }
                if (auto mistake = keyboardMistake(lines()[static_cast<qsizetype>(line)])) {
                    error.message = mistake->message;
                    error.line = static_cast<int>(line) + 1;
                    error.column = mistake->column;
                    explained = true;
                    break;
                }
            }
            // Nor do its words for text that needs quotes.
            const std::size_t stopped = m_parser.problem_mark.line;
            if (!explained && stopped < static_cast<std::size_t>(lines().size())) {
                if (auto mistake = unquotedValueMistake(lines()[static_cast<qsizetype>(stopped)], error.column)) {
                    error.kind = YamlError::Kind::unquotedText;
                    error.message = mistake->message;
                    error.column = mistake->column;
                }
            }
        }
        return error;
    }

    const QStringList& lines() const
    {
        if (!m_lines) {
            QString text = QString::fromUtf8(m_input);
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            m_lines = text.split(u'\n');
        }
        return *m_lines;
    }

    // Whether the text after the mark (0-based line, column in characters)
    // on its line is a comment.
    bool commentFollows(const yaml_mark_t& mark) const
    {
        if (mark.line >= static_cast<std::size_t>(lines().size())) {
            return false;
        }
        const QString& line = lines()[static_cast<qsizetype>(mark.line)];
        qsizetype at = 0;
        for (std::size_t seen = 0; seen < mark.column && at < line.size(); ++seen) {
            at += line[at].isHighSurrogate() && at + 1 < line.size() ? 2 : 1;
        }
        const QStringView rest = QStringView(line).mid(at).trimmed();
        return rest.startsWith(u'#');
    }

    void markUnusedAnchors(YamlNode& node) const
    {
        if (!node.anchor.isEmpty() && (node.isScalar() || node.isNull())
            && !m_usedAnchors.contains(node.anchor.toStdString())) {
            node.anchorUnused = true;
        }
        for (YamlNode& item : node.items) {
            markUnusedAnchors(item);
        }
        for (YamlEntry& entry : node.entries) {
            markUnusedAnchors(entry.value);
        }
    }

    // Whether the line (0-based; lines end at LF, CR LF or CR) begins with
    // blanks that include a tab.
    bool indentedWithTab(std::size_t line) const
    {
        qsizetype i = 0;
        for (std::size_t seen = 0; seen < line && i < m_input.size(); ++i) {
            if (m_input[i] == '\n' || (m_input[i] == '\r' && (i + 1 >= m_input.size() || m_input[i + 1] != '\n'))) {
                ++seen;
            }
        }
        for (; i < m_input.size() && (m_input[i] == ' ' || m_input[i] == '\t'); ++i) {
            if (m_input[i] == '\t') {
                return true;
            }
        }
        return false;
    }

    static YamlError structureError(const yaml_event_t& event, const QString& message)
    {
        return YamlError { YamlError::Kind::structure, message, static_cast<int>(event.start_mark.line) + 1,
            static_cast<int>(event.start_mark.column) + 1, {} };
    }

    std::optional<YamlError> handle(const yaml_event_t& event)
    {
        switch (event.type) {
        case YAML_DOCUMENT_START_EVENT:
            if (++m_documents > 1) {
                return structureError(event, TrCore::tr("一段文本里只能有一个 YAML 文档"));
            }
            return std::nullopt;
        case YAML_SCALAR_EVENT: {
            YamlNode node;
            node.line = static_cast<int>(event.start_mark.line) + 1;
            node.column = static_cast<int>(event.start_mark.column) + 1;
            node.text = fromYamlChars(event.data.scalar.value, event.data.scalar.length);
            node.tag = fromYamlChars(event.data.scalar.tag);
            node.plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
            node.anchor = fromYamlChars(event.data.scalar.anchor);
            if (node.plain && event.data.scalar.length == 0 && commentFollows(event.start_mark)) {
                node.hidesComment = true;
            }
            if (node.tag == kStrTag || node.tag == kNonSpecificTag) {
                node.plain = false;
            }
            const bool nullTagged = node.tag == kNullTag;
            node.kind
                = (nullTagged || (node.plain && isNullText(node.text))) ? YamlNode::Kind::null : YamlNode::Kind::scalar;
            return complete(event, Completed { std::move(node), 1, 1 }, anchorOf(event.data.scalar.anchor));
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
            if (static_cast<int>(m_stack.size()) >= kMaxDepth) {
                return structureError(event, TrCore::tr("嵌套超过 %1 层").arg(kMaxDepth));
            }
            Frame frame;
            frame.node.kind
                = event.type == YAML_SEQUENCE_START_EVENT ? YamlNode::Kind::sequence : YamlNode::Kind::mapping;
            frame.node.line = static_cast<int>(event.start_mark.line) + 1;
            frame.node.column = static_cast<int>(event.start_mark.column) + 1;
            const yaml_char_t* tag = event.type == YAML_SEQUENCE_START_EVENT ? event.data.sequence_start.tag
                                                                             : event.data.mapping_start.tag;
            const yaml_char_t* anchor = event.type == YAML_SEQUENCE_START_EVENT ? event.data.sequence_start.anchor
                                                                                : event.data.mapping_start.anchor;
            frame.node.tag = fromYamlChars(tag);
            frame.node.anchor = fromYamlChars(anchor);
            frame.anchor = anchorOf(anchor);
            m_stack.push_back(std::move(frame));
            return std::nullopt;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
            if (m_stack.empty()) {
                return structureError(event, TrCore::tr("YAML 结构不完整"));
            }
            Frame frame = std::move(m_stack.back());
            m_stack.pop_back();
            Completed done { std::move(frame.node), frame.height, frame.count };
            return complete(event, std::move(done), frame.anchor);
        }
        case YAML_ALIAS_EVENT: {
            const std::string name = anchorOf(event.data.alias.anchor);
            auto it = m_anchors.find(name);
            if (it == m_anchors.end()) {
                // Most often text that starts with "*" written without quotes.
                return structureError(event,
                    TrCore::tr("未定义的锚点：%1；如果「*%1」是文字，请用引号括起来")
                        .arg(QString::fromStdString(name)));
            }
            m_usedAnchors.insert(name);
            m_aliasNodes += it->second.count;
            if (m_aliasNodes > kMaxAliasNodes) {
                return structureError(event, TrCore::tr("别名展开后的内容过多"));
            }
            if (static_cast<int>(m_stack.size()) + it->second.height > 2 * kMaxDepth) {
                return structureError(event, TrCore::tr("嵌套超过 %1 层").arg(kMaxDepth));
            }
            return complete(event, Completed { it->second.node, it->second.height, it->second.count }, {});
        }
        default:
            return std::nullopt;
        }
    }

    static std::string anchorOf(const yaml_char_t* anchor)
    {
        return anchor ? std::string(reinterpret_cast<const char*>(anchor)) : std::string();
    }

    std::optional<YamlError> complete(const yaml_event_t& event, Completed done, const std::string& anchor)
    {
        if (!anchor.empty()) {
            m_anchors[anchor] = Anchored { done.node, done.height, done.count };
        }
        if (m_stack.empty()) {
            m_root = std::move(done.node);
            return std::nullopt;
        }
        Frame& parent = m_stack.back();
        parent.height = std::max(parent.height, done.height + 1);
        parent.count += done.count;
        if (parent.node.kind == YamlNode::Kind::sequence) {
            parent.node.items.push_back(std::move(done.node));
            return std::nullopt;
        }
        if (!parent.haveKey) {
            if (done.node.kind == YamlNode::Kind::sequence || done.node.kind == YamlNode::Kind::mapping) {
                return structureError(event, TrCore::tr("映射的键必须是文本"));
            }
            parent.haveKey = true;
            parent.key = done.node.text;
            parent.keyLine = done.node.line;
            parent.keyColumn = done.node.column;
            return std::nullopt;
        }
        parent.haveKey = false;
        parent.node.entries.push_back(
            YamlEntry { std::move(parent.key), std::move(done.node), parent.keyLine, parent.keyColumn });
        parent.key.clear();
        return std::nullopt;
    }

    const QByteArray& m_input;
    yaml_parser_t m_parser;
    std::vector<Frame> m_stack;
    std::map<std::string, Anchored> m_anchors;
    std::set<std::string> m_usedAnchors;
    mutable std::optional<QStringList> m_lines;
    std::optional<YamlNode> m_root;
    qsizetype m_aliasNodes = 0;
    int m_documents = 0;
};

} // namespace

std::expected<YamlNode, YamlError> parse(const QByteArray& utf8)
{
    Parser parser(utf8);
    return parser.run();
}

std::expected<YamlNode, YamlError> parse(const QString& text)
{
    return parse(text.toUtf8());
}

} // namespace YamlDecoder

namespace YamlEncoder
{

namespace
{

int writeHandler(void* data, unsigned char* buffer, std::size_t size)
{
    static_cast<QByteArray*>(data)->append(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    return 1;
}

bool emitNode(yaml_emitter_t* emitter, const YamlNode& node)
{
    yaml_event_t event;
    switch (node.kind) {
    case YamlNode::Kind::null:
    case YamlNode::Kind::scalar: {
        const QByteArray bytes = node.kind == YamlNode::Kind::null ? QByteArray("null") : node.text.toUtf8();
        const bool plain = node.kind == YamlNode::Kind::null || node.plain;
        yaml_scalar_event_initialize(&event, nullptr, nullptr,
            reinterpret_cast<yaml_char_t*>(const_cast<char*>(bytes.constData())), static_cast<int>(bytes.size()),
            plain ? 1 : 0, plain ? 0 : 1, plain ? YAML_PLAIN_SCALAR_STYLE : YAML_DOUBLE_QUOTED_SCALAR_STYLE);
        return yaml_emitter_emit(emitter, &event) != 0;
    }
    case YamlNode::Kind::sequence:
        yaml_sequence_start_event_initialize(
            &event, nullptr, nullptr, 1, node.items.empty() ? YAML_FLOW_SEQUENCE_STYLE : YAML_BLOCK_SEQUENCE_STYLE);
        if (!yaml_emitter_emit(emitter, &event)) {
            return false;
        }
        for (const YamlNode& item : node.items) {
            if (!emitNode(emitter, item)) {
                return false;
            }
        }
        yaml_sequence_end_event_initialize(&event);
        return yaml_emitter_emit(emitter, &event) != 0;
    case YamlNode::Kind::mapping:
        yaml_mapping_start_event_initialize(
            &event, nullptr, nullptr, 1, node.entries.empty() ? YAML_FLOW_MAPPING_STYLE : YAML_BLOCK_MAPPING_STYLE);
        if (!yaml_emitter_emit(emitter, &event)) {
            return false;
        }
        for (const YamlEntry& entry : node.entries) {
            YamlNode key;
            key.kind = YamlNode::Kind::scalar;
            key.text = entry.key;
            key.plain = true;
            if (!emitNode(emitter, key) || !emitNode(emitter, entry.value)) {
                return false;
            }
        }
        yaml_mapping_end_event_initialize(&event);
        return yaml_emitter_emit(emitter, &event) != 0;
    }
    return false;
}

} // namespace

QString emit(const YamlNode& node)
{
    QByteArray output;
    yaml_emitter_t emitter;
    yaml_emitter_initialize(&emitter);
    yaml_emitter_set_output(&emitter, writeHandler, &output);
    yaml_emitter_set_unicode(&emitter, 1);
    yaml_emitter_set_width(&emitter, -1);

    yaml_event_t event;
    bool ok = true;
    yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
    ok = ok && yaml_emitter_emit(&emitter, &event);
    if (ok) {
        yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
        ok = yaml_emitter_emit(&emitter, &event);
    }
    ok = ok && emitNode(&emitter, node);
    if (ok) {
        yaml_document_end_event_initialize(&event, 1);
        ok = yaml_emitter_emit(&emitter, &event);
    }
    if (ok) {
        yaml_stream_end_event_initialize(&event);
        ok = yaml_emitter_emit(&emitter, &event);
    }
    yaml_emitter_delete(&emitter);
    return ok ? QString::fromUtf8(output) : QString();
}

YamlNode text(const QString& value)
{
    YamlNode node;
    node.kind = YamlNode::Kind::scalar;
    node.text = value;
    node.plain = false;
    return node;
}

YamlNode boolean(bool value)
{
    YamlNode node;
    node.kind = YamlNode::Kind::scalar;
    node.text = value ? QStringLiteral("true") : QStringLiteral("false");
    return node;
}

YamlNode integer(qint64 value)
{
    YamlNode node;
    node.kind = YamlNode::Kind::scalar;
    node.text = QString::number(value);
    return node;
}

YamlNode number(double value)
{
    YamlNode node;
    node.kind = YamlNode::Kind::scalar;
    if (std::isnan(value)) {
        node.text = QStringLiteral(".nan");
    } else if (std::isinf(value)) {
        node.text = value < 0 ? QStringLiteral("-.inf") : QStringLiteral(".inf");
    } else {
        node.text = QString::number(value, 'g', 17);
    }
    return node;
}

YamlNode list(const QStringList& values)
{
    YamlNode node;
    node.kind = YamlNode::Kind::sequence;
    for (const QString& value : values) {
        node.items.push_back(text(value));
    }
    return node;
}

} // namespace YamlEncoder

} // namespace qelt
