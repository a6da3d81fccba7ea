#pragma once

// Browser addresses that tests script per application, with a count of the
// questions asked.

#include "QeltPlatform/os/BrowserAddress.h"

#include <QHash>
#include <QStringList>

namespace qelt::os::sim
{

class SimBrowserAddress final : public BrowserAddressSource
{
public:
    Answer frontPageAddress(const QString& bundleId) override
    {
        asked.append(bundleId);
        return answers.value(bundleId);
    }

    QHash<QString, Answer> answers; // missing: no address, no error
    QStringList asked;
};

} // namespace qelt::os::sim
