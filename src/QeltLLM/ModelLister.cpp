#include "QeltLLM/ModelLister.h"

#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"
#include "QeltLLM/Endpoint.h"
#include "QeltLLM/LLMSession.h"

#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

namespace qelt
{

namespace
{

using Json = nlohmann::json;

constexpr std::chrono::milliseconds listTimeout { 60'000 };

bool isArrayOfObjects(const Json& value)
{
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_object(); });
}

std::expected<QStringList, LLMError> namesFrom(const QByteArray& body)
{
    const Json document = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::unexpected(LLMError::decoding(TrLLM::tr("模型列表不是 JSON 对象")));
    }
    QStringList names;
    if (auto data = document.find("data"); data != document.end() && isArrayOfObjects(*data)) {
        for (const Json& element : *data) {
            if (auto id = element.find("id"); id != element.end() && id->is_string()) {
                names.append(QString::fromStdString(id->get<std::string>()));
            }
        }
    } else if (auto models = document.find("models"); models != document.end() && isArrayOfObjects(*models)) {
        for (const Json& element : *models) {
            if (auto name = element.find("name"); name != element.end() && name->is_string()) {
                names.append(QString::fromStdString(name->get<std::string>()).remove(QStringLiteral("models/")));
            }
        }
    } else {
        return std::unexpected(LLMError::decoding(TrLLM::tr("认不出模型列表的格式")));
    }
    if (names.isEmpty()) {
        return std::unexpected(LLMError::decoding(TrLLM::tr("模型列表是空的")));
    }
    std::stable_sort(names.begin(), names.end(), unicode::lessByScalarsAfterNfc);
    return names;
}

} // namespace

QCoro::Task<std::expected<QStringList, LLMError>> ModelLister::list(ProviderConfig config, QString apiKey)
{
    if (apiKey.isEmpty()) {
        co_return std::unexpected(LLMError::notConfigured());
    }
    LLMRequest request;
    request.method = "GET";
    request.timeout = listTimeout;
    request.headers = { { "Accept", "application/json" } };
    switch (config.kind) {
    case ProviderKind::openAICompatible:
        request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + apiKey.toUtf8()));
        break;
    case ProviderKind::anthropic:
        request.headers.append(std::pair<QByteArray, QByteArray>("x-api-key", apiKey.toUtf8()));
        request.headers.append(std::pair<QByteArray, QByteArray>("anthropic-version", "2023-06-01"));
        break;
    case ProviderKind::appleTranslation:
        co_return std::unexpected(LLMError::server(0, TrLLM::tr("系统翻译没有模型列表")));
    }
    auto url = Endpoint::url(config.baseURL, { QStringLiteral("models") });
    if (!url) {
        co_return std::unexpected(url.error());
    }
    request.url = *url;
    if (config.kind == ProviderKind::anthropic) {
        // Anthropic lists its models in pages (20 by default): the largest page
        // it allows holds them all in the one request.
        QUrlQuery query(request.url);
        query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1000"));
        request.url.setQuery(query);
    }

    std::unique_ptr<QNetworkReply> reply(LLMSession::send(request));
    co_await qCoro(reply.get()).waitForFinished();

    if (LLMSession::isTransportFailure(reply.get())) {
        // Here a cancelled transfer is a network failure like any other.
        const LLMError failure = LLMSession::transportError(reply.get());
        co_return std::unexpected(
            failure.kind() == LLMError::Kind::cancelled ? LLMError::network(reply->errorString()) : failure);
    }
    const std::optional<int> status = LLMSession::httpStatus(reply.get());
    if (!status) {
        co_return std::unexpected(LLMError::network(TrLLM::tr("非 HTTP 响应")));
    }
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    if (*status < 200 || *status > 299) {
        HeaderList headers;
        for (const auto& pair : reply->rawHeaderPairs()) {
            headers.append(std::pair(pair.first, pair.second));
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(body);
        co_return std::unexpected(
            LLMSession::error(*status, headers, decoder.hasError() ? std::nullopt : std::optional(text)));
    }
    co_return namesFrom(body);
}

} // namespace qelt
