#pragma once

// Text recognition of an image in a list of languages, the first preferred.
// Implementations are safe to call from several worker threads at once.

#include "QeltCore/text/RecognitionScore.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <expected>
#include <vector>

namespace qelt
{

class TextRecognizer
{
public:
    virtual ~TextRecognizer() = default;

    // The language codes ("zh-Hans", "en-US", …) that can be recognised.
    virtual QStringList supportedLanguages() const = 0;

    // The recognised lines in reading order, trimmed, empty ones left out.
    [[nodiscard]] virtual std::expected<std::vector<RecognitionScore::Line>, QString> recognize(
        const QImage& image, const QStringList& languages)
        = 0;
};

} // namespace qelt
