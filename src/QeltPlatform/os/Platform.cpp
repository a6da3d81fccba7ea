#include "QeltPlatform/os/Platform.h"

#include "QeltPlatform/os/x11/X11Platform.h"

namespace qelt::os
{

namespace
{
std::shared_ptr<Platform>& slot()
{
    static std::shared_ptr<Platform> installed;
    return installed;
}
} // namespace

Platform& current()
{
    auto& platform = slot();
    if (!platform) {
        platform = makeX11Platform();
    }
    return *platform;
}

void install(std::shared_ptr<Platform> platform)
{
    slot() = std::move(platform);
}

ScopedPlatform::ScopedPlatform(std::shared_ptr<Platform> platform)
    : m_previous(slot())
{
    install(std::move(platform));
}

ScopedPlatform::~ScopedPlatform()
{
    install(std::move(m_previous));
}

} // namespace qelt::os
