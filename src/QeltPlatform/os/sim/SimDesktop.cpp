#include "QeltPlatform/os/sim/SimDesktop.h"

#include <QBuffer>

namespace qelt::os::sim
{

namespace
{

std::shared_ptr<SimElement> mutableElement(const ElementRef& element)
{
    return std::const_pointer_cast<SimElement>(std::dynamic_pointer_cast<const SimElement>(element));
}
} // namespace

// ---- SimElement --------------------------------------------------------------

SimElement::SimElement(qint32 owner)
    : pid(owner)
{
}

std::optional<AXValue> SimElement::value(const QString& attribute) const
{
    auto it = attributes.find(attribute);
    if (it == attributes.end()) {
        return std::nullopt;
    }
    return it->second;
}

Settability SimElement::settabilityOf(const QString& attribute) const
{
    auto it = settable.find(attribute);
    return it == settable.end() ? Settability::unknown : it->second;
}

bool SimElement::set(const QString& attribute, const AXValue& value)
{
    setLog.append(attribute);
    auto accepts = acceptsSet.find(attribute);
    if (accepts != acceptsSet.end() ? !accepts->second : settabilityOf(attribute) != Settability::settable) {
        return false;
    }
    attributes[attribute] = value;
    return true;
}

std::optional<AXValue> SimElement::parameterizedValue(const QString& attribute, const AXValue& parameter) const
{
    if (!parameterized) {
        return std::nullopt;
    }
    return parameterized(attribute, parameter);
}

// ---- SimTextField --------------------------------------------------------------

SimTextField::SimTextField(SimDesktop& desktop, qint32 owner, QString initialText, QString fieldRole)
    : SimElement(owner)
    , text(std::move(initialText))
    , role(std::move(fieldRole))
    , m_desktop(desktop)
{
    selection = { this->text.size(), 0 };
}

QString SimTextField::selectedText() const
{
    return text.mid(selection.location, selection.length);
}

void SimTextField::select(qint64 location, qint64 length)
{
    selection = { location, length };
    m_desktop.simAccessibility().notifySelectionChange(pid);
}

void SimTextField::replaceSelection(const QString& replacement)
{
    text.replace(selection.location, selection.length, replacement);
    select(selection.location + replacement.size(), 0);
}

void SimTextField::handleChord(Chord chord)
{
    if (!reactsToKeys) {
        return;
    }
    std::weak_ptr<SimElement> weak = shared_from_this();
    SimDesktop* desktop = &m_desktop;
    Duration latency = keyLatency;
    if (silentUntil) {
        latency = std::max(latency, *silentUntil - m_desktop.simClock().now());
    }
    const TimePoint typed = m_desktop.simClock().now();
    m_desktop.simClock().after(latency, [weak, desktop, chord, typed] {
        auto self = std::static_pointer_cast<SimTextField>(weak.lock());
        if (!self) {
            return;
        }
        if (chord == Chord::paste && self->editable && self->pasteLandsAfter) {
            if (auto pasted = desktop->pasteboard().externalReadText()) {
                desktop->simClock().after(*self->pasteLandsAfter, [weak, text = *pasted] {
                    if (auto field = std::static_pointer_cast<SimTextField>(weak.lock())) {
                        field->replaceSelection(text);
                    }
                });
            }
            return;
        }
        switch (chord) {
        case Chord::selectAll:
            self->select(0, self->text.size());
            break;
        case Chord::copy:
            // Like most editors, copying with nothing selected leaves the pasteboard alone.
            if (self->selection.length > 0) {
                desktop->pasteboard().externalWrite(
                    { PasteboardItem { { { PasteboardTypes::plainText, self->selectedText().toUtf8() } } } },
                    self->datesCopiesByTheirKey ? std::optional(typed) : std::nullopt, self->pid);
            }
            break;
        case Chord::paste:
            if (self->editable) {
                if (auto pasted = desktop->pasteboard().externalReadText()) {
                    self->replaceSelection(*pasted);
                }
            }
            break;
        case Chord::caretToEnd:
            self->select(self->text.size(), 0);
            break;
        }
    });
}

bool SimTextField::answersNow() const
{
    return !silentUntil || m_desktop.simClock().now() >= *silentUntil;
}

std::optional<AXValue> SimTextField::value(const QString& attribute) const
{
    if (!answersNow()) {
        return std::nullopt;
    }
    if (auto scripted = SimElement::value(attribute)) {
        return scripted;
    }
    if (attribute == AXAttribute::role) {
        return role;
    }
    const bool textFound = !textFoundFrom || m_desktop.simClock().now() >= *textFoundFrom;
    if (!textFound
        && (attribute == AXAttribute::value || attribute == AXAttribute::selectedText
            || attribute == AXAttribute::selectedTextRange || attribute == AXAttribute::numberOfCharacters)) {
        return std::nullopt;
    }
    if (attribute == AXAttribute::value) {
        return accessibleText ? accessibleText(text) : text;
    }
    if (!placesItsSelection
        && (attribute == AXAttribute::selectedText || attribute == AXAttribute::selectedTextRange)) {
        return std::nullopt;
    }
    if (attribute == AXAttribute::selectedText) {
        return selectedText();
    }
    if (attribute == AXAttribute::selectedTextRange) {
        return selection;
    }
    if (attribute == AXAttribute::numberOfCharacters) {
        return qint64(text.size());
    }
    return std::nullopt;
}

Settability SimTextField::settabilityOf(const QString& attribute) const
{
    if (!answersNow()) {
        return Settability::unknown;
    }
    if (settable.contains(attribute)) {
        return SimElement::settabilityOf(attribute);
    }
    if (attribute == AXAttribute::value || attribute == AXAttribute::selectedText) {
        return editable ? Settability::settable : Settability::readOnly;
    }
    // Any text field lets its selection be set, read-only or not.
    if (attribute == AXAttribute::selectedTextRange) {
        return Settability::settable;
    }
    return Settability::unknown;
}

bool SimTextField::set(const QString& attribute, const AXValue& value)
{
    if (attribute == AXAttribute::selectedText && silentAtTheWriteFor && !silentUntil) {
        silentUntil = m_desktop.simClock().now() + *silentAtTheWriteFor;
    }
    if (answersNow()) {
        return setNow(attribute, value);
    }
    // Taken when the application answers again, unanswered meanwhile.
    std::weak_ptr<SimElement> weak = shared_from_this();
    m_desktop.simClock().after(*silentUntil - m_desktop.simClock().now(), [weak, attribute, value] {
        if (auto self = std::static_pointer_cast<SimTextField>(weak.lock())) {
            self->setNow(attribute, value);
        }
    });
    return false;
}

bool SimTextField::setNow(const QString& attribute, const AXValue& value)
{
    if (attribute == AXAttribute::selectedTextRange) {
        setLog.append(attribute);
        const auto* range = std::get_if<TextRange>(&value);
        auto accepts = acceptsSet.find(attribute);
        if (!range
            || (accepts != acceptsSet.end() ? !accepts->second : settabilityOf(attribute) != Settability::settable)
            || range->location < 0 || range->length < 0 || range->location + range->length > text.size()) {
            return false;
        }
        select(range->location, range->length);
        return true;
    }
    if (attribute != AXAttribute::selectedText) {
        return SimElement::set(attribute, value);
    }
    setLog.append(attribute);
    auto accepts = acceptsSet.find(attribute);
    if (accepts != acceptsSet.end() ? !accepts->second : settabilityOf(attribute) != Settability::settable) {
        return false;
    }
    const auto* replacement = std::get_if<QString>(&value);
    if (!replacement) {
        return false;
    }
    if (showsSetText) {
        replaceSelection(*replacement);
    }
    return true;
}

std::optional<AXValue> SimTextField::parameterizedValue(const QString& attribute, const AXValue& parameter) const
{
    if (!answersNow()) {
        return std::nullopt;
    }
    if (parameterized) {
        return parameterized(attribute, parameter);
    }
    if (attribute == AXParameterizedAttribute::stringForRange) {
        if (const auto* range = std::get_if<TextRange>(&parameter)) {
            return text.mid(range->location, range->length);
        }
    }
    if (attribute == AXParameterizedAttribute::boundsForRange && rangeBounds
        && std::holds_alternative<TextRange>(parameter)) {
        return *rangeBounds;
    }
    return std::nullopt;
}

// ---- SimPasteboard -------------------------------------------------------------

void SimPasteboard::changed()
{
    ++m_changeCount;
    m_lastChange = m_clock.now();
    if (!m_changeObservers.empty()) {
        m_clock.after(Duration::zero(), [this] { m_changeObservers.notify(); });
    }
}

quint64 SimPasteboard::addChangeObserver(std::function<void()> handler)
{
    return m_changeObservers.add(std::move(handler));
}

void SimPasteboard::removeChangeObserver(quint64 key)
{
    m_changeObservers.remove(key);
}

void SimPasteboard::clearContents()
{
    m_items.clear();
    m_ours = true;
    changed();
}

void SimPasteboard::writeItems(const QList<PasteboardItem>& items)
{
    m_items = items;
    m_ours = true;
    changed();
    m_fetchCount = 0;
    ++writeCount;
}

std::optional<QString> SimPasteboard::plainText() const
{
    if (auto data = dataForType(PasteboardTypes::plainText)) {
        return QString::fromUtf8(*data);
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> SimPasteboard::readPlainText(Duration timeout, CancelToken token)
{
    if (token.isCancelled()) {
        co_return std::nullopt;
    }
    const auto text = plainText();
    if (text && !m_ours && handOverTime) {
        const Duration takes = handOverTime(*text);
        co_await m_clock.sleep(std::min(takes, timeout), token);
        if (takes > timeout || token.isCancelled()) {
            co_return std::nullopt;
        }
    }
    co_return text;
}

QCoro::Task<std::optional<QList<PasteboardItem>>> SimPasteboard::readItems(
    Duration timeout, CancelToken token, FormatFilter wanted)
{
    if (token.isCancelled()) {
        co_return std::nullopt;
    }
    if (!m_ours && !m_items.isEmpty() && itemsHandOverTime) {
        const Duration takes = *itemsHandOverTime;
        co_await m_clock.sleep(std::min(takes, timeout), token);
        if (takes > timeout || token.isCancelled()) {
            co_return std::nullopt;
        }
    }
    co_return withFormats(m_items, wanted);
}

std::optional<QByteArray> SimPasteboard::dataForType(const QString& type) const
{
    for (const auto& item : m_items) {
        for (const auto& [itemType, bytes] : item.data) {
            if (itemType == type) {
                return bytes;
            }
        }
    }
    return std::nullopt;
}

std::optional<QImage> SimPasteboard::anyImage() const
{
    for (const auto& item : m_items) {
        for (const auto& [type, bytes] : item.data) {
            if (type.startsWith(QLatin1String("image/"))) {
                QImage image;
                if (image.loadFromData(bytes)) {
                    return image;
                }
            }
        }
    }
    return std::nullopt;
}

bool SimPasteboard::externalWrite(const QList<PasteboardItem>& items, std::optional<TimePoint> dated, qint32 by)
{
    if (dated && m_lastChange && *dated < *m_lastChange) {
        return false;
    }
    m_items = items;
    m_ours = false;
    m_owner = by;
    m_claimDate = SimClock::serverTime(dated.value_or(m_clock.now()));
    changed();
    // The server keeps the claim's own date as the time of the change.
    m_lastChange = dated.value_or(m_clock.now());
    return true;
}

std::optional<QString> SimPasteboard::externalReadText()
{
    if (m_ours) {
        ++m_fetchCount;
    }
    return plainText();
}

// ---- SimKeys -------------------------------------------------------------------

void SimKeys::post(Chord chord)
{
    auto front = m_desktop.frontmost();
    posted.append(PostedChord { chord, front ? front->info.pid : 0, userHeldModifiers });
    userHeldModifiers = 0;
    m_desktop.simInput().postMarkedChord(chord == Chord::selectAll ? KeyCodes::a
            : chord == Chord::copy                                 ? KeyCodes::c
            : chord == Chord::paste                                ? KeyCodes::v
                                                                   : KeyCodes::end);
    if (!front) {
        return;
    }
    if (front->onChord) {
        front->onChord(chord);
    } else if (auto field = std::dynamic_pointer_cast<SimTextField>(front->focused)) {
        field->handleChord(chord);
    }
}

void SimKeys::catchUp()
{
    m_desktop.simInput().catchUp();
}

// ---- SimTranslator --------------------------------------------------------------

QString SimTranslator::minimalIdentifier(const QString& languageId) const
{
    // The platform's shortest form drops a default region.
    if (languageId == QLatin1String("en-US")) {
        return QStringLiteral("en");
    }
    return languageId;
}

std::optional<QString> SimTranslator::dominantLanguage(const QString& text, const QStringList& candidates) const
{
    if (recogniser) {
        return recogniser(text, candidates);
    }
    return std::nullopt;
}

QCoro::Task<LanguageAvailabilityStatus> SimTranslator::status(QString source, QString target)
{
    ++statusQuestions;
    auto it = statuses.find(source + QLatin1Char('>') + target);
    if (it == statuses.end() || it->empty()) {
        co_return LanguageAvailabilityStatus::unsupported;
    }
    const auto status = it->front();
    if (it->size() > 1) {
        it->pop_front();
    }
    co_return status;
}

QCoro::Task<std::expected<QString, QString>> SimTranslator::translate(
    QString text, std::optional<QString> source, QString target, CancelToken token)
{
    Job job { text, source, target, false };
    jobs.append(job);
    if (!answerDelay) {
        // Never answers: only the caller's own time-out or token ends the wait.
        co_await m_clock.sleep(std::chrono::hours(24 * 365), token);
        co_return std::unexpected(QStringLiteral("cancelled"));
    }
    co_await m_clock.sleep(*answerDelay, token);
    if (token.isCancelled()) {
        co_return std::unexpected(QStringLiteral("cancelled"));
    }
    if (answer) {
        co_return answer(job);
    }
    co_return QStringLiteral("[%1] %2").arg(target, text);
}

QCoro::Task<std::expected<void, QString>> SimTranslator::prepare(QString source, QString target, CancelToken token)
{
    jobs.append(Job { QString(), source, target, true });
    if (answerDelay) {
        co_await m_clock.sleep(*answerDelay, token);
    }
    co_return prepareResult;
}

// ---- SimWorkspace ---------------------------------------------------------------

std::optional<RunningApp> SimWorkspace::frontmostApplication()
{
    if (auto front = m_desktop.frontmost()) {
        return front->info;
    }
    return std::nullopt;
}

std::optional<QString> SimWorkspace::focusedWindowTitle(qint32 pid)
{
    const auto front = m_desktop.frontmost();
    if (!front || front->info.pid != pid) {
        return std::nullopt;
    }
    return front->windowTitle;
}

quint64 SimWorkspace::addActivationObserver(std::function<void(const RunningApp&)> handler)
{
    const quint64 key = m_nextKey++;
    m_observers.emplace(key, std::move(handler));
    return key;
}

void SimWorkspace::removeActivationObserver(quint64 key)
{
    m_observers.erase(key);
}

quint64 SimWorkspace::addScreenLockObserver(std::function<void(bool)> handler)
{
    return m_lockObservers.add(std::move(handler));
}

void SimWorkspace::removeScreenLockObserver(quint64 key)
{
    m_lockObservers.remove(key);
}

void SimWorkspace::setScreenLocked(bool locked)
{
    if (locked == m_screenLocked) {
        return;
    }
    m_screenLocked = locked;
    m_lockObservers.notify(locked);
}

quint64 SimWorkspace::addProcessEndObserver(qint32 pid, std::function<void()> handler)
{
    const quint64 key = m_processEnds.add(pid, std::move(handler));
    if (!m_desktop.appWithPid(pid)) {
        notifyProcessEnd(pid);
    }
    return key;
}

void SimWorkspace::removeProcessEndObserver(quint64 key)
{
    m_processEnds.remove(key);
}

void SimWorkspace::notifyProcessEnd(qint32 pid)
{
    m_desktop.simClock().after(Duration::zero(), [this, pid] { m_processEnds.notifyOnce(pid); });
}

quint64 SimWorkspace::addInputHandledObserver(qint32 pid, std::function<void()> handler)
{
    const quint64 key = m_inputHandled.add(pid, std::move(handler));
    if (!silent.contains(pid)) {
        letGo(pid);
    }
    return key;
}

void SimWorkspace::removeInputHandledObserver(quint64 key)
{
    m_inputHandled.remove(key);
}

void SimWorkspace::letGo(qint32 pid)
{
    silent.remove(pid);
    m_desktop.simClock().after(Duration::zero(), [this, pid] { m_inputHandled.notifyOnce(pid); });
}

void SimWorkspace::notifyActivation(const RunningApp& app)
{
    // A handler may remove observers: walk a copy.
    const auto observers = m_observers;
    for (const auto& [key, handler] : observers) {
        if (m_observers.contains(key)) {
            handler(app);
        }
    }
}

// ---- SimAccessibility -----------------------------------------------------------

SimAccessibility::SimAccessibility(SimDesktop& desktop)
    : m_desktop(desktop)
    , m_systemWide(std::make_shared<SimElement>())
{
}

ElementRef SimAccessibility::systemWide()
{
    return m_systemWide;
}

ElementRef SimAccessibility::applicationElement(qint32 pid)
{
    ++queries;
    if (auto app = m_desktop.appWithPid(pid)) {
        return app->element;
    }
    return nullptr;
}

std::optional<AXValue> SimAccessibility::copyValue(const ElementRef& element, const QString& attribute)
{
    ++queries;
    auto sim = mutableElement(element);
    if (!sim) {
        return std::nullopt;
    }
    if (sim == m_systemWide && attribute == AXAttribute::focusedUIElement) {
        ++focusLookups;
        auto front = m_desktop.frontmost();
        if (!front || !front->focused) {
            return std::nullopt;
        }
        return AXValue(ElementRef(front->focused));
    }
    return sim->value(attribute);
}

std::optional<AXValue> SimAccessibility::copyParameterized(
    const ElementRef& element, const QString& attribute, const AXValue& parameter)
{
    ++queries;
    auto sim = mutableElement(element);
    return sim ? sim->parameterizedValue(attribute, parameter) : std::nullopt;
}

bool SimAccessibility::setValue(const ElementRef& element, const QString& attribute, const AXValue& value)
{
    ++queries;
    auto sim = mutableElement(element);
    const bool done = sim && sim->set(attribute, value);
    m_lastWriteUnanswered = sim && !done && attribute == AXAttribute::selectedText && !sim->answersNow();
    return done;
}

bool SimAccessibility::answers(const ElementRef& element)
{
    ++queries;
    auto sim = mutableElement(element);
    return !sim || sim->answersNow();
}

Settability SimAccessibility::settability(const ElementRef& element, const QString& attribute)
{
    ++queries;
    auto sim = mutableElement(element);
    return sim ? sim->settabilityOf(attribute) : Settability::unknown;
}

std::optional<qint32> SimAccessibility::processId(const ElementRef& element)
{
    auto sim = mutableElement(element);
    if (!sim || sim->pid == 0) {
        return std::nullopt;
    }
    return sim->pid;
}

quint64 SimAccessibility::addFocusObserver(std::function<void()> handler)
{
    const quint64 key = m_nextKey++;
    m_focusObservers.emplace(key, std::move(handler));
    return key;
}

void SimAccessibility::removeFocusObserver(quint64 key)
{
    m_focusObservers.erase(key);
}

quint64 SimAccessibility::addSelectionObserver(qint32 pid, std::function<void()> handler)
{
    return m_selectionObservers.add(pid, std::move(handler));
}

void SimAccessibility::removeSelectionObserver(quint64 key)
{
    m_selectionObservers.remove(key);
}

void SimAccessibility::notifySelectionChange(qint32 pid)
{
    if (!m_selectionObservers.observes(pid)) {
        return;
    }
    m_desktop.simClock().after(Duration::zero(), [this, pid] { m_selectionObservers.notify(pid); });
}

void SimAccessibility::notifyFocusChange()
{
    QList<quint64> keys;
    for (const auto& [key, handler] : m_focusObservers) {
        keys.append(key);
    }
    for (const quint64 key : keys) {
        if (const auto found = m_focusObservers.find(key); found != m_focusObservers.end()) {
            const auto handler = found->second;
            handler();
        }
    }
}

// ---- SimDesktop -----------------------------------------------------------------

SimDesktop::SimDesktop()
    : m_pasteboard(m_clock)
    , m_keys(*this)
    , m_input(m_clock)
    , m_translator(m_clock)
    , m_workspace(*this)
    , m_accessibility(*this)
    , m_primary(*this)
{
}

SimAppPtr SimDesktop::addApp(const QString& bundleId, const QString& name, qint32 pid, bool isTerminal)
{
    auto app = std::make_shared<SimApp>();
    app->info = RunningApp { bundleId, name, pid, isTerminal };
    app->element = std::make_shared<SimElement>(pid);
    m_apps.append(app);
    return app;
}

void SimDesktop::activate(const SimAppPtr& app)
{
    m_front = app;
    if (app) {
        m_workspace.notifyActivation(app->info);
    }
}

void SimDesktop::quit(const SimAppPtr& app)
{
    m_apps.removeAll(app);
    if (m_front == app) {
        m_front = nullptr;
    }
    m_workspace.notifyProcessEnd(app->info.pid);
}

SimAppPtr SimDesktop::appWithPid(qint32 pid) const
{
    for (const auto& app : m_apps) {
        if (app->info.pid == pid) {
            return app;
        }
    }
    return nullptr;
}

std::shared_ptr<SimTextField> SimDesktop::focusTextField(const SimAppPtr& app, const QString& text, const QString& role)
{
    auto field = std::make_shared<SimTextField>(*this, app->info.pid, text, role);
    app->focused = field;
    m_accessibility.notifyFocusChange();
    return field;
}

SimElementPtr SimDesktop::focusElement(const SimAppPtr& app)
{
    auto element = std::make_shared<SimElement>(app->info.pid);
    app->focused = element;
    m_accessibility.notifyFocusChange();
    return element;
}

void SimDesktop::setMenuBar(const SimAppPtr& app, const QList<Menu>& menus)
{
    auto bar = std::make_shared<SimElement>(app->info.pid);
    QList<ElementRef> barItems;
    for (const auto& menu : menus) {
        auto barItem = std::make_shared<SimElement>(app->info.pid);
        barItem->attributes[AXAttribute::title] = menu.title;
        auto menuElement = std::make_shared<SimElement>(app->info.pid);
        QList<ElementRef> items;
        for (const auto& item : menu.items) {
            auto itemElement = std::make_shared<SimElement>(app->info.pid);
            itemElement->attributes[AXAttribute::title] = item.title;
            if (item.enabled) {
                itemElement->attributes[AXAttribute::enabled] = *item.enabled;
            }
            items.append(itemElement);
        }
        menuElement->attributes[AXAttribute::children] = items;
        barItem->attributes[AXAttribute::children] = QList<ElementRef> { menuElement };
        barItems.append(barItem);
    }
    bar->attributes[AXAttribute::children] = barItems;
    app->element->attributes[AXAttribute::menuBar] = ElementRef(bar);
}

// ---- SimAccessibilityTrust ------------------------------------------------------------

std::unique_ptr<QObject> SimAccessibilityTrust::observe(std::function<void()> onChange)
{
    m_onChange = std::move(onChange);
    auto observer = std::make_unique<QObject>();
    QObject::connect(observer.get(), &QObject::destroyed, [this] { m_onChange = {}; });
    return observer;
}

void SimAccessibilityTrust::notifyChange()
{
    if (m_onChange) {
        m_onChange();
    }
}

} // namespace qelt::os::sim
