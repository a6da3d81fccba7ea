#pragma once

// The typography of the dictionary card: the headword line (with the selected
// text as a caption when there is one), each transcription, the region label
// of a transcription, the senses as a hanging-indent list lined up after the
// widest label, and the footer. All sizes derive from the style's font size.

#include "QeltPlatform/overlay/OverlayStyle.h"
#include "QeltPlatform/overlay/StyledText.h"

#include "QeltCore/overlay/OverlayDictEntry.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <optional>

namespace qelt
{

namespace DictionaryTypesetter
{

inline constexpr double labelGap = 8;
inline constexpr double maxSenseIndent = 72;
inline constexpr double senseSpacingAfter = 4;

StyledText headword(
    const OverlayDictEntry& entry, const OverlayStyle& style, const QPalette& palette = OverlayColor::currentPalette());
StyledText phonetic(const OverlayDictEntry::Phonetic& phonetic, const OverlayStyle& style,
    const QPalette& palette = OverlayColor::currentPalette());
// "英" for "uk", "美" for "us" (exactly), nothing otherwise.
std::optional<QString> regionLabel(const std::optional<QString>& region);
StyledText senses(const QList<OverlayDictEntry::Sense>& senses, const OverlayStyle& style, const QColor& accent,
    const QPalette& palette = OverlayColor::currentPalette());
StyledText footer(
    const QString& text, const OverlayStyle& style, const QPalette& palette = OverlayColor::currentPalette());

// The width of the widest label in the label font, rounded up (0 without labels).
double widestLabel(const QList<OverlayDictEntry::Sense>& senses, const OverlayStyle& style);

} // namespace DictionaryTypesetter

// A region label ("英", "美") drawn as a small rounded grey badge in front of a
// transcription.
class DictRegionBadge : public QWidget
{
    Q_OBJECT

public:
    explicit DictRegionBadge(QString text, QWidget* parent = nullptr);

    const QString& text() const
    {
        return m_text;
    }
    static QFont badgeFont();
    static constexpr double cornerRadius = 4;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
};

} // namespace qelt
