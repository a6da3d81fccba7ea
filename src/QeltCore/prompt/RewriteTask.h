#pragma once

// What one model request is for: a rewrite in the style of a rewrite profile,
// a custom prompt action, or a translation. The task fixes the sampling
// temperature and the instruction that opens the system text.

#include "QeltCore/actions/PromptSpec.h"
#include "QeltCore/actions/RewriteProfile.h"
#include "QeltCore/language/TranslationLanguage.h"
#include "QeltCore/language/TranslationPreference.h"

#include <QString>

#include <variant>

namespace qelt
{

struct RewriteTask {
    struct Rewrite {
        RewriteProfile profile;
        bool operator==(const Rewrite&) const = default;
    };
    struct Custom {
        QString id; // the action's identifier as upper-case UUID text
        PromptSpec spec;
        bool operator==(const Custom&) const = default;
    };
    struct Translate {
        bool operator==(const Translate&) const = default;
    };

    std::variant<Rewrite, Custom, Translate> value;

    static RewriteTask rewrite(const RewriteProfile& profile);
    static RewriteTask custom(const QString& id, const PromptSpec& spec);
    static RewriteTask translate();

    // "rewrite", the custom action's identifier, or "translate".
    QString actionID() const;
    bool isCustom() const;
    // 0.6 for a rewrite, 0.4 for a custom action, 0.2 for a translation.
    double temperature() const;

    const RewriteProfile* profile() const;
    const Custom* customTask() const;

    // The instruction that opens the system text: for a rewrite three
    // paragraphs naming the rewrite language, for a custom action its own
    // instruction, for a translation the direction rule of the preference.
    QString instruction(const TranslationPreference& translation, TranslationLanguage rewriteLanguage) const;

    bool operator==(const RewriteTask&) const = default;
};

} // namespace qelt
