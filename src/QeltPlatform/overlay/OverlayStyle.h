#pragma once

// How the floating overlay looks: surface, accent colour, text font and size,
// line spacing and the size class of the capsule's buttons, with the values
// every overlay view derives from them (surface chrome, button metrics, the
// fonts of message and dictionary text, the accent colour). The user's choice
// is stored as JSON under "qelt.overlay.style" (OverlayStyleSetting).
//
// Stored sizes are kept exactly as stored; they are bounded only where a font
// or a paragraph is built from them (usableFontSize, usableLineSpacing), so an
// odd stored size never reaches Qt and is still written back unchanged.
//
// Sizes are points, which on this desktop are Qt's device-independent pixels:
// fonts are sized in pixels.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QString>

#include <optional>

namespace qelt
{

class UserDefaults;

struct OverlayStyle {
    enum class Surface { card, paper, glass };
    enum class Accent { system, teal, blue, purple, pink, orange, green, graphite };
    enum class PopupSize { compact, regular, large };

    struct Metrics {
        double buttonWidth = 26;
        double capsuleHeight = 30;
        double iconSize = 17;
        bool operator==(const Metrics&) const = default;
    };

    struct SurfaceChrome {
        double cornerRadius;
        double textPadding;
        double toolbarHeight;
        double toolbarInset;
        double toolButtonGap;
        bool chipButtons;
        bool showsTitle;
        bool showsSeparator;
        bool opaqueBackground;
        double capsuleCornerRatio;
        double capsuleInset;
        double capsuleButtonGap;
        bool capsuleDividers;
        float shadowOpacity;
        double shadowRadius;
        double shadowOffset;

        static const SurfaceChrome card;
        static const SurfaceChrome paper;
        bool operator==(const SurfaceChrome&) const = default;
    };

    Surface surface = Surface::paper;
    Accent accent = Accent::green;
    std::optional<QString> fontName;
    double fontSize = 13;
    double lineSpacing = 2;
    PopupSize popupSize = PopupSize::regular;

    static OverlayStyle defaultStyle();

    static const QList<Surface>& allSurfaces();
    static const QList<Accent>& allAccents();
    static const QList<PopupSize>& allPopupSizes();

    static QString rawValue(Surface surface);
    static QString rawValue(Accent accent);
    static QString rawValue(PopupSize size);
    static std::optional<Surface> surfaceFromRaw(const QString& raw);
    static std::optional<Accent> accentFromRaw(const QString& raw);
    static std::optional<PopupSize> popupSizeFromRaw(const QString& raw);

    static SurfaceChrome chrome(Surface surface);
    static Metrics metrics(PopupSize size);
    // The accent colour in the given palette; "system" is the palette's highlight.
    static QColor accentColor(Accent accent, const QPalette& palette);
    static QString displayName(Accent accent);

    // There is no glass material on this desktop: glass is drawn as card.
    Surface effectiveSurface() const;
    Metrics metrics() const
    {
        return metrics(popupSize);
    }
    SurfaceChrome chrome() const
    {
        return chrome(surface);
    }
    QColor accentColor(const QPalette& palette) const
    {
        return accentColor(accent, palette);
    }

    // fontSize and lineSpacing bounded to what a font or paragraph can take.
    double usableFontSize() const;
    double usableLineSpacing() const;

    QFont messageFont() const;
    // A face with IPA glyphs; the message font when none is installed.
    QFont phoneticFont() const;
    QFont dictPhoneticFont() const
    {
        return phoneticFont();
    }
    QFont dictHeadwordFont() const;
    QFont dictLabelFont() const;
    QFont dictCaptionFont() const;
    QFont dictFooterFont() const;

    // The regular sans-serif interface font at a pixel size and weight, with the
    // Simplified Chinese face for Han characters.
    static QFont systemFont(double pixelSize, QFont::Weight weight = QFont::Normal);
    // Sets the application's font once, after the application is made, at the
    // desktop's size: the overlay, its menus, the tray menu and the settings
    // window then share one family. In a Chinese interface the Simplified
    // Chinese face leads, so that Chinese punctuation ("——", "……") is drawn at
    // the widths Chinese text expects instead of as Latin dashes with gaps; in
    // an English one the desktop's face leads (its quotes and dashes are the
    // Latin ones) with the Chinese face behind it for Han characters.
    static void installInterfaceFont(bool chinese);
    static QFont monospacedFont(double pixelSize);

    bool operator==(const OverlayStyle&) const = default;
};

// The stored form under "qelt.overlay.style".
namespace OverlayStyleSetting
{

inline const QString key = QStringLiteral("qelt.overlay.style");

// Compact JSON in the key order surface, accent, fontName (only when set),
// fontSize, lineSpacing, popupSize.
QByteArray encode(const OverlayStyle& style);
// Nothing when a required key is missing, of the wrong type or not a known case.
std::optional<OverlayStyle> decode(const QByteArray& json);

OverlayStyle load(const UserDefaults& defaults);
OverlayStyle load();
void save(const OverlayStyle& style, UserDefaults& defaults);
void save(const OverlayStyle& style);

} // namespace OverlayStyleSetting

} // namespace qelt
