#pragma once

// WordNet's detachment rules: the endings an inflected word drops, and what
// takes their place, to give a base form that WordNet must then hold in that
// part of speech. Shared by the lemmatizer and by the tool that builds the
// dictionary, which leaves out an inflected form only when the lemmatizer will
// find its base; so this header needs nothing but the standard library.

#include <span>
#include <string_view>

namespace qelt
{

struct WordNetDetachment {
    std::string_view suffix;
    std::string_view ending;

    // The rules of a part of speech in the order verb (0), noun (1),
    // adjective (2), adverb (3; it has none).
    static std::span<const WordNetDetachment> rules(int partOfSpeech)
    {
        static constexpr WordNetDetachment verb[] = { { "s", "" }, { "ies", "y" }, { "es", "e" }, { "es", "" },
            { "ed", "e" }, { "ed", "" }, { "ing", "e" }, { "ing", "" } };
        static constexpr WordNetDetachment noun[] = { { "s", "" }, { "ses", "s" }, { "xes", "x" }, { "zes", "z" },
            { "ches", "ch" }, { "shes", "sh" }, { "men", "man" }, { "ies", "y" } };
        static constexpr WordNetDetachment adjective[] = { { "er", "" }, { "est", "" }, { "er", "e" }, { "est", "e" } };
        switch (partOfSpeech) {
        case 0:
            return verb;
        case 1:
            return noun;
        case 2:
            return adjective;
        default:
            return {};
        }
    }
};

} // namespace qelt
