#pragma once

// Picks the best of several text-recognition passes over the same image (one
// pass per candidate recognition language): the pass whose lines carry the
// most characters weighted by the recogniser's confidence.

#include <QString>

#include <optional>
#include <vector>

namespace qelt::RecognitionScore
{

struct Line {
    QString text; // one recognised line
    float confidence = 0.f; // normally between 0 and 1

    bool operator==(const Line&) const = default;
};

// The sum over the lines of confidence times the number of characters,
// added up in 32-bit floating point in line order.
float weightedCharacters(const std::vector<Line>& lines);

// The index of the first pass with the highest positive score; none when no
// pass scores above 0 (an empty list included).
std::optional<qsizetype> bestIndex(const std::vector<std::vector<Line>>& passes);

} // namespace qelt::RecognitionScore
