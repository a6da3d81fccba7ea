// The instruction texts of every task kind, the context hint, the glossary
// section and how they are joined into the system text.
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltCore/prompt/PromptBuilder.h"
#include "QeltCore/prompt/RewriteTask.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

const QString kOutputConstraint = QStringLiteral(
    "只输出处理后的正文本身。不要解释、不要复述原文、不要加引号、不要用代码块包裹、不要写「改写后：」之类的前缀。"
    "保留原文的段落结构。");
const QString kCustomConstraint = QStringLiteral("只输出结果本身。不要复述原文，不要写「以下是」之类的开场白。需要的话"
                                                 "可以用 Markdown 组织结果（标题、列表、代码块都可以）。");

const QString kTranslateDefault = QStringLiteral(
    "翻译下面这段文字。方向规则：如果原文是简体中文，翻译成英语；如果原文是任何其他语言，翻译成简体中文。"
    "忠实传达原意，用地道的目标语言表达，不要逐字直译。");

QString rewriteInstruction(const QString& l, const QString& middle)
{
    return QStringLiteral("下面这段文字是我用中文写的草稿，我要把它用") + l + QStringLiteral("发出去。请**用") + l
        + QStringLiteral("重新表达**它的意思 —— 这不是翻译任务：不要保留中文的句式和表达习惯，要写成") + l
        + QStringLiteral("母语者在这个情境下自然会说的话。\n\n") + middle + QStringLiteral("\n\n注意：如果原文已经是")
        + l + QStringLiteral("，任务就是修正语法、改进措辞、调整语气，保持") + l + QStringLiteral("输出。");
}

ContextSnapshot snapshot(std::optional<QString> url, std::optional<SelectionLanguage> language)
{
    ContextSnapshot s;
    s.app = AppInfo { QStringLiteral("org.example.Mail"), QStringLiteral("Mail") };
    s.url = std::move(url);
    if (language) {
        s.selection = SelectionInfo(QStringLiteral("text"), language);
    }
    return s;
}

GlossaryTerm term(const char* term, const char* translation)
{
    return GlossaryTerm { QString::fromUtf8(term), QString::fromUtf8(translation), QStringLiteral("note unused"),
        true };
}

RewriteProfile profile(const QString& id)
{
    return *RewriteProfileCatalog::profile(id);
}

} // namespace

TEST(PromptBuilder, ConstantsAreTheFixedTexts)
{
    EXPECT_EQ(PromptBuilder::outputConstraint, kOutputConstraint);
    EXPECT_EQ(PromptBuilder::customOutputConstraint, kCustomConstraint);
}

TEST(RewriteTask, KindsFixIdentifierAndTemperature)
{
    const PromptSpec spec { QStringLiteral("做"), std::nullopt };
    struct Case {
        RewriteTask task;
        QString actionID;
        bool isCustom;
        double temperature;
    };
    const Case cases[] = {
        { RewriteTask::rewrite(profile(QStringLiteral("peer"))), QStringLiteral("rewrite"), false, 0.6 },
        { RewriteTask::custom(QStringLiteral("A0000000-0000-4000-A000-00000000C001"), spec),
            QStringLiteral("A0000000-0000-4000-A000-00000000C001"), true, 0.4 },
        { RewriteTask::translate(), QStringLiteral("translate"), false, 0.2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actionID.toStdString());
        EXPECT_EQ(c.task.actionID(), c.actionID);
        EXPECT_EQ(c.task.isCustom(), c.isCustom);
        EXPECT_DOUBLE_EQ(c.task.temperature(), c.temperature);
    }
    RewriteProfile edited = profile(QStringLiteral("peer"));
    edited.isPinnedToPrimary = true;
    EXPECT_NE(RewriteTask::rewrite(edited), RewriteTask::rewrite(profile(QStringLiteral("peer"))));
    EXPECT_EQ(RewriteTask::translate(), RewriteTask::translate());
}

TEST(RewriteTask, Instructions)
{
    const TranslationPreference defaults = TranslationPreference::defaultPreference();
    const TranslationPreference sameTwice { TranslationLanguage::english, TranslationLanguage::english };
    struct Case {
        const char* name;
        RewriteTask task;
        TranslationPreference translation;
        TranslationLanguage rewriteLanguage;
        QString expected;
    };
    const Case cases[] = {
        { "rewrite peer into English: both placeholders filled", RewriteTask::rewrite(profile(QStringLiteral("peer"))),
            defaults, TranslationLanguage::english,
            rewriteInstruction(QStringLiteral("英语"),
                QStringLiteral("收件人是同级同事，日常协作沟通。自然口语，可以用英语常见的缩写与口语表达（如英语的 "
                               "I'll、can't、FYI），简短直接。英语母语的同事之间会怎么说，就怎么写。")) },
        { "rewrite email: profile text without placeholder unchanged",
            RewriteTask::rewrite(profile(QStringLiteral("email"))), defaults, TranslationLanguage::japanese,
            rewriteInstruction(QStringLiteral("日语"), profile(QStringLiteral("email")).instruction) },
        { "rewrite into Chinese still calls the input a Chinese draft",
            RewriteTask::rewrite(profile(QStringLiteral("manager"))), defaults, TranslationLanguage::simplifiedChinese,
            rewriteInstruction(QStringLiteral("简体中文"),
                QStringLiteral("收件人是上级。结论先行，简洁，不要铺垫和客套。承认问题时直接说，不要绕。"
                               "简体中文母语的职场人在这个情境下会怎么说，就怎么写。")) },
        { "custom: the action's own instruction as it stands",
            RewriteTask::custom(QStringLiteral("X"), PromptSpec { QStringLiteral(" 做 {{选中文本}} "), std::nullopt }),
            defaults, TranslationLanguage::english, QStringLiteral(" 做 {{选中文本}} ") },
        { "translate with the default preference", RewriteTask::translate(), defaults, TranslationLanguage::english,
            kTranslateDefault },
        { "translate with one language twice", RewriteTask::translate(), sameTwice, TranslationLanguage::english,
            QStringLiteral(
                "翻译下面这段文字。方向规则：如果原文是英语，翻译成英语；如果原文是任何其他语言，翻译成英语。"
                "忠实传达原意，用地道的目标语言表达，不要逐字直译。") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.task.instruction(c.translation, c.rewriteLanguage), c.expected);
    }
}

TEST(PromptBuilder, ContextHint)
{
    struct Case {
        const char* name;
        ContextSnapshot snapshot;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { "nothing known", snapshot(std::nullopt, std::nullopt), std::nullopt },
        { "address without host, language other", snapshot(QStringLiteral("mailto:a@b.c"), SelectionLanguage::other),
            std::nullopt },
        { "host only", snapshot(QStringLiteral("https://www.linkedin.com/feed/"), std::nullopt),
            QStringLiteral("目标平台：www.linkedin.com") },
        { "language only", snapshot(std::nullopt, SelectionLanguage::zh), QStringLiteral("原文语言：zh") },
        { "both, address first", snapshot(QStringLiteral("https://x.com/home"), SelectionLanguage::en),
            QStringLiteral("目标平台：x.com；原文语言：en") },
        { "mixed written as its raw text", snapshot(std::nullopt, SelectionLanguage::mixed),
            QStringLiteral("原文语言：mixed") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PromptBuilder::contextHint(c.snapshot), c.expected);
    }
}

TEST(PromptBuilder, GlossarySection)
{
    EXPECT_EQ(PromptBuilder::glossarySection({}), std::nullopt);
    EXPECT_EQ(PromptBuilder::glossarySection({ term("SLA", "服务等级协议"), term(" Qelt ", "") }),
        QStringLiteral("以下词汇必须严格按对照表处理：\n- SLA → 服务等级协议\n-  Qelt ：保持原样，不要翻译或改写"));
}

TEST(PromptBuilder, BuildsEveryTaskKind)
{
    const PromptBuilder builder(QStringLiteral("请改写下面这段文字，使其更清晰、更自然。"));
    const TranslationPreference defaults = TranslationPreference::defaultPreference();
    const QList<GlossaryTerm> hits = { term("OKR", "objectives and key results") };
    const QString glossary = QStringLiteral("以下词汇必须严格按对照表处理：\n- OKR → objectives and key results");
    const ContextSnapshot withHost = snapshot(QStringLiteral("https://mail.example.com/u/0"), SelectionLanguage::zh);
    const QString hint = QStringLiteral("目标平台：mail.example.com；原文语言：zh");
    const QString input = QStringLiteral("  我们下周上线 \n");
    const QString peer = rewriteInstruction(QStringLiteral("英语"),
        QStringLiteral("收件人是同级同事，日常协作沟通。自然口语，可以用英语常见的缩写与口语表达（如英语的 "
                       "I'll、can't、FYI），简短直接。英语母语的同事之间会怎么说，就怎么写。"));

    struct Case {
        const char* name;
        RewriteTask task;
        std::optional<ContextSnapshot> snapshot;
        QList<GlossaryTerm> hits;
        QString system;
        QString user;
    };
    const Case cases[] = {
        { "translate, bare", RewriteTask::translate(), std::nullopt, {},
            kTranslateDefault + QStringLiteral("\n\n") + kOutputConstraint, input },
        { "translate, snapshot without hint", RewriteTask::translate(),
            snapshot(std::nullopt, SelectionLanguage::other), {},
            kTranslateDefault + QStringLiteral("\n\n") + kOutputConstraint, input },
        { "rewrite with hint and glossary", RewriteTask::rewrite(profile(QStringLiteral("peer"))), withHost, hits,
            peer + QStringLiteral("\n\n") + hint + QStringLiteral("\n\n") + glossary + QStringLiteral("\n\n")
                + kOutputConstraint,
            input },
        { "custom ignores the snapshot, uses its own constraint",
            RewriteTask::custom(QStringLiteral("ID"), PromptSpec { QStringLiteral("润色"), std::nullopt }), withHost,
            hits, QStringLiteral("润色\n\n") + glossary + QStringLiteral("\n\n") + kCustomConstraint, input },
        { "custom with placeholder and no hits",
            RewriteTask::custom(QStringLiteral("ID"), PromptSpec { QStringLiteral("看：{{选中文本}}"), std::nullopt }),
            std::nullopt, {}, kCustomConstraint, QStringLiteral("看：") + input },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Prompt prompt = builder.build(c.task, input, c.snapshot, c.hits, defaults, TranslationLanguage::english);
        EXPECT_EQ(prompt.system, c.system);
        EXPECT_EQ(prompt.user, c.user);
    }
}

TEST(PromptBuilder, BuildsForARuleMatch)
{
    const PromptBuilder builder(QStringLiteral("请改写下面这段文字，使其更清晰、更自然。"));
    RuleMatch match;
    match.input = QStringLiteral("选中的部分");
    match.glossaryHits = { term("PR", "") };
    const ContextSnapshot context = snapshot(std::nullopt, SelectionLanguage::zh);

    const Prompt fallback = builder.build(match, context);
    EXPECT_EQ(fallback.system,
        QStringLiteral("请改写下面这段文字，使其更清晰、更自然。\n\n原文语言：zh\n\n"
                       "以下词汇必须严格按对照表处理：\n- PR：保持原样，不要翻译或改写\n\n")
            + kOutputConstraint);
    EXPECT_EQ(fallback.user, QStringLiteral("选中的部分"));

    match.rule.prompt = QStringLiteral("改成正式语气");
    EXPECT_TRUE(builder.build(match, context).system.startsWith(QStringLiteral("改成正式语气\n\n原文语言：zh")));
}
