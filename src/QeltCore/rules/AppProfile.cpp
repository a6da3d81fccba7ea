#include "QeltCore/rules/AppProfile.h"

#include "QeltCore/Json.h"
#include "QeltCore/Strings.h"

namespace qelt
{

namespace
{

struct ReadName {
    ReadStrategy value;
    const char* text;
};
constexpr ReadName kReadNames[] = {
    { ReadStrategy::ax, "ax" },
    { ReadStrategy::axEnhanced, "axEnhanced" },
    { ReadStrategy::clipboard, "clipboard" },
    { ReadStrategy::ocr, "ocr" },
    { ReadStrategy::blocked, "blocked" },
};

struct WriteName {
    WriteStrategy value;
    const char* text;
};
constexpr WriteName kWriteNames[] = {
    { WriteStrategy::axPreferred, "axPreferred" },
    { WriteStrategy::pasteOnly, "pasteOnly" },
    { WriteStrategy::copyOnly, "copyOnly" },
};

AppProfile row(const char* bundleId, ReadStrategy read, bool selectAllMeansInputText, const char* note)
{
    AppProfile profile;
    profile.bundleId = QString::fromUtf8(bundleId);
    profile.readStrategy = read;
    profile.writeStrategy = WriteStrategy::axPreferred;
    profile.enhancedAXApplied = false;
    profile.selectAllMeansInputText = selectAllMeansInputText;
    if (note) {
        profile.note = QString::fromUtf8(note);
    }
    return profile;
}

// An application whose Ctrl+A, Ctrl+C and Ctrl+V are commands of its own: no
// synthetic key reaches it, and a result is only copied for it.
AppProfile keysAreCommands(AppProfile profile)
{
    profile.acceptsSyntheticCopy = false;
    profile.writeStrategy = WriteStrategy::copyOnly;
    return profile;
}

std::vector<AppProfile> makeBuiltIn()
{
    using enum ReadStrategy;
    return {
        row("com.google.Chrome", axEnhanced, true, "待尖刺 1 实测"),
        row("com.microsoft.edgemac", axEnhanced, true, "待尖刺 1 实测"),
        row("company.thebrowser.Browser", axEnhanced, true, "Arc\uFF0C待尖刺 1 实测"),
        row("com.electron.lark", axEnhanced, true, "飞书\uFF0C本人群主战场\uFF0CP0"),
        row("com.microsoft.VSCode", axEnhanced, true, "待尖刺 1 实测"),
        row("md.obsidian", axEnhanced, true, "待尖刺 1 实测"),
        row("net.whatsapp.WhatsApp", ax, true,
            "Catalyst\uFF0C2026-08-23 实测消息选区 AX 不稳定\uFF1B靠全局 \u2318C 回退"),
        row("com.tencent.xinWeChat", ax, true, "Qt 自绘\uFF0C2026-08-23 实测 AX 死\uFF1B靠全局 \u2318C 回退"),
        row("com.teamviewer.TeamViewer", blocked, true, "远程桌面\uFF0C\u2318C 会进远端"),
        row("com.philandro.anydesk", blocked, true, "AnyDesk\uFF0C同上"),
        row("com.microsoft.rdc.macos", blocked, true, "Microsoft 远程桌面 / Windows App"),
        row("com.carriez.RustDesk", blocked, true, "RustDesk"),
        row("com.parallels.desktop.console", blocked, true, "Parallels\uFF0C\u2318C 会进客户机"),
        row("com.vmware.fusion", blocked, true, "VMware Fusion\uFF0C同上"),
        row("com.utmapp.UTM", blocked, true, "UTM\uFF0C同上"),
        row("org.virtualbox.app.VirtualBox", blocked, true, "VirtualBox\uFF0C同上"),
        row("com.mitchellh.ghostty", ax, false, "Ghostty\uFF0C实测 super+a=select_all"),
        row("com.googlecode.iterm2", ax, false, "iTerm2"),
        row("com.apple.Terminal", ax, false, "系统终端"),
        row("dev.warp.Warp-Stable", ax, false, "Warp"),
        row("net.kovidgoyal.kitty", ax, false, "kitty"),
        row("io.alacritty", ax, false, "Alacritty"),
        row("com.github.wez.wezterm", ax, false, "WezTerm"),
        row("com.apple.Notes", ax, true, nullptr),
        row("com.apple.TextEdit", ax, true, nullptr),
        row("com.apple.mail", ax, true, nullptr),
        row("com.apple.Safari", ax, true, "WebKit\uFF0C写回待验"),
        // Linux: Emacs by its desktop file, and by its window class where no
        // desktop file names it.
        keysAreCommands(row("emacs", ax, true, "Emacs\uFF0CCtrl+A/Ctrl+C 是它自己的命令")),
        keysAreCommands(row("Emacs", ax, true, "Emacs\uFF0C没有桌面文件时按窗口类识别")),
    };
}

} // namespace

QString rawValue(ReadStrategy strategy)
{
    for (const auto& name : kReadNames) {
        if (name.value == strategy) {
            return QString::fromLatin1(name.text);
        }
    }
    return {};
}

std::optional<ReadStrategy> readStrategyFromRawValue(const QString& text)
{
    for (const auto& name : kReadNames) {
        if (text == QLatin1String(name.text)) {
            return name.value;
        }
    }
    return std::nullopt;
}

bool supportsInPlaceReplace(ReadStrategy strategy)
{
    return strategy != ReadStrategy::ocr;
}

QString rawValue(WriteStrategy strategy)
{
    for (const auto& name : kWriteNames) {
        if (name.value == strategy) {
            return QString::fromLatin1(name.text);
        }
    }
    return {};
}

std::optional<WriteStrategy> writeStrategyFromRawValue(const QString& text)
{
    for (const auto& name : kWriteNames) {
        if (text == QLatin1String(name.text)) {
            return name.value;
        }
    }
    return std::nullopt;
}

QString AppProfileDecodeError::description() const
{
    return TrCore::tr("应用配置无法读取：%1（%2）").arg(key, reason);
}

WriteStrategy AppProfile::effectiveWriteStrategy() const
{
    return readStrategy == ReadStrategy::ocr ? WriteStrategy::copyOnly : writeStrategy;
}

const std::vector<AppProfile>& AppProfile::builtIn()
{
    static const std::vector<AppProfile> table = makeBuiltIn();
    return table;
}

AppProfile AppProfile::defaultProfile(const QString& bundleId)
{
    for (const AppProfile& profile : builtIn()) {
        if (profile.bundleId == bundleId) {
            return profile;
        }
    }
    AppProfile profile;
    profile.bundleId = bundleId;
    return profile;
}

nlohmann::ordered_json AppProfile::toJson() const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["bundleId"] = json::str(bundleId);
    object["readStrategy"] = json::str(rawValue(readStrategy));
    object["writeStrategy"] = json::str(rawValue(writeStrategy));
    object["enhancedAXApplied"] = enhancedAXApplied;
    object["selectAllMeansInputText"] = selectAllMeansInputText;
    if (note) {
        object["note"] = json::str(*note);
    }
    if (!acceptsSyntheticCopy) {
        object["acceptsSyntheticCopy"] = false;
    }
    return object;
}

nlohmann::ordered_json AppProfile::listToJson(const std::vector<AppProfile>& profiles)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const AppProfile& profile : profiles) {
        array.push_back(profile.toJson());
    }
    return array;
}

namespace
{

std::expected<QString, AppProfileDecodeError> requiredString(const nlohmann::ordered_json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end()) {
        return std::unexpected(AppProfileDecodeError { QString::fromLatin1(key), TrCore::tr("缺少该键") });
    }
    if (!it->is_string()) {
        return std::unexpected(AppProfileDecodeError { QString::fromLatin1(key), TrCore::tr("应为文本") });
    }
    return json::qstr(it->get<std::string>());
}

std::expected<bool, AppProfileDecodeError> optionalBool(
    const nlohmann::ordered_json& object, const char* key, bool fallback)
{
    auto it = object.find(key);
    if (it == object.end()) {
        return fallback;
    }
    if (!it->is_boolean()) {
        return std::unexpected(AppProfileDecodeError { QString::fromLatin1(key), TrCore::tr("应为布尔值") });
    }
    return it->get<bool>();
}

} // namespace

std::expected<AppProfile, AppProfileDecodeError> appProfileFromJson(const nlohmann::ordered_json& object)
{
    if (!object.is_object()) {
        return std::unexpected(AppProfileDecodeError { QString(), TrCore::tr("应为对象") });
    }
    AppProfile profile;
    auto bundleId = requiredString(object, "bundleId");
    if (!bundleId) {
        return std::unexpected(bundleId.error());
    }
    profile.bundleId = *bundleId;

    auto readText = requiredString(object, "readStrategy");
    if (!readText) {
        return std::unexpected(readText.error());
    }
    auto read = readStrategyFromRawValue(*readText);
    if (!read) {
        return std::unexpected(AppProfileDecodeError { QStringLiteral("readStrategy"), TrCore::tr("未知的读取方式") });
    }
    profile.readStrategy = *read;

    auto writeText = requiredString(object, "writeStrategy");
    if (!writeText) {
        return std::unexpected(writeText.error());
    }
    auto write = writeStrategyFromRawValue(*writeText);
    if (!write) {
        return std::unexpected(AppProfileDecodeError { QStringLiteral("writeStrategy"), TrCore::tr("未知的写回方式") });
    }
    profile.writeStrategy = *write;

    auto enhanced = optionalBool(object, "enhancedAXApplied", false);
    if (!enhanced) {
        return std::unexpected(enhanced.error());
    }
    profile.enhancedAXApplied = *enhanced;
    auto selectAll = optionalBool(object, "selectAllMeansInputText", true);
    if (!selectAll) {
        return std::unexpected(selectAll.error());
    }
    profile.selectAllMeansInputText = *selectAll;
    auto syntheticCopy = optionalBool(object, "acceptsSyntheticCopy", true);
    if (!syntheticCopy) {
        return std::unexpected(syntheticCopy.error());
    }
    profile.acceptsSyntheticCopy = *syntheticCopy;

    auto note = object.find("note");
    if (note != object.end() && !note->is_null()) {
        if (!note->is_string()) {
            return std::unexpected(AppProfileDecodeError { QStringLiteral("note"), TrCore::tr("应为文本") });
        }
        profile.note = json::qstr(note->get<std::string>());
    }
    return profile;
}

std::expected<std::vector<AppProfile>, AppProfileDecodeError> appProfilesFromJson(const nlohmann::ordered_json& array)
{
    if (!array.is_array()) {
        return std::unexpected(AppProfileDecodeError { QString(), TrCore::tr("应为数组") });
    }
    std::vector<AppProfile> profiles;
    profiles.reserve(array.size());
    for (const auto& element : array) {
        auto profile = appProfileFromJson(element);
        if (!profile) {
            return std::unexpected(profile.error());
        }
        profiles.push_back(std::move(*profile));
    }
    return profiles;
}

} // namespace qelt
