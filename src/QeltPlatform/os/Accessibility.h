#pragma once

// Reading and changing other applications' user interfaces. Elements and
// attributes are named as the desktop code expects them ("AXFocusedUIElement",
// "AXSelectedText", "AXValue", …; the constants of AXNames.h); each backend
// translates them to what its desktop offers. Every failure is an absent
// value, false or `unknown`: the callers above never see an accessibility
// error.

#include "QeltPlatform/os/AXNames.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace qelt::os
{

// An element of another application's interface. Opaque: only its backend
// looks inside.
class AXElement
{
public:
    virtual ~AXElement() = default;
};
using ElementRef = std::shared_ptr<const AXElement>;

// A character range: location and length (UTF-16 code units).
struct TextRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const TextRange&) const = default;
};

// Points, sizes and rectangles are in accessibility space: top-left of the
// primary screen, y growing downwards.
using AXValue
    = std::variant<QString, bool, qint64, double, ElementRef, QList<ElementRef>, TextRange, QPointF, QSizeF, QRectF>;

enum class Settability {
    settable,
    readOnly,
    // Takes typing (its state says editable) but offers no way to set its
    // text: a copy and a paste reach it (Chromium's text areas, KDE's editor).
    editableByKeys,
    unknown, // the query itself failed
};

class Accessibility
{
public:
    virtual ~Accessibility() = default;

    // The element from which the focused element is read ("AXFocusedUIElement").
    virtual ElementRef systemWide() = 0;
    // The application element of a process; nothing when the process exposes none.
    virtual ElementRef applicationElement(qint32 pid) = 0;

    virtual std::optional<AXValue> copyValue(const ElementRef& element, const QString& attribute) = 0;
    virtual std::optional<AXValue> copyParameterized(
        const ElementRef& element, const QString& attribute, const AXValue& parameter)
        = 0;
    virtual bool setValue(const ElementRef& element, const QString& attribute, const AXValue& value) = 0;
    virtual Settability settability(const ElementRef& element, const QString& attribute) = 0;
    // The process that owns the element.
    virtual std::optional<qint32> processId(const ElementRef& element) = 0;

    // The handler runs on the main thread each time an element of any
    // application announces that it took or lost the keyboard focus. Returns a
    // key for removal.
    virtual quint64 addFocusObserver(std::function<void()> handler) = 0;
    virtual void removeFocusObserver(quint64 key) = 0;
};

} // namespace qelt::os
