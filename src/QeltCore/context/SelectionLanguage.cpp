#include "QeltCore/context/SelectionLanguage.h"

namespace qelt
{

QString rawValue(SelectionLanguage language)
{
    switch (language) {
    case SelectionLanguage::zh:
        return QStringLiteral("zh");
    case SelectionLanguage::en:
        return QStringLiteral("en");
    case SelectionLanguage::mixed:
        return QStringLiteral("mixed");
    case SelectionLanguage::other:
        break;
    }
    return QStringLiteral("other");
}

std::optional<SelectionLanguage> selectionLanguageFromRawValue(QStringView raw)
{
    for (auto language :
        { SelectionLanguage::zh, SelectionLanguage::en, SelectionLanguage::mixed, SelectionLanguage::other }) {
        if (raw == rawValue(language)) {
            return language;
        }
    }
    return std::nullopt;
}

} // namespace qelt
