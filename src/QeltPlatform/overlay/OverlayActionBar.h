#pragma once

// The single content view of an overlay surface: everything the user sees in
// the floating overlay is a child of it. It has three modes, tested in this
// order: the grid of a submenu (while grid actions are set), the message panel
// (while a message is shown: a working note, an answer, a failure, a comparison
// of services, a bilingual view or a dictionary card), and the capsule row of
// action buttons next to a selection.
//
// Every size comes from the live style at the moment of building, sizing or
// laying out (OverlayGeometry); text is measured through the overlay's text
// measurer. Sizes are in points (device-independent pixels). Main thread only.

#include "QeltPlatform/overlay/OverlayActionButton.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltPlatform/overlay/OverlayTextViews.h"
#include "QeltPlatform/overlay/OverlayToolAction.h"

#include "QeltCore/overlay/OverlayMessage.h"
#include "QeltCore/overlay/OverlayStateMachine.h"

#include <QImage>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QTimer;

namespace qelt
{

class DictRegionBadge;

// A thin filled line (dividers, separators) in one of the overlay's colours.
class OverlayLineView : public QWidget
{
    Q_OBJECT

public:
    explicit OverlayLineView(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const
    {
        return m_color;
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// One line of styled text, cut at the tail with an ellipsis when it does not
// fit (section headers).
class OverlayStyledLabel : public QWidget
{
    Q_OBJECT

public:
    explicit OverlayStyledLabel(QWidget* parent = nullptr);
    void setStyledText(const StyledText& text);
    const StyledText& styledText() const
    {
        return m_text;
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StyledText m_text;
};

// The screenshot of a screenshot translation: scaled to fit, rounded corners,
// a faint border.
class ScreenshotView : public QLabel
{
    Q_OBJECT

public:
    explicit ScreenshotView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const
    {
        return m_image;
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

// The small spinner beside a streaming section's header.
class OverlaySpinner : public QWidget
{
    Q_OBJECT

public:
    explicit OverlaySpinner(QWidget* parent = nullptr);
    void start();
    void stop();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer;
    int m_phase = 0;
    bool m_spinning = false;
};

class OverlayActionBar : public QWidget
{
    Q_OBJECT

public:
    struct SectionViews {
        OverlayStyledLabel* header = nullptr;
        OverlayActionButton* copy = nullptr;
        OverlayActionButton* retry = nullptr; // failed sections only
        OverlaySelectableTextField* body = nullptr;

        QList<OverlayActionButton*> allActionButtons() const;
        QList<OverlayActionButton*> actionButtons() const; // those not hidden
    };

    struct PhoneticViews {
        DictRegionBadge* badge = nullptr;
        OverlaySelectableTextField* text = nullptr;
        OverlayActionButton* speaker = nullptr;
    };

    static constexpr double scrolledAwayThreshold = 24;
    static constexpr double bodyRoomUnbounded = 1e9;

    explicit OverlayActionBar(QWidget* parent = nullptr);
    ~OverlayActionBar() override;

    void updateActions(const QList<OverlayAction>& actions);
    void updateGrid(const QList<OverlayAction>& grid);
    void updateMessage(const std::optional<OverlayMessage>& message);
    const std::optional<OverlayMessage>& message() const
    {
        return m_message;
    }
    OverlayMessageTools messageTools() const
    {
        return m_messageTools;
    }
    void setMessageTools(const OverlayMessageTools& tools);

    QSizeF preferredSize(OverlayShape shape) const;
    // Places every child for the current mode (also run by a pending layout request).
    void layoutNow();
    std::optional<QString> actionID(const QPoint& point) const;
    std::optional<OverlayAction> action(const QString& id) const;
    // The part of the shown button of that action that is in view, in the
    // bar's coordinates.
    std::optional<QRect> actionFrame(const QString& id) const;
    bool isDragHandle(const QPoint& point) const;
    void setHighlight(const std::optional<QString>& id);
    void confirm(const QString& id);
    void setPinned(bool pinned);
    bool isPinned() const
    {
        return m_isPinned;
    }
    void applyStyle();

    // Text builders shared with the bilingual and dictionary layouts.
    static StyledText bodyText(const QString& text, bool failure, bool dictionary, bool muted);
    // While an answer streams, its section shows the answer's end only (the
    // panel follows the end), after "…": every update of a long answer then
    // costs the same instead of more with each piece.
    static constexpr qsizetype streamingShownUnits = 4000;
    static QString shownWhileStreaming(const QString& output);
    // A finished answer shows whole, from its top: a body taller than the room
    // it has scrolls itself, and a very long one is laid out on demand (see
    // OverlaySelectableTextField::laidOutWholeUnits).
    static StyledText loadingBodyText(const QString& text);
    static StyledText sectionHeaderText(const QString& label, const QString& service);
    static QString title(const std::optional<OverlayMessage>& message);
    static bool hasToolRow(const std::optional<OverlayMessage>& message);
    static double titleSideInset(int toolCount);

    // What the bar holds, for the surface, the gallery and tests.
    const QList<OverlayAction>& actions() const
    {
        return m_actions;
    }
    const QList<OverlayAction>& gridActions() const
    {
        return m_gridActions;
    }
    const QList<OverlayActionButton*>& capsuleButtons() const
    {
        return m_buttons;
    }
    const QList<OverlayLineView*>& dividers() const
    {
        return m_dividers;
    }
    const QList<OverlayActionButton*>& toolButtons() const
    {
        return m_toolButtons;
    }
    QList<OverlayActionButton*> visibleToolButtons() const;
    const QList<OverlayActionButton*>& gridButtons() const
    {
        return m_gridButtons;
    }
    const QList<SectionViews>& sectionViews() const
    {
        return m_sectionViews;
    }
    const QList<OverlayLineView*>& sectionDividers() const
    {
        return m_sectionDividerViews;
    }
    OverlaySpinner* sectionSpinner() const
    {
        return m_sectionSpinner;
    }
    QLabel* titleLabel() const
    {
        return m_titleLabel;
    }
    OverlayLineView* toolSeparator() const
    {
        return m_toolSeparator;
    }
    OverlaySelectableTextField* label() const
    {
        return m_label;
    }
    QScrollArea* sourceScroll() const
    {
        return m_sourceScroll;
    }
    QScrollArea* translationScroll() const
    {
        return m_translationScroll;
    }
    QScrollArea* bilingualScroll() const
    {
        return m_bilingualScroll;
    }
    ScreenshotView* sourceImage() const
    {
        return m_sourceImage;
    }
    bool showsScreenshot() const;
    QLabel* imageHeader() const
    {
        return m_imageHeader;
    }
    QLabel* sourceHeader() const
    {
        return m_sourceHeader;
    }
    OverlaySelectableTextField* sourceBody() const
    {
        return m_sourceBody;
    }
    OverlaySelectableTextField* bilingualNote() const
    {
        return m_bilingualNote;
    }
    const QList<PhoneticViews>& dictPhoneticViews() const
    {
        return m_dictPhoneticViews;
    }
    const std::optional<OverlayDictEntry>& dictionaryEntry() const
    {
        return m_dictionaryEntry;
    }
    std::optional<int> streamingSectionIndex() const
    {
        return m_streamingSectionIndex;
    }
    bool pendingStreamingReveal() const
    {
        return m_pendingStreamingReveal;
    }
    bool pendingFollowTail() const
    {
        return m_pendingFollowTail;
    }
    std::optional<double> appendedStreamingAnchorY() const
    {
        return m_appendedStreamingAnchorY;
    }
    int layoutRequests() const
    {
        return m_layoutRequests;
    }

    // The bilingual and dictionary layouts.
    double bilingualNaturalColumn() const;
    double dictionaryNaturalWidth() const;
    double dictionaryStackHeight(double width, double room = bodyRoomUnbounded) const;
    struct PhoneticFrames {
        QList<QRectF> badges; // empty rectangle for an item without badge
        QList<QRectF> texts;
        QList<QRectF> speakers;
        double bottom = 0;
    };
    PhoneticFrames dictPhoneticFrames(double width, double top) const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void requestLayout();
    void refreshLineColors();
    void clearGrid();
    double gridCellWidth() const;
    void refreshToolVisibility();
    void relabel();
    void rebuildSections(const QList<OverlaySection>& sections, QWidget* container, bool bilingual);
    void clearSections();
    QList<OverlayActionButton*> allButtons() const;
    QRectF contentRect() const;
    double toolRowHeight() const;
    bool isPaper() const;
    double textInset() const;
    void layoutSections(const QRectF& rect);
    void layoutTextBody(const QRectF& rect);
    QSizeF messageContentSize() const;
    QSizeF comparisonSize() const;

    // Bilingual and dictionary (second source file).
    void configureBilingual(const OverlayBilingual& content);
    void updateBilingualScrollVisibility();
    void clearBilingual();
    void configureDictionary(const std::optional<OverlaySection>& section);
    void layoutBilingual(const QRectF& rect);
    void layoutDictionary(const QRectF& rect);
    QSizeF bilingualSize() const;
    void revealStreamingSection();
    void followBilingualTail();
    double sectionsHeight(double measureWidth, double room) const;
    double bodyRoom(double visibleHeight) const;
    double sectionBodyHeight(qsizetype index, double textWidth, double room) const;
    bool userScrolledAway() const;
    QScrollArea* columnInUse() const;
    QWidget* documentInUse() const;
    double imageBlockHeight(double width) const;
    double measuredHeight(const OverlaySelectableTextField* field, double width) const;
    double placeSection(qsizetype index, double top, double width, double textWidth, double room);
    void openFinishedSection();
    double measuredWidth(const OverlaySelectableTextField* field, double width) const;

    QList<OverlayAction> m_actions;
    std::optional<OverlayMessage> m_message;
    QList<OverlayActionButton*> m_buttons;
    QList<OverlayLineView*> m_dividers;
    QList<OverlayActionButton*> m_toolButtons;
    bool m_isPinned = false;
    QLabel* m_titleLabel = nullptr;
    OverlayLineView* m_toolSeparator = nullptr;
    QList<OverlayAction> m_gridActions;
    QList<OverlayActionButton*> m_gridButtons;
    OverlayMessageTools m_messageTools = OverlayMessageTools::standard(false, false);
    QList<SectionViews> m_sectionViews;
    QList<OverlayLineView*> m_sectionDividerViews;
    std::optional<int> m_streamingSectionIndex;
    OverlaySpinner* m_sectionSpinner = nullptr;
    bool m_pendingStreamingReveal = false;
    bool m_pendingFollowTail = false;
    std::optional<int> m_pendingOpenSection;
    std::optional<double> m_appendedStreamingAnchorY;
    OverlaySelectableTextField* m_label = nullptr;
    QScrollArea* m_messageScroll = nullptr;
    FlippedDocumentView* m_messageDocument = nullptr;
    QScrollArea* m_sourceScroll = nullptr;
    FlippedDocumentView* m_sourceDocument = nullptr;
    QScrollArea* m_translationScroll = nullptr;
    FlippedDocumentView* m_translationDocument = nullptr;
    QScrollArea* m_bilingualScroll = nullptr;
    FlippedDocumentView* m_bilingualDocument = nullptr;
    QLabel* m_imageHeader = nullptr;
    QLabel* m_sourceHeader = nullptr;
    ScreenshotView* m_sourceImage = nullptr;
    QImage m_screenshot;
    OverlaySelectableTextField* m_sourceBody = nullptr;
    OverlayLineView* m_bilingualDivider = nullptr;
    OverlaySelectableTextField* m_bilingualNote = nullptr;
    std::optional<OverlayBilingual> m_bilingual;
    OverlaySelectableTextField* m_dictHeadword = nullptr;
    OverlaySelectableTextField* m_dictSenses = nullptr;
    OverlaySelectableTextField* m_dictFooter = nullptr;
    QList<PhoneticViews> m_dictPhoneticViews;
    std::optional<OverlayDictEntry> m_dictionaryEntry;
    bool m_layoutPending = false;
    int m_layoutRequests = 0;
};

} // namespace qelt
