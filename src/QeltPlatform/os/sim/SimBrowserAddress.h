#pragma once

// Browser addresses that tests script per application, with a count of the
// questions asked and a hook for what happens while a browser is answering.

#include "QeltPlatform/os/BrowserAddress.h"

#include <QHash>
#include <QStringList>

#include <functional>

namespace qelt::os::sim
{

class SimBrowserAddress final : public BrowserAddressSource
{
public:
    Answer frontPageAddress(const QString& bundleId) override
    {
        asked.append(bundleId);
        if (whileAnswering) {
            whileAnswering(bundleId);
        }
        return answers.value(bundleId);
    }

    QHash<QString, Answer> answers; // missing: no address, no error
    QStringList asked;
    std::function<void(const QString& bundleId)> whileAnswering;
};

} // namespace qelt::os::sim
