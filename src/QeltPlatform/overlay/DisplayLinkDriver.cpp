#include "QeltPlatform/overlay/DisplayLinkDriver.h"

namespace qelt
{

DisplayLinkDriver::~DisplayLinkDriver()
{
    stop();
}

void DisplayLinkDriver::attach(std::unique_ptr<os::FrameTicker> ticker)
{
    stop();
    m_ticker = std::move(ticker);
    if (!m_ticker) {
        return;
    }
    m_ticker->onFrame = [this](double timestamp) { handleTick(timestamp); };
    m_ticker->setRunning(false);
}

void DisplayLinkDriver::stop()
{
    if (m_ticker) {
        m_ticker->setRunning(false);
        m_ticker->onFrame = nullptr;
        m_ticker.reset();
    }
    m_lastTimestamp.reset();
    m_tier = RefreshTier::paused;
}

void DisplayLinkDriver::setTier(RefreshTier tier)
{
    if (tier == m_tier) {
        return;
    }
    m_tier = tier;
    if (!m_ticker) {
        return;
    }
    if (tier == RefreshTier::paused) {
        m_ticker->setRunning(false);
        m_lastTimestamp.reset();
    } else {
        m_ticker->setRunning(true, 30, 120);
    }
}

void DisplayLinkDriver::handleTick(double timestamp)
{
    if (m_lastTimestamp && onTick) {
        onTick(timestamp - *m_lastTimestamp);
    }
    m_lastTimestamp = timestamp;
}

} // namespace qelt
