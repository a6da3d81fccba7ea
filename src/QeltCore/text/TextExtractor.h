#pragma once

// Pulls web addresses, e-mail addresses and a file path out of a selection, so
// that rules can test a selection for them and narrow their working text to
// one of them. Every operation is stateless, never fails and may run on any
// thread; an empty text gives an empty result.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace qelt::TextExtractor
{

// Every web address found, in text order (duplicates stay). An address written
// without a scheme gets "https".
QStringList urls(QStringView text);

// The address, when the whole text (trimmed) is exactly one web address.
std::optional<QString> wholeStringURL(QStringView text);

// Every e-mail address found, in text order, without "mailto:".
QStringList emails(QStringView text);

// The first line of the text when the text (trimmed) starts like an absolute
// or home-relative path, with the home folder put in for "~".
std::optional<QString> path(QStringView text);

} // namespace qelt::TextExtractor
