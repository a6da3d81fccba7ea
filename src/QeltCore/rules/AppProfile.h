#pragma once

// How selected text is read from an application and how a result goes back
// into it. Applications differ: browsers and web-based editors expose their
// text only after enhanced accessibility is on, remote-desktop and
// virtual-machine windows forward synthetic keys to another machine, terminals
// treat select-all as "the whole screen". A built-in table covers the known
// cases; every other application gets a plain default.

#include <QString>

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <vector>

namespace qelt
{

enum class ReadStrategy {
    ax,
    axEnhanced,
    clipboard,
    ocr,
    blocked,
};

QString rawValue(ReadStrategy strategy);
std::optional<ReadStrategy> readStrategyFromRawValue(const QString& text);
// Text recognised from pixels has no element to be written back into.
bool supportsInPlaceReplace(ReadStrategy strategy);

enum class WriteStrategy {
    axPreferred,
    pasteOnly,
    copyOnly,
};

QString rawValue(WriteStrategy strategy);
std::optional<WriteStrategy> writeStrategyFromRawValue(const QString& text);

// Why a stored profile could not be read: the key and what was wrong with it.
struct AppProfileDecodeError {
    QString key;
    QString reason;

    QString description() const;
    bool operator==(const AppProfileDecodeError&) const = default;
};

struct AppProfile {
    QString bundleId;
    ReadStrategy readStrategy = ReadStrategy::ax;
    WriteStrategy writeStrategy = WriteStrategy::axPreferred;
    bool enhancedAXApplied = false;
    bool selectAllMeansInputText = true;
    std::optional<QString> note;
    // False for applications that take Ctrl+A and Ctrl+C as commands of their
    // own (Emacs: line start, then a pending "C-c" prefix): no synthetic copy
    // or paste is ever sent to them.
    bool acceptsSyntheticCopy = true;

    bool operator==(const AppProfile&) const = default;

    // copyOnly when the text was read by OCR, else the stored write strategy.
    WriteStrategy effectiveWriteStrategy() const;

    // The known applications, in table order; built once, thread-safe.
    static const std::vector<AppProfile>& builtIn();
    // The built-in row with exactly this identifier, else the plain default.
    static AppProfile defaultProfile(const QString& bundleId);

    // JSON object with "bundleId", "readStrategy", "writeStrategy",
    // "enhancedAXApplied", "selectAllMeansInputText", "note" (left out when absent)
    // and "acceptsSyntheticCopy" (left out when true).
    nlohmann::ordered_json toJson() const;
    template <typename BasicJson>
    [[nodiscard]] static std::expected<AppProfile, AppProfileDecodeError> fromJson(const BasicJson& object);

    // A list of overrides is a JSON array of such objects; one bad element
    // fails the whole list.
    static nlohmann::ordered_json listToJson(const std::vector<AppProfile>& profiles);
    template <typename BasicJson>
    [[nodiscard]] static std::expected<std::vector<AppProfile>, AppProfileDecodeError> listFromJson(
        const BasicJson& array);
};

// Non-template workers behind fromJson/listFromJson (both JSON flavours share them).
[[nodiscard]] std::expected<AppProfile, AppProfileDecodeError> appProfileFromJson(const nlohmann::ordered_json& object);
[[nodiscard]] std::expected<std::vector<AppProfile>, AppProfileDecodeError> appProfilesFromJson(
    const nlohmann::ordered_json& array);

template <typename BasicJson>
std::expected<AppProfile, AppProfileDecodeError> AppProfile::fromJson(const BasicJson& object)
{
    if constexpr (std::is_same_v<BasicJson, nlohmann::ordered_json>) {
        return appProfileFromJson(object);
    } else {
        return appProfileFromJson(nlohmann::ordered_json(object));
    }
}

template <typename BasicJson>
std::expected<std::vector<AppProfile>, AppProfileDecodeError> AppProfile::listFromJson(const BasicJson& array)
{
    if constexpr (std::is_same_v<BasicJson, nlohmann::ordered_json>) {
        return appProfilesFromJson(array);
    } else {
        return appProfilesFromJson(nlohmann::ordered_json(array));
    }
}

} // namespace qelt
