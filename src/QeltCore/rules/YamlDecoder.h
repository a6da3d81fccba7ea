#pragma once

// A small YAML reader on libyaml's event stream. Rule files are written by
// hand and shared between people, so the reader keeps what a rule needs and no
// more: mappings keep their keys in document order, scalars keep their text
// and style so that a field can ask for the type it wants (null is always
// "absent"), and every error says what went wrong and where (line and column,
// and the path of the value inside the document). Anchors and aliases work;
// nesting depth and alias expansion are bounded so that a hostile file gives
// an error instead of exhausting the stack or memory.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <vector>

namespace qelt
{

struct YamlError {
    enum class Kind {
        syntax, // not YAML at all (libyaml's own complaint)
        structure, // YAML, but a shape the reader refuses (several documents, too deep, …)
        typeMismatch, // a value of another type than the field wants
        invalidData, // the right type, but no value the field knows
        corruptedData, // a required value is missing
        unquotedText, // text without quotes that YAML read as a tag, an anchor or a comment, or could not read
    };

    Kind kind = Kind::syntax;
    QString message; // what went wrong, one Chinese sentence
    int line = 0; // 1-based; 0 when unknown
    int column = 0; // 1-based
    QString path; // where in the document, e.g. "[1].minLength"; empty at the top

    // The message followed by its place: "…（第 3 行第 5 列，minLength）".
    QString description() const;
    bool operator==(const YamlError&) const = default;
};

struct YamlEntry;

struct YamlNode {
    enum class Kind { null, scalar, sequence, mapping };

    Kind kind = Kind::null;
    QString text; // a scalar's value
    bool plain = true; // written without quotes or block style: its type is resolved from its text
    QString tag; // an explicit tag (already resolved by libyaml), empty when none
    QString anchor; // the anchor the node was written with, empty when none
    bool anchorUnused = false; // a scalar whose anchor no alias refers to
    bool hidesComment = false; // an empty plain value with a "#…" right after it on its line
    std::vector<YamlNode> items; // a sequence's elements
    std::vector<YamlEntry> entries; // a mapping's keys and values, in document order
    int line = 0; // 1-based start of the node
    int column = 0;

    bool isNull() const
    {
        return kind == Kind::null;
    }
    bool isScalar() const
    {
        return kind == Kind::scalar;
    }
    bool isSequence() const
    {
        return kind == Kind::sequence;
    }
    bool isMapping() const
    {
        return kind == Kind::mapping;
    }

    // An error located at this node.
    YamlError error(YamlError::Kind kind, const QString& message, const QString& path) const;

    // Typed reads of a non-null node. Any scalar reads as text; Booleans are
    // true/false (also yes/no, on/off) in the usual capitalisations; integers
    // are decimal, 0x hexadecimal or 0o octal and must fit 64 bits; numbers
    // also accept decimals, exponents, .inf and .nan. Quoted scalars are
    // always texts.
    [[nodiscard]] std::expected<QString, YamlError> toText(const QString& path) const;
    [[nodiscard]] std::expected<bool, YamlError> toBool(const QString& path) const;
    [[nodiscard]] std::expected<qint64, YamlError> toInt64(const QString& path) const;
    [[nodiscard]] std::expected<double, YamlError> toDouble(const QString& path) const;
    // A sequence of scalars.
    [[nodiscard]] std::expected<QStringList, YamlError> toTextList(const QString& path) const;

    // Text written without quotes that YAML took for something else, in this
    // node or below it: a value starting with "!" read as a tag, "&" read as
    // an anchor (one no alias uses), or "#" read as a comment. The error names
    // the line and asks for quotes.
    [[nodiscard]] std::optional<YamlError> unquotedTextLost(const QString& path) const;
    // Whether the tag is one the reader resolves itself: none, "!", or a
    // plain type of the YAML core schema ("!!str", "!!int", "!!bool",
    // "!!float", "!!null"). Any other, "!!!" or "!!binary" as much as
    // "!important", took away text written without quotes.
    bool hasOwnTag() const;
};

struct YamlEntry {
    QString key;
    YamlNode value;
    int line = 0; // where the key stands
    int column = 0;
};

namespace YamlDecoder
{

// Parses one YAML document (text that holds more than one document is an
// error). An empty text, or one of comments only, gives a null node.
[[nodiscard]] std::expected<YamlNode, YamlError> parse(const QString& text);
[[nodiscard]] std::expected<YamlNode, YamlError> parse(const QByteArray& utf8);

// What a Chinese keyboard types in place of YAML's marks on one line: an
// ideographic space (U+3000) in the indentation, a tab after a list dash, a
// full-width colon "：" where a key's colon belongs. The message says what to
// type instead; the column (1-based) is where the mistake stands.
struct Mistake {
    QString message;
    int column = 0;
};
std::optional<Mistake> keyboardMistake(QStringView line);

// Bounds that keep a hostile document harmless.
inline constexpr int kMaxDepth = 128;
// Nodes that aliases may add in all. A rule file has a few hundred nodes; a
// file of nested aliases that passes this is refused at the alias that
// passes it, before it is copied.
inline constexpr qsizetype kMaxAliasNodes = 10'000;

} // namespace YamlDecoder

namespace YamlEncoder
{

// Writes a node as a YAML document (block style). Texts are double-quoted so
// that they read back as texts whatever they hold.
QString emit(const YamlNode& node);

// Builders for encoding.
YamlNode text(const QString& value);
YamlNode boolean(bool value);
YamlNode integer(qint64 value);
YamlNode number(double value);
YamlNode list(const QStringList& values);

} // namespace YamlEncoder

} // namespace qelt
