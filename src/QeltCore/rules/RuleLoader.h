#pragma once

// Reads rule files: UTF-8 YAML text with one or more documents separated by
// "---" lines, each document one rule mapping, a list of them, empty, or only
// comments. A file that cannot be read or decoded comes back as an error of
// its own while the other files load, and it gives no rules; but a wrong item
// of a list of rules is reported with its own error and place while the other
// rules of the file load.
// The loader keeps no state and writes no log lines: its callers decide what
// to show.

#include "QeltCore/rules/Rule.h"
#include "QeltCore/rules/YamlDecoder.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <variant>
#include <vector>

namespace qelt::RuleLoader
{

// A document of the file is no YAML or no rule, or an item of a list of rules
// cannot be read.
struct LoadError {
    QString source; // file name, extension included
    YamlError underlying; // the document's or the rule's own error

    // "规则解析失败 [" + source + "]：" + the underlying description.
    QString description() const;
    bool operator==(const LoadError&) const = default;
};

// The file could not be read as UTF-8 text (a folder named like a rule file,
// bytes that are not UTF-8, no permission, …).
struct ReadError {
    QString source;
    QString reason;

    QString description() const;
    bool operator==(const ReadError&) const = default;
};

struct FileError {
    std::variant<ReadError, LoadError> value;

    QString source() const;
    QString description() const;
    bool operator==(const FileError&) const = default;
};

struct DirectoryResult {
    std::vector<Rule> rules; // file order, then order within the file
    std::vector<FileError> errors; // file order
};

// The rules shipped with the application (resource folder "rules"); their
// errors are dropped.
std::vector<Rule> loadBuiltIn();

// Every *.yaml / *.yml file of the folder (any letter case, hidden files
// skipped), in file-name order by Unicode scalar values after NFC. A folder
// that cannot be listed gives nothing and no error.
DirectoryResult loadDirectory(const QString& folder);

struct FileResult {
    std::vector<Rule> rules; // in order
    std::vector<LoadError> errors; // in order
};

// The rules of one file's text and its errors: one error and no rules when a
// document cannot be decoded, an error for each wrong item of a list.
FileResult decodeFile(const QString& yaml, const QString& source);
// All rules of one file's text, in order, or the first error when any.
[[nodiscard]] std::expected<std::vector<Rule>, LoadError> decode(const QString& yaml, const QString& source);

// The file's text split into documents at lines of "---" (blanks around it
// allowed); lines of "..." are dropped. Always at least one document. A
// carriage return before a line feed belongs to the line end.
QStringList splitDocuments(const QString& text);

} // namespace qelt::RuleLoader
