#pragma once

// The accessibility permission of an X11 session: the accessibility bus's
// IsEnabled switch (org.a11y.Status), asked without blocking, switched on by
// the request, and watched for changes through AccessibilityTrustObserver.

#include "QeltPlatform/os/AccessibilityTrust.h"

namespace qelt
{

class AccessibilityBusTrust final : public os::AccessibilityTrust
{
public:
    QCoro::Task<bool> isTrusted() override;
    void request() override;
    void openSettings() override;
    std::unique_ptr<QObject> observe(std::function<void()> onChange) override;
};

} // namespace qelt
