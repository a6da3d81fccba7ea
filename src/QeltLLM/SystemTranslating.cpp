#include "QeltLLM/SystemTranslating.h"

namespace qelt
{

namespace
{
SystemTranslating* installedTranslator = nullptr;
}

SystemTranslating* SystemTranslationBridge::translator()
{
    return installedTranslator;
}

void SystemTranslationBridge::setTranslator(SystemTranslating* translator)
{
    installedTranslator = translator;
}

} // namespace qelt
