#include "QeltPlatform/desktop/AX.h"

#include "QeltPlatform/os/Platform.h"

namespace qelt
{

namespace
{
os::Accessibility& ax()
{
    return os::current().accessibility();
}

std::optional<QList<os::ElementRef>> elements(const AX::Element& element, const QString& attribute)
{
    auto value = AX::copyValue(element, attribute);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* list = std::get_if<QList<os::ElementRef>>(&*value)) {
        return *list;
    }
    return std::nullopt;
}
} // namespace

namespace AX
{

Element systemWide()
{
    return ax().systemWide();
}

std::optional<os::AXValue> copyValue(const Element& element, const QString& attribute)
{
    if (!element) {
        return std::nullopt;
    }
    return ax().copyValue(element, attribute);
}

std::optional<QString> string(const Element& element, const QString& attribute)
{
    auto value = copyValue(element, attribute);
    if (value) {
        if (const auto* text = std::get_if<QString>(&*value)) {
            return *text;
        }
    }
    return std::nullopt;
}

Element element(const Element& element, const QString& attribute)
{
    auto value = copyValue(element, attribute);
    if (value) {
        if (const auto* found = std::get_if<os::ElementRef>(&*value)) {
            return *found;
        }
    }
    return nullptr;
}

Element focusedElement()
{
    return element(systemWide(), AXAttribute::focusedUIElement);
}

bool setValue(const Element& element, const QString& attribute, const os::AXValue& value)
{
    return element && ax().setValue(element, attribute, value);
}

Settability settability(const Element& element, const QString& attribute)
{
    if (!element) {
        return Settability::unknown;
    }
    return ax().settability(element, attribute);
}

bool isSettable(const Element& element, const QString& attribute)
{
    return settability(element, attribute) == Settability::settable;
}

bool focusIsReadOnly()
{
    return focusIsReadOnly(focusedElement());
}

bool focusIsTerminal()
{
    return focusIsTerminal(focusedElement());
}

bool focusIsSecure()
{
    return focusIsSecure(focusedElement());
}

bool focusIsReadOnly(const Element& focused)
{
    if (!focused) {
        return false;
    }
    if (settability(focused, AXAttribute::value) != Settability::readOnly) {
        return false;
    }
    return settability(focused, AXAttribute::selectedText) == Settability::readOnly;
}

bool focusIsTerminal(const Element& focused)
{
    if (role(focused) == AXRole::terminal) {
        return true;
    }
    const auto front = os::current().workspace().frontmostApplication();
    return front && front->isTerminal;
}

bool focusIsSecure(const Element& focused)
{
    return role(focused) == AXRole::secureTextField;
}

std::optional<bool> takesTyping(const Element& element)
{
    switch (settability(element, AXAttribute::selectedText)) {
    case Settability::settable:
    case Settability::editableByKeys:
        return true;
    case Settability::readOnly:
        return false;
    case Settability::unknown:
        break;
    }
    return std::nullopt;
}

Element focusedElementHolding(qint32 pid, const QString& text)
{
    const auto app = ax().applicationElement(pid);
    if (!app) {
        return nullptr;
    }
    auto value
        = ax().copyParameterized(app, AXParameterizedAttribute::focusedElementForSelectedText, os::AXValue(text));
    if (value) {
        if (const auto* found = std::get_if<os::ElementRef>(&*value)) {
            return *found;
        }
    }
    return nullptr;
}

Element focusedTextElement(qint32 pid)
{
    return element(ax().applicationElement(pid), AXAttribute::focusedTextElement);
}

Element selectionHolder(const Element& element)
{
    const Element holder = AX::element(element, AXAttribute::selectionHolder);
    return holder ? holder : element;
}

std::optional<QList<Element>> children(const Element& element)
{
    return elements(element, AXAttribute::children);
}

Element paragraphsAround(const Element& element)
{
    return AX::element(element, AXAttribute::paragraphsAround);
}

std::optional<Range> selectedRange(const Element& element)
{
    auto value = copyValue(element, AXAttribute::selectedTextRange);
    if (value) {
        if (const auto* range = std::get_if<Range>(&*value)) {
            return *range;
        }
    }
    return std::nullopt;
}

std::optional<qint64> numberOfCharacters(const Element& element)
{
    auto value = copyValue(element, AXAttribute::numberOfCharacters);
    if (value) {
        if (const auto* count = std::get_if<qint64>(&*value)) {
            return *count;
        }
    }
    return std::nullopt;
}

std::optional<QString> string(const Element& element, Range range)
{
    if (!element) {
        return std::nullopt;
    }
    auto value = ax().copyParameterized(element, AXParameterizedAttribute::stringForRange, os::AXValue(range));
    if (value) {
        if (const auto* text = std::get_if<QString>(&*value)) {
            return *text;
        }
    }
    return std::nullopt;
}

std::optional<QString> role(const Element& element)
{
    return string(element, AXAttribute::role);
}

bool enableEnhancedAccessibility(qint32 pid)
{
    const auto app = ax().applicationElement(pid);
    // Both switches are always tried: applications honour one or the other.
    const bool enhanced = setValue(app, AXAttribute::enhancedUserInterface, os::AXValue(true));
    const bool manual = setValue(app, AXAttribute::manualAccessibility, os::AXValue(true));
    return enhanced || manual;
}

bool canPaste(qint32 pid)
{
    const auto app = ax().applicationElement(pid);
    const auto menuBar = element(app, AXAttribute::menuBar);
    if (!menuBar) {
        return true;
    }
    const auto barItems = elements(menuBar, AXAttribute::children);
    if (!barItems) {
        return true;
    }
    for (const auto& barItem : *barItems) {
        const auto title = string(barItem, AXAttribute::title);
        if (!title || (*title != QLatin1String("Edit") && *title != QStringLiteral("编辑"))) {
            continue;
        }
        const auto menus = elements(barItem, AXAttribute::children);
        if (!menus || menus->isEmpty()) {
            return true;
        }
        const auto items = elements(menus->first(), AXAttribute::children);
        if (!items) {
            return true;
        }
        for (const auto& item : *items) {
            const auto itemTitle = string(item, AXAttribute::title);
            if (!itemTitle
                || !(*itemTitle == QLatin1String("Paste") || itemTitle->startsWith(QStringLiteral("粘贴")))) {
                continue;
            }
            auto enabled = copyValue(item, AXAttribute::enabled);
            if (enabled) {
                if (const auto* flag = std::get_if<bool>(&*enabled)) {
                    return *flag;
                }
            }
            return true;
        }
    }
    return true;
}

} // namespace AX

namespace AXRole
{

const QSet<QString>& editableRoles()
{
    static const QSet<QString> roles { AXRole::textField, AXRole::textArea, AXRole::comboBox, AXRole::searchField };
    return roles;
}

bool isEditable(const std::optional<QString>& role)
{
    return role && editableRoles().contains(*role);
}

} // namespace AXRole

} // namespace qelt
