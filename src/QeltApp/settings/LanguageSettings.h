#pragma once

// The language settings the engine, the system translator and text recognition
// follow: the translation pair ("qelt.translation.languages"), the language
// rewrites are written in ("qelt.rewrite.language") and the recognition
// languages ("qelt.ocr.languages"). Unreadable values give the defaults and are
// left as they are until the next write.

#include "QeltCore/UserDefaults.h"
#include "QeltCore/language/TranslationLanguage.h"
#include "QeltCore/language/TranslationPreference.h"

#include <QStringList>

#include <functional>

namespace qelt
{

namespace TranslationSetting
{

TranslationPreference load(const UserDefaults& defaults = UserDefaults::standard());
void save(const TranslationPreference& preference, UserDefaults& defaults = UserDefaults::standard());

} // namespace TranslationSetting

namespace RewriteLanguageSetting
{

// English unless the stored text is exactly one of the language identifiers.
TranslationLanguage load(const UserDefaults& defaults = UserDefaults::standard());

} // namespace RewriteLanguageSetting

namespace OCRLanguageSetting
{

// Keeps the codes text recognition supports, in order; never empty.
using Sanitizer = std::function<QStringList(const QStringList&)>;

// "zh-Hans", "en-US"
const QStringList& defaultLanguages();
// Of `codes`, those in `supported`, in the given order (duplicates stay); the
// default languages when none is left.
QStringList sanitize(const QStringList& codes, const QStringList& supported);

// The stored codes (the defaults when missing or not a list of texts) passed
// through the sanitizer: by default the one of text recognition, which keeps
// the languages it has installed.
QStringList load(const Sanitizer& sanitizer, const UserDefaults& defaults = UserDefaults::standard());
QStringList load(const UserDefaults& defaults = UserDefaults::standard());

} // namespace OCRLanguageSetting

} // namespace qelt
