#include "QeltCore/actions/RewriteProfileCatalog.h"

#include "QeltCore/Strings.h"

namespace qelt::RewriteProfileCatalog
{

namespace
{

RewriteProfile builtinProfile(const QString& id, const char* symbol, const char* instruction)
{
    return RewriteProfile { id, QString::fromUtf8(instruction), ActionIcon::symbol(QString::fromUtf8(symbol)), true,
        true, false, std::nullopt };
}

} // namespace

const QList<RewriteProfile>& builtins()
{
    // A function-local static is initialised once, safely against concurrent first use.
    static const QList<RewriteProfile> table = {
        builtinProfile(manager, "person.crop.square.filled.and.at.rectangle",
            "收件人是上级。结论先行，简洁，不要铺垫和客套。承认问题时直接说，不要绕。{{目标语言}}"
            "母语的职场人在这个情境下会怎么说，就怎么写。"),
        builtinProfile(peer, "person.2",
            "收件人是同级同事，日常协作沟通。自然口语，可以用{{目标语言}}常见的缩写与口语表达（如英语的 "
            "I'll、can't、FYI），简短直接。{{目标语言}}母语的同事之间会怎么说，就怎么写。"),
        builtinProfile(client, "briefcase",
            "收件人是客户或外部合作方。用完整句子，礼貌但不卑微，避免缩写和网络用语。{{目标语言}}"
            "母语的商务人士在这个情境下会怎么说，就怎么写。"),
        builtinProfile(email, "envelope",
            "这是一封商务邮件的正文。直接、礼貌、不卑不亢；避免中式邮件里过度的谦辞与铺垫。一句话说清诉求，把请求放在显"
            "眼位置而不是结尾。保留原文的事实与数字，不要自行添加承诺。只输出正文，不要自作主张加称呼与落款（除非原文里"
            "有）。"),
        builtinProfile(linkedin, "bubble.left.and.text.bubble.right",
            "这段要发在 LinkedIn。用 LinkedIn "
            "常见的专业、克制、第一人称叙事口吻；允许调整语序、拆分长句、删掉中文里的客套与铺垫；不要用夸张的营销词（ga"
            "me-changing、revolutionary 之类）；不加 hashtag，除非原文本来就有。"),
        builtinProfile(x, "at",
            "这段要发在 X（Twitter）。短句、直给、第一句就要有信息量，不要铺垫；控制在 280 "
            "字符以内，超了就砍内容、不要压缩成不通顺的电报体；语气可以随意但不要装年轻人黑话；不加 "
            "hashtag，除非原文本来就有。"),
        builtinProfile(reddit, "text.bubble",
            "这段要发在 Reddit。口语、真诚、像真人在讲自己的经历，不要像公关稿；Reddit "
            "讨厌营销腔和自我推销，任何推广意味都要淡化成陈述事实；可以用第一人称，可以承认不确定；不加 hashtag。"),
    };
    return table;
}

QString defaultTitle(const QString& id)
{
    if (id == manager) {
        return TrCore::tr("对上司");
    }
    if (id == peer) {
        return TrCore::tr("对同事");
    }
    if (id == client) {
        return TrCore::tr("对客户");
    }
    if (id == email) {
        return TrCore::tr("商务邮件");
    }
    if (id == linkedin) {
        return TrCore::tr("LinkedIn");
    }
    if (id == x) {
        return TrCore::tr("X");
    }
    if (id == reddit) {
        return TrCore::tr("Reddit");
    }
    return id;
}

std::optional<RewriteProfile> profile(const std::optional<QString>& id)
{
    if (!id) {
        return std::nullopt;
    }
    for (const RewriteProfile& candidate : builtins()) {
        if (candidate.id == *id) {
            return candidate;
        }
    }
    return std::nullopt;
}

RewriteProfile resolve(
    const std::optional<QString>& manual, const std::optional<QString>& rule, const std::optional<QString>& appDefault)
{
    for (const auto& candidate : { manual, rule, appDefault, std::optional<QString>(defaultID) }) {
        if (auto found = profile(candidate)) {
            return *found;
        }
    }
    return fallback();
}

RewriteProfile fallback()
{
    if (auto found = profile(defaultID)) {
        return *found;
    }
    return builtins().first();
}

} // namespace qelt::RewriteProfileCatalog
