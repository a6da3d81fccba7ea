#pragma once

// Finds web addresses and e-mail addresses written in running text, the way a
// reader would recognise them: addresses with a scheme ("https://…",
// "ftp://…", "file:///…"), bare host names with a known top-level domain
// ("example.com/docs", "www.example.org"), e-mail addresses ("ann@example.com",
// also with the full-width "＠" of a Chinese keyboard) and explicit "mailto:"
// links. Every link carries its UTF-16 range in the text and an absolute
// address: a bare host name gets the scheme "http://", an e-mail address the
// scheme "mailto:"; the rest of the address is the text as written (the scheme
// in lower case, an e-mail address's "＠" as "@"). The detector keeps no state and is safe
// to share between threads; a scan is a single linear pass.

#include <QHash>
#include <QString>
#include <QStringView>

#include <vector>

namespace qelt
{

class LinkDetector
{
public:
    struct Link {
        qsizetype start = 0; // UTF-16 offset of the covered text
        qsizetype length = 0; // UTF-16 units
        QString address; // absolute address; empty when the link has none

        // The address's scheme (the text before its first ":"), empty when it has none.
        QString scheme() const;
        bool operator==(const Link&) const = default;
    };

    // The one shared detector (built on first use, thread-safe).
    static const LinkDetector& shared();

    LinkDetector();

    // Every link found, in text order; links never overlap.
    std::vector<Link> links(QStringView text) const;

private:
    bool isKnownTopLevelDomain(QStringView label) const;
    bool isFileExtensionLikeDomain(QStringView label) const;
};

// The links of each text asked about, found once: a rule evaluation asks
// about the same selection for every rule that wants an address. One per
// evaluation; not for sharing between threads.
class LinkScans
{
public:
    const std::vector<LinkDetector::Link>& links(QStringView text);

private:
    QHash<QString, std::vector<LinkDetector::Link>> m_scans;
};

} // namespace qelt
