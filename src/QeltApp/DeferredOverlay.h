#pragma once

// The main overlay as the coordinator holds it: announced at launch, built on
// its first use. Building it lays out text, which loads the font database and
// its fonts; a Qelt that has shown no panel yet keeps none of that in memory.
// Until it is announced there is no overlay at all (tests that never launch),
// and messages go elsewhere.

#include "QeltPlatform/overlay/OverlayController.h"

#include <functional>
#include <memory>

namespace qelt
{

class DeferredOverlay
{
public:
    using Builder = std::function<std::unique_ptr<OverlayController>()>;

    // From now on the overlay exists; builder makes it on its first use.
    void announce(Builder builder)
    {
        m_builder = std::move(builder);
    }
    explicit operator bool() const
    {
        return m_overlay || m_builder;
    }
    // The overlay, built now if it was not yet; null before it is announced.
    // Building is invisible to the caller, so a const holder may build.
    OverlayController* get() const
    {
        if (!m_overlay && m_builder) {
            m_overlay = m_builder();
        }
        return m_overlay.get();
    }
    OverlayController* operator->() const
    {
        return get();
    }
    // The overlay if it has been built; for what a never-built overlay needs
    // no part in (pausing, dismissing, asking whether a panel is shown).
    OverlayController* built() const
    {
        return m_overlay.get();
    }
    // Whether a built overlay has a panel on screen that may take a streamed
    // update.
    bool showsPanel() const
    {
        if (!m_overlay) {
            return false;
        }
        const OverlayState state = m_overlay->state();
        return state == OverlayState::visible || state == OverlayState::menuOpen || state == OverlayState::working;
    }

private:
    Builder m_builder;
    mutable std::unique_ptr<OverlayController> m_overlay;
};

} // namespace qelt
