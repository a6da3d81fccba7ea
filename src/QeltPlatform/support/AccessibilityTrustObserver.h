#pragma once

// Tells when the accessibility permission may have changed. On X11 the
// permission is the accessibility bus's IsEnabled switch, and the bus
// announces every change of it as a PropertiesChanged signal of
// org.a11y.Status on the session bus. The observer only says "look again":
// the caller asks Permissions::isAccessibilityTrusted() for the new state.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace qelt
{

class AccessibilityTrustObserver final : public QObject
{
    Q_OBJECT

public:
    // Starts watching at once; destroying the observer stops it.
    explicit AccessibilityTrustObserver(std::function<void()> onChange, QObject* parent = nullptr);
    ~AccessibilityTrustObserver() override;

    // False when the session bus could not be reached: no change will be told.
    bool isWatching() const
    {
        return m_watching;
    }

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    std::function<void()> m_onChange;
    bool m_watching = false;
};

} // namespace qelt
