#include "QeltCore/overlay/OverlayMessage.h"

#include <algorithm>
#include <utility>

namespace qelt
{

OverlayBilingual::OverlayBilingual(QString original_, std::optional<QByteArray> imagePNG_,
    QList<OverlaySection> translations_, std::optional<QString> note_)
    : original(std::move(original_))
    , translations(std::move(translations_))
    , note(std::move(note_))
    , imagePNG(std::move(imagePNG_))
{
}

OverlayMessage OverlayMessage::working(QString text)
{
    return { Working { std::move(text) } };
}

OverlayMessage OverlayMessage::result(QString text)
{
    return { Result { std::move(text) } };
}

OverlayMessage OverlayMessage::markdown(QString text)
{
    return { Markdown { std::move(text) } };
}

OverlayMessage OverlayMessage::failure(QString text, bool retryable)
{
    return { Failure { std::move(text), retryable } };
}

OverlayMessage OverlayMessage::comparison(QList<OverlaySection> sections)
{
    return { Comparison { std::move(sections) } };
}

OverlayMessage OverlayMessage::bilingual(OverlayBilingual bilingual)
{
    return { Bilingual { std::move(bilingual) } };
}

namespace
{

QString sectionBlocks(const QList<OverlaySection>& sections)
{
    QStringList blocks;
    blocks.reserve(sections.size());
    for (const OverlaySection& section : sections) {
        blocks.append(QStringLiteral("—— ") + section.service + QStringLiteral(" ——\n") + section.output);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

bool onlyPlaceholders(const QList<OverlaySection>& sections)
{
    return !sections.isEmpty()
        && std::ranges::all_of(sections, [](const OverlaySection& s) { return s.isLoadingPlaceholder; });
}

} // namespace

QString OverlayMessage::text() const
{
    switch (kind()) {
    case Kind::working:
        return std::get<Working>(value).text;
    case Kind::result:
        return std::get<Result>(value).text;
    case Kind::markdown:
        return std::get<Markdown>(value).text;
    case Kind::failure:
        return std::get<Failure>(value).text;
    case Kind::comparison:
        return sectionBlocks(std::get<Comparison>(value).sections);
    case Kind::bilingual: {
        const auto& translations = std::get<Bilingual>(value).bilingual.translations;
        if (translations.size() == 1) {
            return translations.front().output;
        }
        return sectionBlocks(translations);
    }
    }
    return {};
}

bool OverlayMessage::isFailure() const
{
    return kind() == Kind::failure;
}

bool OverlayMessage::isLoadingOnly() const
{
    if (const auto* comparison = std::get_if<Comparison>(&value)) {
        return onlyPlaceholders(comparison->sections);
    }
    if (const auto* bilingual = std::get_if<Bilingual>(&value)) {
        return onlyPlaceholders(bilingual->bilingual.translations);
    }
    return false;
}

} // namespace qelt
