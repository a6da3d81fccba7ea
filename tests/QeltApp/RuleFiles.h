#pragma once

// User rule files as people write them: one that loads and two that do not
// (a text after "!!!", read as a tag; a text holding ": "), for the places
// that show which files failed.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace qelt::test
{

struct RuleFile {
    const char* name;
    QByteArray text;
    int errorLine; // the line its error names; 0 for a file that loads
};

inline const RuleFile kRuleFilesTwoBad[] = {
    { "a-good.yaml", "title: Mine\n", 0 },
    { "b-bad.yml", "title: Reply\nprompt: !!! 注意：保留原文格式\n", 2 },
    { "c-bad.yaml", "# tone\ntitle: Tone\nprompt: 注意: 保留原文格式\n", 3 },
};

// Writes them into `folder`, made when missing; false when one could not be written.
inline bool writeRuleFilesTwoBad(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        return false;
    }
    for (const RuleFile& rule : kRuleFilesTwoBad) {
        QFile file(QDir(folder).filePath(QString::fromUtf8(rule.name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(rule.text) != rule.text.size() || !file.flush()) {
            return false;
        }
    }
    return true;
}

} // namespace qelt::test
