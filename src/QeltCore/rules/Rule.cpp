#include "QeltCore/rules/Rule.h"

#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"

#include <array>

namespace qelt
{

namespace
{

constexpr std::array<const char*, 4> kBeforeNames { "cut", "copy", "paste", "paste-plain" };
constexpr std::array<const char*, 11> kAfterNames { "cut", "copy", "paste", "paste-plain", "paste-result",
    "copy-result", "preview-result", "show-result", "show-status", "popclip-appear", "copy-selection" };

// Field lookup on one mapping: keys are normalised once, the first key in
// document order that normalises like the canonical key wins.
class RuleMapping
{
public:
    RuleMapping(const YamlNode& node, const QString& path)
        : m_node(node)
        , m_path(path)
    {
        m_keys.reserve(node.entries.size());
        for (const YamlEntry& entry : node.entries) {
            m_keys.push_back(RuleKeyNormalizer::normalize(entry.key));
        }
    }

    // The value under the field, or nullptr when no key names it or its value is null.
    const YamlNode* find(const char* canonical) const
    {
        const QString wanted = RuleKeyNormalizer::normalize(QString::fromLatin1(canonical));
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i] == wanted) {
                const YamlNode& value = m_node.entries[i].value;
                return value.isNull() ? nullptr : &value;
            }
        }
        return nullptr;
    }

    QString pathOf(const char* canonical) const
    {
        const QString key = QString::fromLatin1(canonical);
        return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
    }

    template <typename T, typename Read>
    std::expected<std::optional<T>, YamlError> value(const char* canonical, Read read) const
    {
        const YamlNode* node = find(canonical);
        if (!node) {
            return std::optional<T>();
        }
        auto result = read(*node, pathOf(canonical));
        if (!result) {
            return std::unexpected(result.error());
        }
        return std::optional<T>(std::move(*result));
    }

    std::optional<QString> text(const char* canonical, std::optional<YamlError>& failure) const
    {
        return take<QString>(canonical, failure, [](const YamlNode& n, const QString& p) { return n.toText(p); });
    }
    std::optional<bool> boolean(const char* canonical, std::optional<YamlError>& failure) const
    {
        return take<bool>(canonical, failure, [](const YamlNode& n, const QString& p) { return n.toBool(p); });
    }
    std::optional<qint64> integer(const char* canonical, std::optional<YamlError>& failure) const
    {
        return take<qint64>(canonical, failure, [](const YamlNode& n, const QString& p) { return n.toInt64(p); });
    }
    std::optional<double> number(const char* canonical, std::optional<YamlError>& failure) const
    {
        return take<double>(canonical, failure, [](const YamlNode& n, const QString& p) { return n.toDouble(p); });
    }

    // A list of texts, or one text as a one-element list. Anything else (a
    // list item that is empty or no text, a mapping) fails the rule: such a
    // list read as no list would make the rule apply more widely than written.
    QStringList stringList(const char* canonical, std::optional<YamlError>& failure) const
    {
        if (failure) {
            return {};
        }
        const YamlNode* node = find(canonical);
        if (!node) {
            return {};
        }
        if (node->isSequence()) {
            auto list = node->toTextList(pathOf(canonical));
            if (!list) {
                failure = list.error();
                return {};
            }
            return *list;
        }
        auto single = node->toText(pathOf(canonical));
        if (!single) {
            failure = mismatchOf(*node, canonical);
            return {};
        }
        return QStringList { *single };
    }

    template <typename E, typename Convert>
    std::optional<E> enumeration(const char* canonical, std::optional<YamlError>& failure, Convert convert) const
    {
        if (failure) {
            return std::nullopt;
        }
        const YamlNode* node = find(canonical);
        if (!node) {
            return std::nullopt;
        }
        auto raw = node->toText(pathOf(canonical));
        if (!raw) {
            failure = raw.error();
            return std::nullopt;
        }
        std::optional<E> value = convert(*raw);
        if (!value) {
            failure = node->error(
                YamlError::Kind::invalidData, TrCore::tr("无法识别的取值「%1」").arg(*raw), pathOf(canonical));
        }
        return value;
    }

private:
    YamlError mismatchOf(const YamlNode& node, const char* canonical) const
    {
        return node.error(YamlError::Kind::typeMismatch, TrCore::tr("应为文本列表"), pathOf(canonical));
    }

    template <typename T, typename Read>
    std::optional<T> take(const char* canonical, std::optional<YamlError>& failure, Read read) const
    {
        if (failure) {
            return std::nullopt;
        }
        auto result = value<T>(canonical, read);
        if (!result) {
            failure = result.error();
            return std::nullopt;
        }
        return *result;
    }

    const YamlNode& m_node;
    QString m_path;
    std::vector<QString> m_keys;
};

} // namespace

QString rawValue(BeforeStep step)
{
    return QString::fromLatin1(kBeforeNames[static_cast<std::size_t>(step)]);
}

QString rawValue(AfterStep step)
{
    return QString::fromLatin1(kAfterNames[static_cast<std::size_t>(step)]);
}

std::optional<BeforeStep> beforeStepFromRawValue(QStringView text)
{
    for (std::size_t i = 0; i < kBeforeNames.size(); ++i) {
        if (text == QLatin1String(kBeforeNames[i])) {
            return static_cast<BeforeStep>(i);
        }
    }
    return std::nullopt;
}

std::optional<AfterStep> afterStepFromRawValue(QStringView text)
{
    for (std::size_t i = 0; i < kAfterNames.size(); ++i) {
        if (text == QLatin1String(kAfterNames[i])) {
            return static_cast<AfterStep>(i);
        }
    }
    return std::nullopt;
}

QString RuleKeyNormalizer::normalize(QStringView key)
{
    QString kept;
    kept.reserve(key.size());
    for (QChar c : key) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'-' || u == u'_' || u == u'\t') {
            continue;
        }
        kept.append(c);
    }
    return unicode::lowercased(kept);
}

QString Rule::effectiveIcon() const
{
    return icon.value_or(QStringLiteral("wand.and.sparkles"));
}

QString Rule::slug(QStringView title)
{
    const QString lower = unicode::lowercased(title);
    // Characters are user-perceived: a decomposed accent belongs to its letter
    // and stays with it.
    QString replaced;
    replaced.reserve(lower.size());
    for (const QString& character : unicode::graphemes(lower)) {
        const std::vector<char32_t> scalars = unicode::scalars(character);
        const char32_t first = scalars.empty() ? 0 : scalars.front();
        const bool keep = unicode::isLetter(first) || unicode::numericType(first) != 0;
        replaced += keep ? character : QStringLiteral("-");
    }
    const QStringList pieces = replaced.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    return pieces.join(QLatin1Char('-'));
}

std::expected<Rule, YamlError> Rule::fromYaml(const YamlNode& node, const QString& path)
{
    if (node.isScalar()) {
        // "title：…" typed with a Chinese colon is one text, not a key and its value.
        if (auto mistake = YamlDecoder::keyboardMistake(node.text)) {
            YamlError error = node.error(YamlError::Kind::typeMismatch, mistake->message, path);
            error.column += mistake->column - 1;
            return std::unexpected(error);
        }
    }
    if (!node.isMapping()) {
        return std::unexpected(node.error(YamlError::Kind::typeMismatch,
            TrCore::tr("规则应为映射（键: 值），实际是%1")
                .arg(node.isSequence()  ? TrCore::tr("列表")
                        : node.isNull() ? TrCore::tr("空值")
                                        : TrCore::tr("文本")),
            path));
    }
    for (const YamlEntry& entry : node.entries) {
        // A key that starts with an ideographic space or holds a full-width
        // colon is no field the rule knows; it would be skipped without a word.
        if (auto mistake = YamlDecoder::keyboardMistake(entry.key)) {
            return std::unexpected(YamlError {
                YamlError::Kind::structure, mistake->message, entry.line, entry.column + mistake->column - 1, path });
        }
    }
    if (auto lost = node.unquotedTextLost(path)) {
        return std::unexpected(*lost);
    }
    const RuleMapping mapping(node, path);
    std::optional<YamlError> failure;

    Rule rule;
    auto title = mapping.text("title", failure);
    if (failure) {
        return std::unexpected(*failure);
    }
    if (!title) {
        return std::unexpected(node.error(YamlError::Kind::corruptedData, TrCore::tr("规则缺少 title 字段"), path));
    }
    rule.title = *title;
    auto id = mapping.text("id", failure);
    rule.prompt = mapping.text("prompt", failure);
    rule.icon = mapping.text("icon", failure);
    rule.requirements = mapping.stringList("requirements", failure);
    rule.regex = mapping.text("regex", failure);
    rule.requiredApps = mapping.stringList("requiredApps", failure);
    rule.excludedApps = mapping.stringList("excludedApps", failure);
    rule.captureHtml = mapping.boolean("captureHtml", failure).value_or(false);
    rule.captureRtf = mapping.boolean("captureRtf", failure).value_or(false);
    rule.before = mapping.enumeration<BeforeStep>("before", failure, beforeStepFromRawValue);
    rule.after = mapping.enumeration<AfterStep>("after", failure, afterStepFromRawValue);
    rule.restorePasteboard = mapping.boolean("restorePasteboard", failure).value_or(true);
    rule.stayVisible = mapping.boolean("stayVisible", failure).value_or(false);
    rule.urlMatches = mapping.text("urlMatches", failure);
    rule.lang = mapping.enumeration<SelectionLanguage>(
        "lang", failure, [](const QString& raw) { return selectionLanguageFromRawValue(raw); });
    rule.minLength = mapping.integer("minLength", failure);
    rule.maxLength = mapping.integer("maxLength", failure);
    rule.glossaryHit = mapping.boolean("glossaryHit", failure);
    rule.weight = mapping.number("weight", failure).value_or(0);
    rule.silent = mapping.boolean("silent", failure).value_or(false);
    rule.rewriteProfileID = mapping.text("rewriteProfileID", failure);
    if (failure) {
        return std::unexpected(*failure);
    }
    rule.id = id ? *id : slug(rule.title);
    return rule;
}

YamlNode Rule::encode() const
{
    using namespace YamlEncoder;
    YamlNode node;
    node.kind = YamlNode::Kind::mapping;
    auto put = [&node](const char* key, YamlNode value) {
        node.entries.push_back(YamlEntry { QString::fromLatin1(key), std::move(value), 0, 0 });
    };
    put("id", text(id));
    put("title", text(title));
    if (prompt) {
        put("prompt", text(*prompt));
    }
    if (icon) {
        put("icon", text(*icon));
    }
    if (!requirements.isEmpty()) {
        put("requirements", list(requirements));
    }
    if (regex) {
        put("regex", text(*regex));
    }
    if (!requiredApps.isEmpty()) {
        put("requiredApps", list(requiredApps));
    }
    if (!excludedApps.isEmpty()) {
        put("excludedApps", list(excludedApps));
    }
    if (captureHtml) {
        put("captureHtml", boolean(true));
    }
    if (captureRtf) {
        put("captureRtf", boolean(true));
    }
    if (before) {
        put("before", text(rawValue(*before)));
    }
    if (after) {
        put("after", text(rawValue(*after)));
    }
    put("restorePasteboard", boolean(restorePasteboard));
    if (stayVisible) {
        put("stayVisible", boolean(true));
    }
    if (urlMatches) {
        put("urlMatches", text(*urlMatches));
    }
    if (lang) {
        put("lang", text(rawValue(*lang)));
    }
    if (minLength) {
        put("minLength", integer(*minLength));
    }
    if (maxLength) {
        put("maxLength", integer(*maxLength));
    }
    if (glossaryHit) {
        put("glossaryHit", boolean(*glossaryHit));
    }
    put("weight", number(weight));
    if (silent) {
        put("silent", boolean(true));
    }
    if (rewriteProfileID) {
        put("rewriteProfileID", text(*rewriteProfileID));
    }
    return node;
}

QString Rule::toYaml() const
{
    return YamlEncoder::emit(encode());
}

} // namespace qelt
