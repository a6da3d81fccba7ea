#pragma once

// An in-memory desktop that tests script: applications with focused elements
// and their attributes, Edit menus, a pasteboard, the key chords posted into
// it, a virtual clock and a scripted on-device translator. Nothing in the
// product uses it.

#include "QeltPlatform/os/ObserverList.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/sim/SimBrowserAddress.h"
#include "QeltPlatform/os/sim/SimClock.h"
#include "QeltPlatform/os/sim/SimHotkeys.h"
#include "QeltPlatform/os/sim/SimInput.h"
#include "QeltPlatform/os/sim/SimScreenCapture.h"
#include "QeltPlatform/os/sim/SimPrimarySelection.h"
#include "QeltPlatform/os/sim/SimScreens.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace qelt::os::sim
{

class SimDesktop;

// An element whose attributes the test sets. A missing attribute fails its read.
class SimElement : public AXElement, public std::enable_shared_from_this<SimElement>
{
public:
    explicit SimElement(qint32 pid = 0);

    qint32 pid = 0;
    std::map<QString, AXValue> attributes;
    std::map<QString, Settability> settable; // missing: the query fails (unknown)
    std::map<QString, bool> acceptsSet; // missing: a set succeeds when settable
    std::function<std::optional<AXValue>(const QString&, const AXValue&)> parameterized;
    QStringList setLog; // attributes that were set, in order

    virtual std::optional<AXValue> value(const QString& attribute) const;
    virtual Settability settabilityOf(const QString& attribute) const;
    virtual bool set(const QString& attribute, const AXValue& value);
    virtual std::optional<AXValue> parameterizedValue(const QString& attribute, const AXValue& parameter) const;
    // Whether its application answers now.
    virtual bool answersNow() const
    {
        return true;
    }
};
using SimElementPtr = std::shared_ptr<SimElement>;

// An editable text field: value, selection and the usual reactions to
// select-all, copy and paste.
class SimTextField : public SimElement
{
public:
    SimTextField(SimDesktop& desktop, qint32 pid, QString text, QString role = AXRole::textArea);

    QString text;
    TextRange selection;
    QString role;
    bool editable = true;
    bool reactsToKeys = true; // false: ignores synthetic keys
    // A copy is dated by the key that asked for it, as GTK dates it: one
    // taken after the pasteboard changed again is refused. False: dated when
    // it is made, as Qt dates it (by the latest event it took).
    bool datesCopiesByTheirKey = true;
    bool showsSetText = true; // false: accepts a set but its value never changes
    // False: accessibility cannot place its selection (Chromium's, in a text
    // holding an emoji), and tells neither its range nor its text.
    bool placesItsSelection = true;
    // What "AXBoundsForRange" answers for any range (accessibility space);
    // absent: the read fails.
    std::optional<QRectF> rangeBounds;
    Duration keyLatency = std::chrono::milliseconds(2);
    // A paste takes the pasteboard's text at once and shows it this much
    // later, in place of what is selected then (keys taken meanwhile as
    // usual); absent: at once.
    std::optional<Duration> pasteLandsAfter;
    // Until then its application answers nothing (busy, stopped): reads give
    // nothing, what is set is carried out at that moment, in the order sent,
    // and keys wait until then as well.
    std::optional<TimePoint> silentUntil;
    // Its application stops answering the moment a write into its selection
    // through accessibility reaches it, for this long, and takes the write
    // then (silentUntil from that moment); absent: it does not.
    std::optional<Duration> silentAtTheWriteFor;
    // How accessibility gives its text (Firefox adds U+FEFF after an emoji,
    // GTK leaves out a widget anchored in it); absent: as it is. Its offsets
    // and its number of characters stay those of the text.
    std::function<QString(const QString&)> accessibleText;
    // Until then its text is not found (KDE's editor on a busy desktop,
    // whose text a lookup finds only late): reads of its value and selection
    // give nothing, while keys are taken as usual.
    std::optional<TimePoint> textFoundFrom;

    // Selects as the application does, telling whoever listens.
    void select(qint64 location, qint64 length);
    QString selectedText() const;
    void replaceSelection(const QString& replacement);
    void handleChord(Chord chord);

    std::optional<AXValue> value(const QString& attribute) const override;
    Settability settabilityOf(const QString& attribute) const override;
    bool set(const QString& attribute, const AXValue& value) override;
    std::optional<AXValue> parameterizedValue(const QString& attribute, const AXValue& parameter) const override;
    bool answersNow() const override;

private:
    bool setNow(const QString& attribute, const AXValue& value);
    SimDesktop& m_desktop;
};

struct SimApp {
    RunningApp info;
    SimElementPtr element; // the application element
    SimElementPtr focused; // its focused element, if any
    std::function<void(Chord)> onChord; // default: the focused text field reacts
    std::optional<QString> windowTitle; // of its focused window, as the window manager shows it
};
using SimAppPtr = std::shared_ptr<SimApp>;

class SimPasteboard final : public Pasteboard
{
public:
    explicit SimPasteboard(SimClock& clock)
        : m_clock(clock)
    {
    }
    qint64 changeCount() const override
    {
        return m_changeCount;
    }
    QList<PasteboardItem> items() const override
    {
        return m_items;
    }
    // Answers at once, unless another application wrote the items and takes
    // its time to hand them over (itemsHandOverTime).
    QCoro::Task<std::optional<QList<PasteboardItem>>> readItems(
        Duration timeout, CancelToken token = {}, FormatFilter wanted = {}) override;
    void clearContents() override;
    void writeItems(const QList<PasteboardItem>& items) override;
    std::optional<QString> plainText() const override;
    // Answers at once, unless another application wrote the text and takes
    // its time to hand it over (handOverTime).
    QCoro::Task<std::optional<QString>> readPlainText(Duration timeout, CancelToken token = {}) override;
    std::optional<QByteArray> dataForType(const QString& type) const override;
    std::optional<QImage> anyImage() const override;
    int fetchCount() const override
    {
        return m_fetchCount;
    }
    // The process of the last external write that said who made it.
    bool isOwnedBy(qint32 pid) const override
    {
        return !m_ours && pid != 0 && m_owner == pid;
    }
    // As the last external write dated it, or when it was made.
    std::optional<ServerTime> claimDate() const override
    {
        return m_ours ? std::nullopt : m_claimDate;
    }
    quint64 addChangeObserver(std::function<void()> handler) override;
    void removeChangeObserver(quint64 key) override;
    int changeObserverCount() const
    {
        return m_changeObservers.size();
    }

    // Another application writes, or reads (a fetch of our data, when the
    // content is ours: counted until we write again). A write dated (as an
    // X11 application dates a copy by the key that asked for it) before the
    // pasteboard's last change is refused, as the X server refuses it.
    // `by` is the writing application's process (0: not told).
    bool externalWrite(
        const QList<PasteboardItem>& items, std::optional<TimePoint> dated = std::nullopt, qint32 by = 0);
    std::optional<QString> externalReadText();

    int writeCount = 0; // writes made through this interface
    // How long the application that wrote the text takes to hand it over
    // when it is read (a large text on a busy machine); absent: at once.
    std::function<Duration(const QString& text)> handOverTime;
    // How long the application that wrote the items takes to hand all of
    // them over when they are saved (one stopped or hung); absent: at once.
    std::optional<Duration> itemsHandOverTime;

private:
    void changed();

    SimClock& m_clock;
    // Whether the content is what we wrote (at hand without asking anyone).
    bool m_ours = false;
    QList<PasteboardItem> m_items;
    qint32 m_owner = 0;
    qint64 m_changeCount = 0;
    int m_fetchCount = 0;
    std::optional<TimePoint> m_lastChange;
    std::optional<ServerTime> m_claimDate;
    ObserverList<> m_changeObservers;
};

struct PostedChord {
    Chord chord;
    qint32 targetPid = 0; // front application at the time, 0 when none
    quint64 releasedModifiers = 0; // modifiers the user held, released before the chord
    bool operator==(const PostedChord&) const = default;
};

class SimKeys final : public KeySynth
{
public:
    explicit SimKeys(SimDesktop& desktop)
        : m_desktop(desktop)
    {
    }
    void post(Chord chord) override;
    void catchUp() override;

    QList<PostedChord> posted;
    quint64 userHeldModifiers = 0; // modifiers the test pretends the user holds

private:
    SimDesktop& m_desktop;
};

class SimTranslator final : public TranslationBackend
{
public:
    explicit SimTranslator(SimClock& clock)
        : m_clock(clock)
    {
    }
    struct Job {
        QString text;
        std::optional<QString> source;
        QString target;
        bool prepare = false;
    };

    bool available = true;
    // Status answers by "source>target"; a queue per pair is consumed one per
    // question, the last answer repeating. Missing pair: unsupported.
    QHash<QString, std::deque<LanguageAvailabilityStatus>> statuses;
    // Answer for a translation: given the job, a text or a failure description.
    std::function<std::expected<QString, QString>(const Job&)> answer;
    std::optional<Duration> answerDelay = std::chrono::milliseconds(5); // absent: never answers
    std::function<std::optional<QString>(const QString&, const QStringList&)> recogniser;
    std::expected<void, QString> prepareResult;
    QList<Job> jobs;
    int statusQuestions = 0;

    bool isAvailable() const override
    {
        return available;
    }
    QString minimalIdentifier(const QString& languageId) const override;
    std::optional<QString> dominantLanguage(const QString& text, const QStringList& candidates) const override;
    QCoro::Task<LanguageAvailabilityStatus> status(QString source, QString target) override;
    QCoro::Task<std::expected<QString, QString>> translate(
        QString text, std::optional<QString> source, QString target, CancelToken token = {}) override;
    QCoro::Task<std::expected<void, QString>> prepare(QString source, QString target, CancelToken token = {}) override;

private:
    SimClock& m_clock;
};

class SimWorkspace final : public Workspace
{
public:
    explicit SimWorkspace(SimDesktop& desktop)
        : m_desktop(desktop)
    {
    }
    std::optional<RunningApp> frontmostApplication() override;
    // The keyboard's holder where the test names one, else the front
    // application.
    std::optional<RunningApp> keyboardFocusApplication() override
    {
        return keyboardHolder ? keyboardHolder : frontmostApplication();
    }
    std::optional<RunningApp> keyboardHolder;
    std::optional<QString> focusedWindowTitle(qint32 pid) override;
    quint64 addActivationObserver(std::function<void(const RunningApp&)> handler) override;
    void removeActivationObserver(quint64 key) override;
    bool isScreenLocked() override
    {
        return m_screenLocked;
    }
    quint64 addScreenLockObserver(std::function<void(bool)> handler) override;
    void removeScreenLockObserver(quint64 key) override;
    // The locker comes up or goes; the observers hear of a change.
    void setScreenLocked(bool locked);
    // Told on the clock's next run; a process that no application of the
    // desktop runs has ended already.
    quint64 addProcessEndObserver(qint32 pid, std::function<void()> handler) override;
    void removeProcessEndObserver(quint64 key) override;
    // The process has ended: its observers hear of it on the clock's next run.
    void notifyProcessEnd(qint32 pid);
    int processEndObserverCount() const
    {
        return m_processEnds.size();
    }
    // Told on the clock's next run, unless the process is among `silent`:
    // then once it is let go.
    quint64 addInputHandledObserver(qint32 pid, std::function<void()> handler) override;
    void removeInputHandledObserver(quint64 key) override;
    // The process answers again, having handled what it was sent: its
    // observers hear of it on the clock's next run.
    void letGo(qint32 pid);
    int inputHandledObserverCount() const
    {
        return m_inputHandled.size();
    }
    // Processes that handle no input for now (stopped, hung).
    QSet<qint32> silent;

    // Tells every observer that the application came to the front.
    void notifyActivation(const RunningApp& app);
    int observerCount() const
    {
        return int(m_observers.size());
    }

private:
    SimDesktop& m_desktop;
    std::map<quint64, std::function<void(const RunningApp&)>> m_observers;
    ObserverList<bool> m_lockObservers;
    quint64 m_nextKey = 1;
    bool m_screenLocked = false;
    ProcessObserverList m_processEnds;
    ProcessObserverList m_inputHandled;
};

class SimAccessibility final : public Accessibility
{
public:
    explicit SimAccessibility(SimDesktop& desktop);
    ElementRef systemWide() override;
    ElementRef applicationElement(qint32 pid) override;
    std::optional<AXValue> copyValue(const ElementRef& element, const QString& attribute) override;
    std::optional<AXValue> copyParameterized(
        const ElementRef& element, const QString& attribute, const AXValue& parameter) override;
    bool setValue(const ElementRef& element, const QString& attribute, const AXValue& value) override;
    Settability settability(const ElementRef& element, const QString& attribute) override;
    // A text set while the element's application did not answer.
    bool lastWriteUnanswered() override
    {
        return m_lastWriteUnanswered;
    }
    bool answers(const ElementRef& element) override;
    bool lookupsCutShort() override
    {
        return cutsLookupsShort;
    }
    std::optional<qint32> processId(const ElementRef& element) override;
    quint64 addFocusObserver(std::function<void()> handler) override;
    void removeFocusObserver(quint64 key) override;
    // Tells the focus observers that the focus moved (focusTextField and
    // focusElement do).
    void notifyFocusChange();
    quint64 addSelectionObserver(qint32 pid, std::function<void()> handler) override;
    void removeSelectionObserver(quint64 key) override;
    // A text of the process changed its selection (a text field does when
    // keys or accessibility change it): the observers of that process hear
    // of it on the clock's next run, as applications announce it only while
    // someone listens.
    void notifySelectionChange(qint32 pid);
    int selectionObserverCount() const
    {
        return m_selectionObservers.size();
    }

    int queries = 0; // every call made through this interface
    int focusLookups = 0; // reads of the focused element from the system-wide element
    // Whether lookups say they ended for lack of time (an application slow to
    // answer), whatever they found.
    bool cutsLookupsShort = false;

private:
    SimDesktop& m_desktop;
    SimElementPtr m_systemWide;
    bool m_lastWriteUnanswered = false;
    std::map<quint64, std::function<void()>> m_focusObservers;
    ProcessObserverList m_selectionObservers;
    quint64 m_nextKey = 1;
};

// The permission as a test sets it: answered at once, requests and openings
// of the settings counted, and a change told to the one observer.
class SimAccessibilityTrust final : public AccessibilityTrust
{
public:
    QCoro::Task<bool> isTrusted() override
    {
        ++questions;
        co_return trusted;
    }
    void request() override
    {
        ++requests;
    }
    void openSettings() override
    {
        ++settingsOpenings;
    }
    std::unique_ptr<QObject> observe(std::function<void()> onChange) override;

    // Tells the observer, if one watches, that the permission may have changed.
    void notifyChange();
    bool isObserved() const
    {
        return static_cast<bool>(m_onChange);
    }

    bool trusted = true;
    int questions = 0;
    int requests = 0;
    int settingsOpenings = 0;

private:
    std::function<void()> m_onChange;
};

class SimDesktop final : public Platform
{
public:
    SimDesktop();

    Clock& clock() override
    {
        return m_clock;
    }
    Scheduler& scheduler() override
    {
        return m_clock;
    }
    Accessibility& accessibility() override
    {
        return m_accessibility;
    }
    AccessibilityTrust& accessibilityTrust() override
    {
        return m_trust;
    }
    SimAccessibilityTrust& simTrust()
    {
        return m_trust;
    }
    Pasteboard& generalPasteboard() override
    {
        return m_pasteboard;
    }
    KeySynth& keys() override
    {
        return m_keys;
    }
    InputMonitor& input() override
    {
        return m_input;
    }
    HotkeyService& hotkeys() override
    {
        return m_hotkeys;
    }
    Workspace& workspace() override
    {
        return m_workspace;
    }
    TranslationBackend& translation() override
    {
        return m_translator;
    }
    ScreenCapture& screenCapture() override
    {
        return m_capture;
    }
    SimScreenCapture& simCapture()
    {
        return m_capture;
    }
    Screens& screens() override
    {
        return m_screens;
    }
    PrimarySelection& primarySelection() override
    {
        return m_primary;
    }
    BrowserAddressSource& browserAddress() override
    {
        return m_browser;
    }

    SimClock& simClock()
    {
        return m_clock;
    }
    SimPasteboard& pasteboard()
    {
        return m_pasteboard;
    }
    SimKeys& simKeys()
    {
        return m_keys;
    }
    SimInput& simInput()
    {
        return m_input;
    }
    SimHotkeys& simHotkeys()
    {
        return m_hotkeys;
    }
    SimTranslator& translator()
    {
        return m_translator;
    }
    SimAccessibility& simAccessibility()
    {
        return m_accessibility;
    }
    SimScreens& simScreens()
    {
        return m_screens;
    }
    SimPrimarySelection& primary()
    {
        return m_primary;
    }
    SimBrowserAddress& browser()
    {
        return m_browser;
    }
    SimWorkspace& simWorkspace()
    {
        return m_workspace;
    }

    SimAppPtr addApp(const QString& bundleId, const QString& name, qint32 pid, bool isTerminal = false);
    void setFrontmost(const SimAppPtr& app)
    {
        m_front = app;
    }
    SimAppPtr frontmost() const
    {
        return m_front;
    }
    // Brings the application to the front and tells the activation observers.
    void activate(const SimAppPtr& app);
    // The application's process ends: it leaves the desktop (and the front),
    // and the observers of its end hear of it.
    void quit(const SimAppPtr& app);
    SimAppPtr appWithPid(qint32 pid) const;

    // A text field focused in the app.
    std::shared_ptr<SimTextField> focusTextField(
        const SimAppPtr& app, const QString& text, const QString& role = AXRole::textArea);
    // An element with only the given attributes, focused in the app.
    SimElementPtr focusElement(const SimAppPtr& app);

    // A menu bar: each menu a title and its items (title, enabled; an absent
    // enabled value makes "AXEnabled" unreadable).
    struct MenuItem {
        QString title;
        std::optional<bool> enabled = true;
    };
    struct Menu {
        QString title;
        QList<MenuItem> items;
    };
    void setMenuBar(const SimAppPtr& app, const QList<Menu>& menus);

    template <typename T> bool runUntilReady(const QCoro::Task<T>& task)
    {
        return m_clock.runUntilReady(task);
    }

private:
    SimClock m_clock;
    SimPasteboard m_pasteboard;
    SimKeys m_keys;
    SimInput m_input;
    SimHotkeys m_hotkeys;
    SimTranslator m_translator;
    SimScreenCapture m_capture;
    SimWorkspace m_workspace;
    SimAccessibility m_accessibility;
    SimAccessibilityTrust m_trust;
    SimScreens m_screens;
    SimPrimarySelection m_primary;
    SimBrowserAddress m_browser;
    QList<SimAppPtr> m_apps;
    SimAppPtr m_front;
};

} // namespace qelt::os::sim
