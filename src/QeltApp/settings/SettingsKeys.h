#pragma once

// The user-defaults keys of the small settings the settings window changes and
// the coordinator applies at launch. Each has exactly one store (or one writer).

#include <QString>

namespace qelt::SettingsKeys
{

inline const QString hotkeys = QStringLiteral("qelt.hotkeys");
inline const QString holdScreenshot = QStringLiteral("qelt.hotkeys.holdScreenshot");
inline const QString tapRewrite = QStringLiteral("qelt.hotkeys.tapRewrite");
inline const QString translationLanguages = QStringLiteral("qelt.translation.languages");
inline const QString rewriteLanguage = QStringLiteral("qelt.rewrite.language");
inline const QString ocrLanguages = QStringLiteral("qelt.ocr.languages");
inline const QString hoverHint = QStringLiteral("qelt.overlay.hoverHint");
inline const QString dumpText = QStringLiteral("qelt.diagnostics.dumpText");
inline const QString historyEnabled = QStringLiteral("qelt.history.enabled");
inline const QString historyImages = QStringLiteral("qelt.history.images");
inline const QString historyImagesMaxAgeDays = QStringLiteral("qelt.history.images.maxAgeDays");
inline const QString historyImagesMaxBytes = QStringLiteral("qelt.history.images.maxBytes");
inline const QString appleLanguages = QStringLiteral("AppleLanguages");

} // namespace qelt::SettingsKeys
