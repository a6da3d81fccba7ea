#include "QeltCore/text/TextExtractor.h"

#include "QeltCore/Unicode.h"
#include "QeltCore/text/LinkDetector.h"

#include <QDir>

namespace qelt::TextExtractor
{

namespace
{

const QString mailtoPrefix = QStringLiteral("mailto:");

std::vector<LinkDetector::Link> linksOf(QStringView text, LinkScans* scans)
{
    return scans ? scans->links(text) : LinkDetector::shared().links(text);
}

// When the user wrote the address without a scheme, the detector supplied one;
// such an address is given "https" instead, its other parts unchanged.
QString normalisedAddress(const QString& address, QStringView covered)
{
    if (covered.contains(u"://")) {
        return address;
    }
    const qsizetype colon = address.indexOf(u':');
    if (colon <= 0) {
        return address;
    }
    return QStringLiteral("https") + address.mid(colon);
}

} // namespace

QStringList urls(QStringView text, LinkScans* scans)
{
    QStringList result;
    if (text.isEmpty()) {
        return result;
    }
    for (const LinkDetector::Link& link : linksOf(text, scans)) {
        if (link.address.isEmpty() || link.address.startsWith(mailtoPrefix)) {
            continue;
        }
        result.append(normalisedAddress(link.address, text.mid(link.start, link.length)));
    }
    return result;
}

std::optional<QString> wholeStringURL(QStringView text, LinkScans* scans)
{
    const QString trimmed = unicode::trimmed(text);
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const std::vector<LinkDetector::Link> links = linksOf(trimmed, scans);
    if (links.size() != 1) {
        return std::nullopt;
    }
    const LinkDetector::Link& link = links.front();
    if (link.address.isEmpty() || link.address.startsWith(mailtoPrefix) || link.start != 0
        || link.length != trimmed.size()) {
        return std::nullopt;
    }
    return normalisedAddress(link.address, trimmed);
}

QStringList emails(QStringView text, LinkScans* scans)
{
    QStringList result;
    if (text.isEmpty()) {
        return result;
    }
    for (const LinkDetector::Link& link : linksOf(text, scans)) {
        if (link.scheme() == QLatin1String("mailto")) {
            result.append(QString(link.address).remove(mailtoPrefix));
        }
    }
    return result;
}

std::optional<QString> path(QStringView text)
{
    const QString trimmed = unicode::trimmed(text);
    if (!trimmed.startsWith(u'/') && !trimmed.startsWith(u"~/")) {
        return std::nullopt;
    }
    qsizetype lineEnd = 0;
    while (lineEnd < trimmed.size() && !unicode::isNewline(trimmed[lineEnd].unicode())) {
        ++lineEnd;
    }
    QString firstLine = trimmed.left(lineEnd);
    if (firstLine.startsWith(u'~')) {
        QString home = QDir::homePath();
        if (home.endsWith(u'/')) {
            home.chop(1);
        }
        firstLine = home + firstLine.mid(1);
    }
    return firstLine;
}

} // namespace qelt::TextExtractor
