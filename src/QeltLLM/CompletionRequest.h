#pragma once

// What one model call asks for. Nothing is validated: empty texts and any
// numbers travel unchanged to the provider.

#include <QString>

#include <QtGlobal>

namespace qelt
{

struct Prompt; // QeltCore/prompt/Prompt.h

struct CompletionRequest {
    QString model;
    QString system;
    QString user;
    qint64 maxTokens = 0;
    double temperature = 0;

    CompletionRequest() = default;
    CompletionRequest(QString model, QString system, QString user, qint64 maxTokens, double temperature);
    // The system and user texts come from the prompt.
    CompletionRequest(QString model, const Prompt& prompt, qint64 maxTokens, double temperature);

    friend bool operator==(const CompletionRequest&, const CompletionRequest&) = default;
};

} // namespace qelt
