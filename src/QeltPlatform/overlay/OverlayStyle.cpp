#include "QeltPlatform/overlay/OverlayStyle.h"

#include "QeltPlatform/overlay/OverlayColors.h"

#include "QeltCore/Strings.h"
#include "QeltCore/UserDefaults.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

// Han characters come from the Simplified Chinese face whatever the Latin face is.
const QString chineseSans = QStringLiteral("Noto Sans CJK SC");
const QString chineseSerif = QStringLiteral("Noto Serif CJK SC");

bool isInstalled(const QString& family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QFont sized(QFont font, double pixelSize, QFont::Weight weight)
{
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(weight);
    font.setItalic(false);
    return font;
}

double bounded(double value, double low, double high, double fallback)
{
    if (std::isnan(value)) {
        return fallback;
    }
    return std::clamp(value, low, high);
}

// Swift's encoder writes whole numbers without a fraction ("13", not "13.0").
nlohmann::ordered_json number(double value)
{
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9.0e15) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

} // namespace

const OverlayStyle::SurfaceChrome OverlayStyle::SurfaceChrome::card
    = { 12, 12, 30, 6, 0, false, false, true, false, 0.5, 0, 3, true, 0.18f, 8, -2 };
const OverlayStyle::SurfaceChrome OverlayStyle::SurfaceChrome::paper
    = { 20, 16, 38, 10, 4, true, true, false, true, 0.34, 2, 0, false, 0.22f, 18, -5 };

OverlayStyle OverlayStyle::defaultStyle()
{
    return OverlayStyle {};
}

const QList<OverlayStyle::Surface>& OverlayStyle::allSurfaces()
{
    static const QList<Surface> all = { Surface::card, Surface::paper, Surface::glass };
    return all;
}

const QList<OverlayStyle::Accent>& OverlayStyle::allAccents()
{
    static const QList<Accent> all = { Accent::system, Accent::teal, Accent::blue, Accent::purple, Accent::pink,
        Accent::orange, Accent::green, Accent::graphite };
    return all;
}

const QList<OverlayStyle::PopupSize>& OverlayStyle::allPopupSizes()
{
    static const QList<PopupSize> all = { PopupSize::compact, PopupSize::regular, PopupSize::large };
    return all;
}

QString OverlayStyle::rawValue(Surface surface)
{
    switch (surface) {
    case Surface::card:
        return QStringLiteral("card");
    case Surface::paper:
        return QStringLiteral("paper");
    case Surface::glass:
        return QStringLiteral("glass");
    }
    return {};
}

QString OverlayStyle::rawValue(Accent accent)
{
    static const char* const names[] = { "system", "teal", "blue", "purple", "pink", "orange", "green", "graphite" };
    return QString::fromLatin1(names[static_cast<int>(accent)]);
}

QString OverlayStyle::rawValue(PopupSize size)
{
    switch (size) {
    case PopupSize::compact:
        return QStringLiteral("compact");
    case PopupSize::regular:
        return QStringLiteral("regular");
    case PopupSize::large:
        return QStringLiteral("large");
    }
    return {};
}

std::optional<OverlayStyle::Surface> OverlayStyle::surfaceFromRaw(const QString& raw)
{
    for (Surface surface : allSurfaces()) {
        if (rawValue(surface) == raw) {
            return surface;
        }
    }
    return std::nullopt;
}

std::optional<OverlayStyle::Accent> OverlayStyle::accentFromRaw(const QString& raw)
{
    for (Accent accent : allAccents()) {
        if (rawValue(accent) == raw) {
            return accent;
        }
    }
    return std::nullopt;
}

std::optional<OverlayStyle::PopupSize> OverlayStyle::popupSizeFromRaw(const QString& raw)
{
    for (PopupSize size : allPopupSizes()) {
        if (rawValue(size) == raw) {
            return size;
        }
    }
    return std::nullopt;
}

OverlayStyle::SurfaceChrome OverlayStyle::chrome(Surface surface)
{
    return surface == Surface::paper ? SurfaceChrome::paper : SurfaceChrome::card;
}

OverlayStyle::Metrics OverlayStyle::metrics(PopupSize size)
{
    switch (size) {
    case PopupSize::compact:
        return { 24, 26, 15 };
    case PopupSize::regular:
        return { 26, 30, 17 };
    case PopupSize::large:
        return { 30, 36, 20 };
    }
    return {};
}

namespace
{

QColor hueOf(OverlayStyle::Accent accent, const QPalette& palette)
{
    using OverlayColor::Hue;
    switch (accent) {
    case OverlayStyle::Accent::system:
        return OverlayColor::color(OverlayColor::Role::accent, palette);
    case OverlayStyle::Accent::teal:
        return OverlayColor::hue(Hue::teal, palette);
    case OverlayStyle::Accent::blue:
        return OverlayColor::hue(Hue::blue, palette);
    case OverlayStyle::Accent::purple:
        return OverlayColor::hue(Hue::purple, palette);
    case OverlayStyle::Accent::pink:
        return OverlayColor::hue(Hue::pink, palette);
    case OverlayStyle::Accent::orange:
        return OverlayColor::hue(Hue::orange, palette);
    case OverlayStyle::Accent::green:
        return OverlayColor::hue(Hue::green, palette);
    case OverlayStyle::Accent::graphite:
        return OverlayColor::hue(Hue::gray, palette);
    }
    return OverlayColor::hue(Hue::green, palette);
}

} // namespace

QColor OverlayStyle::accentColor(Accent accent, const QPalette& palette)
{
    // Symbols and labels are drawn in the accent: a hue too pale for the mode
    // is drawn in a shade of it that reads.
    return OverlayColor::legible(hueOf(accent, palette), palette);
}

QString OverlayStyle::displayName(Accent accent)
{
    switch (accent) {
    case Accent::system:
        return TrPlatform::tr("跟随系统");
    case Accent::teal:
        return TrPlatform::tr("青");
    case Accent::blue:
        return TrPlatform::tr("蓝");
    case Accent::purple:
        return TrPlatform::tr("紫");
    case Accent::pink:
        return TrPlatform::tr("粉");
    case Accent::orange:
        return TrPlatform::tr("橙");
    case Accent::green:
        return TrPlatform::tr("绿");
    case Accent::graphite:
        return TrPlatform::tr("石墨");
    }
    return {};
}

OverlayStyle::Surface OverlayStyle::effectiveSurface() const
{
    return surface == Surface::glass ? Surface::card : surface;
}

double OverlayStyle::usableFontSize() const
{
    return bounded(fontSize, 6, 96, 13);
}

double OverlayStyle::usableLineSpacing() const
{
    return bounded(lineSpacing, 0, 48, 2);
}

QFont OverlayStyle::systemFont(double pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setFamilies({ font.family(), chineseSans });
    return sized(font, pixelSize, weight);
}

void OverlayStyle::installInterfaceFont(bool chinese)
{
    // The desktop's face by its real name (a desktop may name an alias such as
    // "Sans Serif", which a list of families passes over). A desktop theme may
    // give menus and tooltips fonts of their own: they take the faces too, at
    // their own sizes.
    const bool withChinese = isInstalled(chineseSans);
    const auto withFace = [chinese, withChinese](QFont font) {
        const QString desktop = QFontInfo(font).family();
        if (!withChinese) {
            font.setFamilies({ desktop });
        } else if (chinese) {
            font.setFamilies({ chineseSans, desktop });
        } else {
            font.setFamilies({ desktop, chineseSans });
        }
        return font;
    };
    for (const char* widgetClass : { "QMenu", "QMenuBar", "QTipLabel", "QMessageBox" }) {
        QApplication::setFont(withFace(QApplication::font(widgetClass)), widgetClass);
    }
    QApplication::setFont(withFace(QApplication::font()));
}

QFont OverlayStyle::monospacedFont(double pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({ font.family(), QStringLiteral("Noto Sans Mono CJK SC") });
    font.setStyleHint(QFont::Monospace);
    return sized(font, pixelSize, QFont::Normal);
}

QFont OverlayStyle::messageFont() const
{
    const double size = usableFontSize();
    if (fontName && !fontName->isEmpty() && isInstalled(*fontName)) {
        QFont font(*fontName);
        font.setFamilies({ *fontName, chineseSans });
        return sized(font, size, QFont::Normal);
    }
    return systemFont(size);
}

QFont OverlayStyle::phoneticFont() const
{
    for (const QString& family : { QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans") }) {
        if (isInstalled(family)) {
            QFont font(family);
            font.setFamilies({ family, chineseSans });
            return sized(font, usableFontSize(), QFont::Normal);
        }
    }
    return messageFont();
}

QFont OverlayStyle::dictHeadwordFont() const
{
    const double size = std::ceil(usableFontSize() * 1.6);
    QFont font(QStringLiteral("serif"));
    font.setStyleHint(QFont::Serif);
    font.setFamilies({ QStringLiteral("serif"), chineseSerif });
    return sized(font, size, QFont::DemiBold);
}

QFont OverlayStyle::dictLabelFont() const
{
    return systemFont(std::max(usableFontSize() - 2, 9.0), QFont::DemiBold);
}

QFont OverlayStyle::dictCaptionFont() const
{
    return systemFont(std::max(usableFontSize() - 3, 9.0), QFont::Medium);
}

QFont OverlayStyle::dictFooterFont() const
{
    return systemFont(std::max(usableFontSize() - 3, 9.0), QFont::Normal);
}

namespace OverlayStyleSetting
{

QByteArray encode(const OverlayStyle& style)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["surface"] = OverlayStyle::rawValue(style.surface).toStdString();
    object["accent"] = OverlayStyle::rawValue(style.accent).toStdString();
    if (style.fontName) {
        object["fontName"] = style.fontName->toStdString();
    }
    object["fontSize"] = number(style.fontSize);
    object["lineSpacing"] = number(style.lineSpacing);
    object["popupSize"] = OverlayStyle::rawValue(style.popupSize).toStdString();
    try {
        return QByteArray::fromStdString(object.dump());
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

std::optional<OverlayStyle> decode(const QByteArray& json)
{
    const nlohmann::json object = nlohmann::json::parse(json.toStdString(), nullptr, false);
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto text = [&](const char* name) -> std::optional<QString> {
        const auto it = object.find(name);
        if (it == object.end() || !it->is_string()) {
            return std::nullopt;
        }
        return QString::fromStdString(it->get<std::string>());
    };
    auto numberAt = [&](const char* name) -> std::optional<double> {
        const auto it = object.find(name);
        if (it == object.end() || !it->is_number()) {
            return std::nullopt;
        }
        return it->get<double>();
    };
    const auto surface = text("surface").and_then(OverlayStyle::surfaceFromRaw);
    const auto accent = text("accent").and_then(OverlayStyle::accentFromRaw);
    const auto popupSize = text("popupSize").and_then(OverlayStyle::popupSizeFromRaw);
    const auto fontSize = numberAt("fontSize");
    const auto lineSpacing = numberAt("lineSpacing");
    if (!surface || !accent || !popupSize || !fontSize || !lineSpacing) {
        return std::nullopt;
    }
    std::optional<QString> fontName;
    if (const auto it = object.find("fontName"); it != object.end() && !it->is_null()) {
        if (!it->is_string()) {
            return std::nullopt;
        }
        fontName = QString::fromStdString(it->get<std::string>());
    }
    return OverlayStyle { *surface, *accent, fontName, *fontSize, *lineSpacing, *popupSize };
}

OverlayStyle load(const UserDefaults& defaults)
{
    const auto data = defaults.data(key);
    if (!data || data->isEmpty()) {
        return OverlayStyle::defaultStyle();
    }
    return decode(*data).value_or(OverlayStyle::defaultStyle());
}

OverlayStyle load()
{
    return load(UserDefaults::standard());
}

void save(const OverlayStyle& style, UserDefaults& defaults)
{
    const QByteArray json = encode(style);
    if (!json.isEmpty()) {
        defaults.setData(key, json);
    }
}

void save(const OverlayStyle& style)
{
    save(style, UserDefaults::standard());
}

} // namespace OverlayStyleSetting

} // namespace qelt
