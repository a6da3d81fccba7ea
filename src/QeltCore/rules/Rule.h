#pragma once

// One user rule as read from a YAML rule file: a title and an identity, the
// conditions under which it applies to a selection, a weight that ranks it
// among other matching rules, a silent flag that keeps the capsule away, and
// the wishes it carries for what follows (prompt, icon, rewrite profile).
// People write rule files by hand, so keys are matched loosely
// (RuleKeyNormalizer) and a text may stand for a one-element list.

#include "QeltCore/context/SelectionLanguage.h"
#include "QeltCore/rules/YamlDecoder.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <expected>
#include <optional>

namespace qelt
{

enum class BeforeStep {
    cut,
    copy,
    paste,
    pastePlain,
};

enum class AfterStep {
    cut,
    copy,
    paste,
    pastePlain,
    pasteResult,
    copyResult,
    previewResult,
    showResult,
    showStatus,
    popclipAppear,
    copySelection,
};

// Text values as written in rule files ("paste-plain", "popclip-appear", …);
// matched exactly, case included.
QString rawValue(BeforeStep step);
QString rawValue(AfterStep step);
std::optional<BeforeStep> beforeStepFromRawValue(QStringView text);
std::optional<AfterStep> afterStepFromRawValue(QStringView text);

namespace RuleKeyNormalizer
{
// Drops spaces, hyphen-minus, low lines and tabs (nothing else), then
// lower-cases fully: "Required-Apps" and "required_apps" both give "requiredapps".
QString normalize(QStringView key);
} // namespace RuleKeyNormalizer

struct Rule {
    QString id; // slug of the title unless given
    QString title;
    std::optional<QString> prompt;
    std::optional<QString> icon;
    QStringList requirements; // requirement tokens, tested in order
    std::optional<QString> regex; // first match narrows the working text
    QStringList requiredApps; // bundle identifiers; empty: any application
    QStringList excludedApps;
    bool captureHtml = false; // carried only
    bool captureRtf = false; // carried only
    std::optional<BeforeStep> before; // carried only
    std::optional<AfterStep> after; // carried only
    bool restorePasteboard = true; // carried only
    bool stayVisible = false; // carried only
    std::optional<QString> urlMatches; // searched in the browser address
    std::optional<SelectionLanguage> lang;
    std::optional<qint64> minLength; // in user-perceived characters
    std::optional<qint64> maxLength;
    std::optional<bool> glossaryHit; // true: a term must occur; false: none may; absent: no test
    double weight = 0;
    bool silent = false;
    std::optional<QString> rewriteProfileID;

    bool operator==(const Rule&) const = default;

    // icon, else "wand.and.sparkles".
    QString effectiveIcon() const;

    // The identity derived from a title: lower-cased, every character that is
    // neither a letter nor a number turned into a hyphen, runs of hyphens
    // collapsed and trimmed ("Reply to Boss!" → "reply-to-boss").
    static QString slug(QStringView title);

    // Reads one rule from a YAML mapping. path locates the mapping in its
    // document (for error messages), e.g. "[2]" inside a list.
    [[nodiscard]] static std::expected<Rule, YamlError> fromYaml(const YamlNode& node, const QString& path = {});

    // The rule as a mapping with the canonical keys in field order; reading it
    // back gives an equal rule.
    YamlNode encode() const;
    QString toYaml() const;
};

} // namespace qelt
