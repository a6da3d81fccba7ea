#pragma once

// Pulls web addresses, e-mail addresses and a file path out of a selection, so
// that rules can test a selection for them and narrow their working text to
// one of them. Every operation is stateless, never fails and may run on any
// thread; an empty text gives an empty result.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace qelt
{
class LinkScans;
}

namespace qelt::TextExtractor
{

// Every web address found, in text order (duplicates stay). An address written
// without a scheme gets "https".
// The operations that look for addresses take the scans of the caller's
// evaluation, when it has them, so that a text is scanned only once.
QStringList urls(QStringView text, LinkScans* scans = nullptr);

// The address, when the whole text (trimmed) is exactly one web address.
std::optional<QString> wholeStringURL(QStringView text, LinkScans* scans = nullptr);

// Every e-mail address found, in text order, without "mailto:".
QStringList emails(QStringView text, LinkScans* scans = nullptr);

// The first line of the text when the text (trimmed) starts like an absolute
// or home-relative path, with the home folder put in for "~".
std::optional<QString> path(QStringView text);

} // namespace qelt::TextExtractor
