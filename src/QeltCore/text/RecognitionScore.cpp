#include "QeltCore/text/RecognitionScore.h"

#include "QeltCore/Unicode.h"

namespace qelt::RecognitionScore
{

float weightedCharacters(const std::vector<Line>& lines)
{
    float score = 0.f;
    for (const Line& line : lines) {
        score += line.confidence * static_cast<float>(unicode::graphemeCount(line.text));
    }
    return score;
}

std::optional<qsizetype> bestIndex(const std::vector<std::vector<Line>>& passes)
{
    std::optional<qsizetype> best;
    float bestScore = 0.f;
    for (size_t i = 0; i < passes.size(); ++i) {
        const float score = weightedCharacters(passes[i]);
        // "Not greater than 0" also rules out a score that is not a number.
        if (!(score > 0.f)) {
            continue;
        }
        if (!best || score > bestScore) {
            best = static_cast<qsizetype>(i);
            bestScore = score;
        }
    }
    return best;
}

} // namespace qelt::RecognitionScore
