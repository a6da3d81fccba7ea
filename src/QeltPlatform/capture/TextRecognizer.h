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

    // Whether one recognition reads every language of its list side by side
    // (a line may mix them), so that one pass over the candidates in order does
    // what a pass per candidate would, at a fraction of the work. False: a
    // recognition reads its first language and only leans on the others.
    virtual bool readsLanguagesTogether() const
    {
        return false;
    }

    // Gives back what is kept warm between recognitions, after a rest; the
    // next recognition starts it again. Called on a worker thread.
    virtual void rest()
    {
    }

    // The recognised lines in reading order, trimmed, empty ones left out.
    [[nodiscard]] virtual std::expected<std::vector<RecognitionScore::Line>, QString> recognize(
        const QImage& image, const QStringList& languages)
        = 0;
};

} // namespace qelt
