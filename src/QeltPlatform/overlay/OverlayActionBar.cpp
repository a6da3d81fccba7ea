#include "QeltPlatform/overlay/OverlayActionBar.h"

#include "QeltPlatform/overlay/DictionaryTypesetter.h"
#include "QeltPlatform/overlay/MarkdownText.h"
#include "QeltPlatform/overlay/OverlayColors.h"

#include "QeltCore/Strings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

using OverlayColor::Role;

constexpr double toolButtonWidth = 30;
constexpr double sectionButtonWidth = 24;
constexpr double sectionButtonHeight = 20;
constexpr double sectionGap = 17;
constexpr double spinnerSpace = 20;
constexpr double onDemandHeight = 1e6;

void place(QWidget* widget, const QRectF& frame)
{
    widget->setGeometry(QRect(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height())));
}

QScrollArea* makeScroll(QWidget* parent, FlippedDocumentView* document)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    // The column scrolls by wheel and programmatically; a scroll bar would
    // take width from the text that the layout has measured.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Nothing of the scroll view is painted: the surface shows through.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    for (QWidget* part : std::initializer_list<QWidget*> { scroll, scroll->viewport(), document }) {
        QPalette palette = part->palette();
        palette.setColor(QPalette::Window, Qt::transparent);
        palette.setColor(QPalette::Base, Qt::transparent);
        part->setPalette(palette);
    }
    document->setAutoFillBackground(false);
    scroll->setWidget(document);
    scroll->setHidden(true);
    return scroll;
}

QLabel* makeCaption(QWidget* parent, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

void setCaptionColor(QLabel* label, Role role)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, OverlayColor::color(role, label->parentWidget()->palette()));
    label->setPalette(palette);
}

OverlaySelectableTextField* makeTextField(QWidget* parent)
{
    auto* field = new OverlaySelectableTextField(parent);
    field->setGeometry(QRect());
    return field;
}

} // namespace

// ---- small views ----------------------------------------------------------------

OverlayLineView::OverlayLineView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(QRect());
}

void OverlayLineView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void OverlayLineView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_color);
}

OverlayStyledLabel::OverlayStyledLabel(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(QRect());
}

void OverlayStyledLabel::setStyledText(const StyledText& text)
{
    m_text = text;
    setAccessibleName(text.toPlainText());
    update();
}

void OverlayStyledLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    double x = 0;
    for (const auto& run : m_text.runs()) {
        const QFont font = run.format.font();
        const QFontMetricsF metrics(font);
        const double left = width() - x;
        if (left <= 0) {
            break;
        }
        QString text = run.text;
        if (metrics.horizontalAdvance(text) > left) {
            text = metrics.elidedText(text, Qt::ElideRight, left);
        }
        painter.setFont(font);
        painter.setPen(run.format.foreground().color());
        const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
        painter.drawText(QPointF(x, baseline), text);
        x += metrics.horizontalAdvance(text);
    }
}

OverlaySpinner::OverlaySpinner(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(TrPlatform::tr("加载中…"));
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % 8;
        update();
    });
    setHidden(true);
}

void OverlaySpinner::start()
{
    m_spinning = true;
    m_timer->start();
}

void OverlaySpinner::stop()
{
    m_spinning = false;
    m_timer->stop();
}

void OverlaySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0;
    QColor color = OverlayColor::color(Role::secondaryLabel, palette());
    for (int i = 0; i < 8; ++i) {
        QColor tick = color;
        tick.setAlphaF(static_cast<float>(color.alphaF() * (0.25 + 0.75 * ((i + 8 - m_phase) % 8) / 7.0)));
        painter.setPen(QPen(tick, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.rotate(45);
    }
}

// ---- the bar ------------------------------------------------------------------------

QList<OverlayActionButton*> OverlayActionBar::SectionViews::allActionButtons() const
{
    QList<OverlayActionButton*> buttons = { copy };
    if (retry) {
        buttons.append(retry);
    }
    return buttons;
}

QList<OverlayActionButton*> OverlayActionBar::SectionViews::actionButtons() const
{
    QList<OverlayActionButton*> buttons;
    for (OverlayActionButton* button : allActionButtons()) {
        if (!button->isHidden()) {
            buttons.append(button);
        }
    }
    return buttons;
}

OverlayActionBar::OverlayActionBar(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setFont(OverlayStyle::systemFont(13, QFont::DemiBold));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setHidden(true);
    m_toolSeparator = new OverlayLineView(this);
    m_toolSeparator->setHidden(true);
    m_sectionSpinner = new OverlaySpinner(this);

    m_label = makeTextField(nullptr);
    m_label->setHidden(true);
    m_messageDocument = new FlippedDocumentView;
    m_sourceDocument = new FlippedDocumentView;
    m_translationDocument = new FlippedDocumentView;
    m_bilingualDocument = new FlippedDocumentView;
    m_label->setParent(m_messageDocument);
    m_messageScroll = makeScroll(this, m_messageDocument);
    m_sourceScroll = makeScroll(this, m_sourceDocument);
    m_translationScroll = makeScroll(this, m_translationDocument);
    m_bilingualScroll = makeScroll(this, m_bilingualDocument);

    m_imageHeader = makeCaption(m_sourceDocument, OverlayStyle::systemFont(11, QFont::Medium));
    m_sourceHeader = makeCaption(m_sourceDocument, OverlayStyle::systemFont(11, QFont::Medium));
    m_sourceImage = new ScreenshotView(m_sourceDocument);
    m_sourceImage->setAccessibleName(TrPlatform::tr("原始截图"));
    m_sourceImage->setHidden(true);
    m_imageHeader->setHidden(true);
    m_sourceBody = makeTextField(m_sourceDocument);
    m_dictHeadword = makeTextField(m_bilingualDocument);
    m_dictSenses = makeTextField(m_bilingualDocument);
    m_dictFooter = makeTextField(m_bilingualDocument);
    m_dictHeadword->setHidden(true);
    m_dictSenses->setHidden(true);
    m_dictFooter->setHidden(true);
    m_bilingualDivider = new OverlayLineView(this);
    m_bilingualDivider->setHidden(true);
    m_bilingualNote = makeTextField(m_translationDocument);
    m_bilingualNote->setHidden(true);

    const QList<const OverlayAction*> tools = { &OverlayToolAction::pin(), &OverlayToolAction::copy(),
        &OverlayToolAction::model(), &OverlayToolAction::reselect(), &OverlayToolAction::append(),
        &OverlayToolAction::captureNext(), &OverlayToolAction::captureDone(), &OverlayToolAction::captureCancel() };
    for (const OverlayAction* tool : tools) {
        auto* button = new OverlayActionButton(*tool, 12, OverlayActionButton::Role::tool, this);
        button->setGeometry(QRect());
        button->setHidden(true);
        m_toolButtons.append(button);
    }
    m_titleLabel->raise();
    m_toolSeparator->raise();
    refreshLineColors();
}

OverlayActionBar::~OverlayActionBar() = default;

bool OverlayActionBar::isPaper() const
{
    return OverlayGeometry::style().surface == OverlayStyle::Surface::paper;
}

double OverlayActionBar::textInset() const
{
    return OverlayGeometry::textPadding();
}

double OverlayActionBar::toolRowHeight() const
{
    return isPaper() ? 38 : 30;
}

void OverlayActionBar::requestLayout()
{
    ++m_layoutRequests;
    if (!m_layoutPending) {
        m_layoutPending = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
}

bool OverlayActionBar::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest && m_layoutPending) {
        m_layoutPending = false;
        layoutNow();
        return true;
    }
    return QWidget::event(event);
}

void OverlayActionBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutNow();
}

void OverlayActionBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        refreshLineColors();
    }
}

void OverlayActionBar::refreshLineColors()
{
    const QPalette& pal = palette();
    const QColor separator = OverlayColor::color(Role::separator, pal);
    QColor faint = separator;
    faint.setAlphaF(separator.alphaF() * 0.5f);
    m_bilingualDivider->setColor(separator);
    for (OverlayLineView* line : m_sectionDividerViews) {
        line->setColor(separator);
    }
    m_toolSeparator->setColor(faint);
    for (OverlayLineView* line : m_dividers) {
        line->setColor(faint);
    }
    setCaptionColor(m_imageHeader, Role::tertiaryLabel);
    setCaptionColor(m_sourceHeader, Role::tertiaryLabel);
    QPalette titlePalette = m_titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, OverlayColor::color(Role::label, pal));
    m_titleLabel->setPalette(titlePalette);
}

// ---- capsule and grid --------------------------------------------------------------

void OverlayActionBar::updateActions(const QList<OverlayAction>& actions)
{
    clearGrid();
    if (actions == m_actions) {
        return;
    }
    m_actions = actions;
    qDeleteAll(m_buttons);
    qDeleteAll(m_dividers);
    m_buttons.clear();
    m_dividers.clear();
    for (const OverlayAction& action : actions) {
        auto* button = new OverlayActionButton(action, std::nullopt, OverlayActionButton::Role::action, this);
        button->setGeometry(QRect());
        button->setHidden(false);
        m_buttons.append(button);
    }
    for (qsizetype i = 1; i < actions.size(); ++i) {
        auto* divider = new OverlayLineView(this);
        divider->setHidden(false);
        m_dividers.append(divider);
    }
    refreshLineColors();
    requestLayout();
}

void OverlayActionBar::clearGrid()
{
    if (m_gridActions.isEmpty()) {
        return;
    }
    m_gridActions.clear();
    qDeleteAll(m_gridButtons);
    m_gridButtons.clear();
}

double OverlayActionBar::gridCellWidth() const
{
    if (m_gridActions.isEmpty() || !m_gridActions.first().showsLabel) {
        return 42;
    }
    // Labelled cells share one width, wide enough for the longest label:
    // a label is never cut.
    double width = 104;
    for (const OverlayActionButton* button : m_gridButtons) {
        width = std::max(width, std::ceil(button->labelledWidth()));
    }
    return width;
}

void OverlayActionBar::updateGrid(const QList<OverlayAction>& grid)
{
    if (grid == m_gridActions) {
        return;
    }
    m_gridActions = grid;
    qDeleteAll(m_gridButtons);
    m_gridButtons.clear();
    if (!grid.isEmpty()) {
        for (const OverlayAction& action : grid) {
            auto* button = new OverlayActionButton(action, std::nullopt, OverlayActionButton::Role::tool, this);
            button->setGeometry(QRect());
            button->setHidden(false);
            m_gridButtons.append(button);
        }
        // The grid replaces whatever was shown; the message is dropped without a rebuild.
        m_message.reset();
        for (QWidget* view : std::initializer_list<QWidget*> { m_label, m_messageScroll, m_sourceScroll,
                 m_translationScroll, m_bilingualScroll, m_bilingualDivider }) {
            view->setHidden(true);
        }
        for (OverlayActionButton* button : m_buttons) {
            button->setHidden(true);
        }
        for (OverlayLineView* divider : m_dividers) {
            divider->setHidden(true);
        }
        refreshToolVisibility();
    } else {
        for (OverlayActionButton* button : m_buttons) {
            button->setHidden(false);
        }
        for (OverlayLineView* divider : m_dividers) {
            divider->setHidden(m_message.has_value() || isPaper());
        }
    }
    requestLayout();
}

QSizeF OverlayActionBar::preferredSize(OverlayShape shape) const
{
    if (!m_gridActions.isEmpty()) {
        const bool wide = m_gridActions.first().showsLabel;
        const int columns = wide ? 4 : 5;
        const double cellWidth = gridCellWidth();
        const double cellHeight = wide ? 34 : 42;
        const auto n = static_cast<int>(m_gridActions.size());
        const int rows = (n + columns - 1) / columns;
        return QSizeF(cellWidth * std::min(columns, n) + 24, cellHeight * rows + 24);
    }
    if (!m_message) {
        return OverlayGeometry::size(shape, static_cast<int>(m_actions.size()));
    }
    QSizeF size = messageContentSize();
    if (hasToolRow(m_message)) {
        const auto n = static_cast<int>(visibleToolButtons().size());
        if (isPaper()) {
            const QTextCharFormat format = TextFormat::make(m_titleLabel->font(), Role::label, QColor(Qt::black));
            const double titleWidth
                = OverlayGeometry::measurer().measure(StyledText::plain(m_titleLabel->text(), format), 1e6).width();
            size.setHeight(size.height() + 38);
            size.setWidth(std::max(size.width(), 2 * titleSideInset(n) + std::ceil(titleWidth) + 6));
        } else {
            size.setHeight(size.height() + 31);
            size.setWidth(std::max(size.width(), toolButtonWidth * n + 24));
        }
    }
    return size;
}

void OverlayActionBar::layoutNow()
{
    m_layoutPending = false;
    const double H = height();
    if (!m_gridActions.isEmpty()) {
        const bool wide = m_gridActions.first().showsLabel;
        const int columns = wide ? 4 : 5;
        const double cellWidth = gridCellWidth();
        const double cellHeight = wide ? 34 : 42;
        for (qsizetype i = 0; i < m_gridButtons.size(); ++i) {
            const int column = static_cast<int>(i) % columns;
            const int row = static_cast<int>(i) / columns;
            place(m_gridButtons[i], QRectF(12 + cellWidth * column, 12 + cellHeight * row, cellWidth, cellHeight));
        }
        return;
    }
    if (!m_message) {
        if (m_buttons.isEmpty()) {
            return;
        }
        const auto chrome = OverlayGeometry::chrome();
        const double w = OverlayGeometry::buttonWidth();
        const double inset = chrome.capsuleInset;
        const double gap = chrome.capsuleButtonGap;
        for (qsizetype i = 0; i < m_buttons.size(); ++i) {
            place(m_buttons[i], QRectF(inset + (gap + w) * i, 0, w, H));
        }
        for (qsizetype i = 0; i < m_dividers.size(); ++i) {
            m_dividers[i]->setHidden(isPaper());
            const double x = inset + (gap + w) * (i + 1) - gap * 0.5 - 0.5;
            m_dividers[i]->setGeometry(QRect(qRound(x), qRound(0.22 * H), 1, qRound(0.56 * H)));
        }
        return;
    }

    // Message mode: the tool row along the top, then the content.
    const double W = width();
    if (hasToolRow(m_message)) {
        const double rowHeight = toolRowHeight();
        const double gap = isPaper() ? 4 : 0;
        const double left = isPaper() ? 10 : 6;
        const QList<OverlayActionButton*> tools = visibleToolButtons();
        for (qsizetype i = 0; i < tools.size(); ++i) {
            place(tools[i], QRectF(left + (toolButtonWidth + gap) * i, 0, toolButtonWidth, rowHeight));
        }
        if (isPaper()) {
            const double s = titleSideInset(static_cast<int>(tools.size()));
            place(m_titleLabel, QRectF(s, 10, std::max(W - 2 * s, 0.0), 18));
        } else {
            place(m_toolSeparator, QRectF(8, rowHeight, W - 16, 1));
        }
    }
    const QRectF content = contentRect();
    if (m_bilingual) {
        if (m_dictionaryEntry) {
            layoutDictionary(content);
        } else {
            layoutBilingual(content);
        }
    } else if (!m_sectionViews.isEmpty()) {
        const double inset = textInset();
        layoutSections(content.adjusted(inset, inset, -inset, -inset));
    } else {
        const double inset = textInset();
        layoutTextBody(content.adjusted(inset, inset, -inset, -inset));
    }
    if (m_pendingStreamingReveal) {
        m_pendingStreamingReveal = false;
        m_pendingFollowTail = false;
        revealStreamingSection();
    } else if (m_pendingFollowTail) {
        m_pendingFollowTail = false;
        followBilingualTail();
    } else if (m_pendingOpenSection) {
        openFinishedSection();
    }
}

QRectF OverlayActionBar::contentRect() const
{
    if (!hasToolRow(m_message)) {
        return QRectF(0, 0, width(), height());
    }
    const double top = toolRowHeight() + (isPaper() ? 0 : 1);
    return QRectF(0, top, width(), std::max(height() - top, 0.0));
}

// ---- hit tests, highlight, confirmation, pin, style --------------------------------

QList<OverlayActionButton*> OverlayActionBar::allButtons() const
{
    QList<OverlayActionButton*> all = m_buttons;
    all.append(m_toolButtons);
    all.append(m_gridButtons);
    for (const SectionViews& section : m_sectionViews) {
        all.append(section.actionButtons());
    }
    for (const PhoneticViews& phonetic : m_dictPhoneticViews) {
        all.append(phonetic.speaker);
    }
    return all;
}

std::optional<QString> OverlayActionBar::actionID(const QPoint& point) const
{
    auto firstHit = [&](const QList<OverlayActionButton*>& buttons) -> std::optional<QString> {
        for (OverlayActionButton* button : buttons) {
            if (button->geometry().contains(point)) {
                return button->action().id;
            }
        }
        return std::nullopt;
    };
    if (!m_gridActions.isEmpty()) {
        return firstHit(m_gridButtons);
    }
    if (!m_message) {
        return firstHit(m_buttons);
    }
    QList<OverlayActionButton*> candidates;
    for (const SectionViews& section : m_sectionViews) {
        candidates.append(section.actionButtons());
    }
    for (const PhoneticViews& phonetic : m_dictPhoneticViews) {
        candidates.append(phonetic.speaker);
    }
    for (OverlayActionButton* candidate : candidates) {
        QWidget* parent = candidate->parentWidget();
        if (!parent || !(parent == this || isAncestorOf(parent))) {
            continue;
        }
        if (candidate->geometry().contains(parent->mapFrom(this, point))) {
            return candidate->action().id;
        }
    }
    if (hasToolRow(m_message)) {
        return firstHit(visibleToolButtons());
    }
    return std::nullopt;
}

std::optional<OverlayAction> OverlayActionBar::action(const QString& id) const
{
    for (OverlayActionButton* button : allButtons()) {
        if (button->action().id == id) {
            return button->action();
        }
    }
    return std::nullopt;
}

std::optional<QRect> OverlayActionBar::actionFrame(const QString& id) const
{
    for (OverlayActionButton* button : allButtons()) {
        if (button->action().id != id || !button->isVisibleTo(this)) {
            continue;
        }
        // A section's button in a scrolled body shows in part: the part in view.
        const QRegion visible = button->visibleRegion();
        const QRect shown = visible.isEmpty() ? button->rect() : visible.boundingRect();
        return QRect(button->mapTo(this, shown.topLeft()), shown.size());
    }
    return std::nullopt;
}

bool OverlayActionBar::isDragHandle(const QPoint& point) const
{
    return hasToolRow(m_message) && rect().contains(point) && point.y() <= toolRowHeight();
}

void OverlayActionBar::setHighlight(const std::optional<QString>& id)
{
    for (OverlayActionButton* button : allButtons()) {
        if (button->isConfirming()) {
            continue;
        }
        button->setHighlighted(id && *id == button->action().id);
        button->applyBackground();
    }
}

void OverlayActionBar::confirm(const QString& id)
{
    for (OverlayActionButton* button : allButtons()) {
        if (button->action().id == id) {
            button->flashConfirmation();
        }
    }
}

void OverlayActionBar::setPinned(bool pinned)
{
    m_isPinned = pinned;
    for (OverlayActionButton* button : m_toolButtons) {
        if (button->action().id == OverlayToolAction::pinID) {
            button->setPinned(pinned);
            break;
        }
    }
}

void OverlayActionBar::applyStyle()
{
    const QList<OverlayAction> taken = m_actions;
    m_actions.clear();
    updateActions(taken);
    // Tool chips belong to the paper surface: their colours follow the new one.
    for (OverlayActionButton* button : m_toolButtons) {
        if (!button->isConfirming()) {
            button->applyBackground();
        }
    }
    if (m_message) {
        if (m_message->kind() == OverlayMessage::Kind::bilingual) {
            const OverlayBilingual content = std::get<OverlayMessage::Bilingual>(m_message->value).bilingual;
            configureBilingual(content);
            updateBilingualScrollVisibility();
            rebuildSections(content.translations, documentInUse(), true);
        } else if (m_message->kind() == OverlayMessage::Kind::comparison) {
            rebuildSections(std::get<OverlayMessage::Comparison>(m_message->value).sections, this, false);
        } else {
            relabel();
        }
    }
    requestLayout();
}

// ---- message mode -------------------------------------------------------------------

bool OverlayActionBar::hasToolRow(const std::optional<OverlayMessage>& message)
{
    if (!message) {
        return false;
    }
    switch (message->kind()) {
    case OverlayMessage::Kind::working:
        return false;
    case OverlayMessage::Kind::failure:
        return std::get<OverlayMessage::Failure>(message->value).retryable;
    default:
        return true;
    }
}

QString OverlayActionBar::title(const std::optional<OverlayMessage>& message)
{
    if (!message) {
        return {};
    }
    switch (message->kind()) {
    case OverlayMessage::Kind::working:
        return {};
    case OverlayMessage::Kind::result:
    case OverlayMessage::Kind::markdown:
        return TrPlatform::tr("结果");
    case OverlayMessage::Kind::failure:
        return TrPlatform::tr("出错了");
    case OverlayMessage::Kind::comparison:
        return TrPlatform::tr("模型比对");
    case OverlayMessage::Kind::bilingual:
        return std::get<OverlayMessage::Bilingual>(message->value).bilingual.imagePNG ? TrPlatform::tr("截图翻译")
                                                                                      : TrPlatform::tr("划词翻译");
    }
    return {};
}

double OverlayActionBar::titleSideInset(int toolCount)
{
    return (toolCount >= 1 ? 30.0 * toolCount + 4.0 * (toolCount - 1) : 0.0) + 10 + 8;
}

QList<OverlayActionButton*> OverlayActionBar::visibleToolButtons() const
{
    QList<OverlayActionButton*> visible;
    for (OverlayActionButton* button : m_toolButtons) {
        if (!button->isHidden()) {
            visible.append(button);
        }
    }
    return visible;
}

void OverlayActionBar::setMessageTools(const OverlayMessageTools& tools)
{
    if (tools == m_messageTools) {
        return;
    }
    m_messageTools = tools;
    refreshToolVisibility();
    requestLayout();
}

void OverlayActionBar::refreshToolVisibility()
{
    const bool toolRow = hasToolRow(m_message);
    const QList<QString> offered = toolRow ? m_messageTools.toolIDs(m_message->isLoadingOnly()) : QList<QString>();
    for (OverlayActionButton* button : m_toolButtons) {
        const bool shown = toolRow && offered.contains(button->action().id);
        button->setHidden(!shown);
        if (!shown) {
            button->setGeometry(QRect());
        }
    }
    m_titleLabel->setHidden(!(toolRow && isPaper()));
    m_toolSeparator->setHidden(!(toolRow && !isPaper()));
}

QString OverlayActionBar::shownWhileStreaming(const QString& output)
{
    if (output.size() <= streamingShownUnits) {
        return output;
    }
    qsizetype from = output.size() - streamingShownUnits;
    if (output.at(from).isLowSurrogate()) {
        ++from;
    }
    return QChar(u'\u2026') + output.mid(from);
}

StyledText OverlayActionBar::bodyText(const QString& text, bool failure, bool dictionary, bool muted)
{
    Q_UNUSED(muted); // every caller draws at full strength
    const OverlayStyle& style = OverlayGeometry::style();
    ParagraphStyle paragraph;
    paragraph.lineSpacing = style.usableLineSpacing();
    paragraph.spacingAfter = 3;
    const QPalette palette = OverlayColor::currentPalette();
    const QTextCharFormat format
        = TextFormat::make(style.messageFont(), failure ? Role::systemRed : Role::label, palette);
    StyledText result = StyledText::plain(text, format, paragraph.toFormat());
    if (dictionary && style.phoneticFont() != style.messageFont()) {
        QTextCharFormat phonetic = format;
        phonetic.setFont(style.phoneticFont(), QTextCharFormat::FontPropertiesAll);
        for (auto& block : result.blocks) {
            const QString line = block.text();
            const bool hasPhonetic = std::any_of(
                line.begin(), line.end(), [](QChar c) { return c.unicode() >= 0x0250 && c.unicode() <= 0x02FF; });
            if (hasPhonetic) {
                for (auto& run : block.runs) {
                    run.format = phonetic;
                }
            }
        }
    }
    return result;
}

StyledText OverlayActionBar::loadingBodyText(const QString& text)
{
    const OverlayStyle& style = OverlayGeometry::style();
    const double size = std::max(style.messageFont().pixelSize() - 1.0, 10.0);
    return StyledText::plain(
        text, TextFormat::make(OverlayStyle::systemFont(size), Role::secondaryLabel, OverlayColor::currentPalette()));
}

StyledText OverlayActionBar::sectionHeaderText(const QString& label, const QString& service)
{
    const QPalette palette = OverlayColor::currentPalette();
    StyledText text = StyledText::plain(
        label, TextFormat::make(OverlayStyle::systemFont(11, QFont::Medium), Role::secondaryLabel, palette));
    if (!service.isEmpty()) {
        text.append(QStringLiteral(" · ") + service,
            TextFormat::make(OverlayStyle::systemFont(11), Role::tertiaryLabel, palette));
    }
    return text;
}

void OverlayActionBar::updateMessage(const std::optional<OverlayMessage>& message)
{
    clearGrid();
    if (message == m_message) {
        return;
    }
    // Whether the user scrolled away from the streaming end, before anything changes.
    const bool scrolledAway = userScrolledAway();
    const std::optional<int> previousStreaming = m_streamingSectionIndex;
    m_message = message;
    const bool isBilingual = message && message->kind() == OverlayMessage::Kind::bilingual;
    const bool isComparison = message && message->kind() == OverlayMessage::Kind::comparison;
    if (isBilingual) {
        m_bilingual = std::get<OverlayMessage::Bilingual>(message->value).bilingual;
    } else {
        m_bilingual.reset();
    }
    const bool hideLabel = !message || isComparison || isBilingual;
    m_label->setHidden(hideLabel);
    m_messageScroll->setHidden(hideLabel);
    for (OverlayActionButton* button : m_buttons) {
        button->setHidden(message.has_value());
    }
    for (OverlayLineView* divider : m_dividers) {
        divider->setHidden(message.has_value() || isPaper());
    }
    m_titleLabel->setText(title(message));
    refreshToolVisibility();

    if (isBilingual) {
        const OverlayBilingual content = *m_bilingual;
        configureBilingual(content);
        updateBilingualScrollVisibility();
        rebuildSections(content.translations, documentInUse(), true);
        if (!m_streamingSectionIndex) {
            m_appendedStreamingAnchorY.reset();
            m_pendingFollowTail = false;
            m_pendingStreamingReveal = false;
        } else if (m_streamingSectionIndex != previousStreaming) {
            m_appendedStreamingAnchorY.reset();
            m_pendingFollowTail = false;
            m_pendingStreamingReveal = true;
        } else if (!m_appendedStreamingAnchorY && !scrolledAway) {
            m_pendingFollowTail = true;
        }
        // A finished answer opens at its header, wherever its stream had scrolled the column.
        m_pendingOpenSection = m_streamingSectionIndex ? std::nullopt : previousStreaming;
    } else {
        clearBilingual();
        rebuildSections(
            isComparison ? std::get<OverlayMessage::Comparison>(message->value).sections : QList<OverlaySection>(),
            this, false);
        m_appendedStreamingAnchorY.reset();
        m_pendingFollowTail = false;
        m_pendingStreamingReveal = false;
        m_pendingOpenSection.reset();
    }
    if (message && !isComparison && !isBilingual) {
        relabel();
    }
    requestLayout();
}

void OverlayActionBar::relabel()
{
    if (!m_message) {
        return;
    }
    const OverlayStyle& style = OverlayGeometry::style();
    switch (m_message->kind()) {
    case OverlayMessage::Kind::markdown: {
        // Too long to lay out whole, it is shown as the plain text it is.
        const QString& text = std::get<OverlayMessage::Markdown>(m_message->value).text;
        m_label->setStyledText(text.size() > OverlaySelectableTextField::laidOutWholeUnits
                ? bodyText(text, false, false, false)
                : MarkdownText::render(text, style, style.accentColor(OverlayColor::currentPalette())));
        m_label->setTextOpacity(1);
        break;
    }
    case OverlayMessage::Kind::working:
        m_label->setStyledText(bodyText(m_message->text(), false, false, false));
        // Dimmed, yet still read at 4.5:1 on a white panel.
        m_label->setTextOpacity(0.65);
        break;
    case OverlayMessage::Kind::result:
        m_label->setStyledText(bodyText(m_message->text(), false, false, false));
        m_label->setTextOpacity(1);
        break;
    case OverlayMessage::Kind::failure:
        m_label->setStyledText(bodyText(m_message->text(), true, false, false));
        m_label->setTextOpacity(1);
        break;
    default:
        break;
    }
}

void OverlayActionBar::clearSections()
{
    for (const SectionViews& section : m_sectionViews) {
        delete section.header;
        delete section.copy;
        delete section.retry;
        delete section.body;
    }
    m_sectionViews.clear();
    qDeleteAll(m_sectionDividerViews);
    m_sectionDividerViews.clear();
}

void OverlayActionBar::rebuildSections(const QList<OverlaySection>& sections, QWidget* container, bool bilingual)
{
    clearSections();
    for (qsizetype i = 0; i < sections.size(); ++i) {
        auto* divider = new OverlayLineView(container);
        divider->setHidden(i == 0);
        m_sectionDividerViews.append(divider);
    }
    m_streamingSectionIndex.reset();
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (sections[i].isStreaming) {
            m_streamingSectionIndex = static_cast<int>(i);
            break;
        }
    }
    if (m_streamingSectionIndex) {
        m_sectionSpinner->setParent(container);
        m_sectionSpinner->setHidden(false);
        m_sectionSpinner->start();
    } else {
        m_sectionSpinner->stop();
        m_sectionSpinner->setParent(this);
        m_sectionSpinner->setHidden(true);
    }
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const OverlaySection& section = sections[i];
        const bool hiddenForCard = bilingual && m_dictionaryEntry && section.dictionaryEntry;
        SectionViews views;
        views.header = new OverlayStyledLabel(container);
        views.header->setStyledText(bilingual && !section.isDictionary
                ? sectionHeaderText(TrPlatform::tr("译文"), section.service)
                : sectionHeaderText(section.service, QString()));
        views.header->setHidden(hiddenForCard);
        views.copy = new OverlayActionButton(
            OverlayToolAction::sectionCopy(i), 10, OverlayActionButton::Role::action, container);
        views.copy->setGeometry(QRect());
        views.copy->setHidden(section.isLoadingPlaceholder);
        if (section.isFailure) {
            views.retry = new OverlayActionButton(
                OverlayToolAction::sectionRetry(i), 10, OverlayActionButton::Role::action, container);
            views.retry->setGeometry(QRect());
            views.retry->setHidden(false);
        }
        views.body = makeTextField(container);
        views.body->setStyledText(section.isLoadingPlaceholder ? loadingBodyText(section.output)
                : section.isStreaming
                ? bodyText(shownWhileStreaming(section.output), section.isFailure, section.isDictionary, false)
                : bodyText(section.output, section.isFailure, section.isDictionary, false));
        views.body->setHidden(hiddenForCard);
        m_sectionViews.append(views);
    }
    m_sectionSpinner->raise();
    refreshLineColors();
}

// A text laid out on demand is never measured whole: it is taller than any
// panel and as wide as the room it has.
double OverlayActionBar::measuredHeight(const OverlaySelectableTextField* field, double width) const
{
    if (field->onDemandView()) {
        return onDemandHeight;
    }
    return std::ceil(OverlayGeometry::measurer().measure(field->styledText(), width).height());
}

double OverlayActionBar::measuredWidth(const OverlaySelectableTextField* field, double width) const
{
    if (field->onDemandView()) {
        return std::ceil(width);
    }
    return std::ceil(OverlayGeometry::measurer().measure(field->styledText(), width).width());
}

void OverlayActionBar::layoutSections(const QRectF& rect)
{
    const double measureWidth = OverlayGeometry::textMaxWidth - 2 * textInset() - 6;
    double t = 0; // distance below the rectangle's top
    for (qsizetype i = 0; i < m_sectionViews.size(); ++i) {
        const SectionViews& section = m_sectionViews[i];
        if (i > 0) {
            t += 9;
            place(m_sectionDividerViews[i], QRectF(rect.left(), rect.top() + t - 1, rect.width(), 1));
            t += 8;
        }
        t += 20;
        const QList<OverlayActionButton*> buttons = section.actionButtons();
        const auto k = static_cast<double>(buttons.size());
        double spinner = 0;
        if (m_streamingSectionIndex == i) {
            place(m_sectionSpinner, QRectF(rect.right() - sectionButtonWidth * k - 20, rect.top() + t - 18, 16, 16));
            spinner = spinnerSpace;
        }
        place(section.header,
            QRectF(rect.left(), rect.top() + t - 18, std::max(rect.width() - 2 - sectionButtonWidth * k - spinner, 0.0),
                16));
        for (qsizetype j = 0; j < buttons.size(); ++j) {
            place(buttons[j],
                QRectF(rect.right() - sectionButtonWidth * (k - j), rect.top() + t - 20, sectionButtonWidth,
                    sectionButtonHeight));
        }
        const double whole = measuredHeight(section.body, measureWidth) + 1;
        const double bodyHeight = std::min(std::max(rect.height() - t, 0.0), whole);
        t += bodyHeight;
        place(section.body, QRectF(rect.left(), rect.top() + t - bodyHeight, rect.width(), bodyHeight));
        // A finished answer cut by the panel's bottom scrolls itself.
        section.body->setScrollsItself(m_streamingSectionIndex != i && bodyHeight < whole);
    }
}

void OverlayActionBar::layoutTextBody(const QRectF& rect)
{
    place(m_messageScroll, rect);
    const double W = m_messageScroll->width();
    const double V = m_messageScroll->height();
    const double L = std::ceil(measuredHeight(m_label, std::max(W - 6, 1.0)) + 1);
    // A text taller than the panel scrolls itself, from its top.
    const bool scrolls = L > V;
    m_messageDocument->resize(qRound(W), qRound(V));
    place(m_label, scrolls ? QRectF(0, 0, W, V) : QRectF(0, (V - L) / 2, W, L));
    m_label->setScrollsItself(scrolls);
}

QSizeF OverlayActionBar::messageContentSize() const
{
    switch (m_message->kind()) {
    case OverlayMessage::Kind::comparison:
        return comparisonSize();
    case OverlayMessage::Kind::bilingual:
        return bilingualSize();
    default:
        return OverlayGeometry::textSize(m_label->styledText());
    }
}

QSizeF OverlayActionBar::comparisonSize() const
{
    const double inset = textInset();
    const double measureWidth = OverlayGeometry::textMaxWidth - 2 * inset - 6;
    double height = 0;
    double width = 0;
    for (qsizetype i = 0; i < m_sectionViews.size(); ++i) {
        if (i > 0) {
            height += sectionGap;
        }
        height += measuredHeight(m_sectionViews[i].body, measureWidth) + 1 + 20;
        width = std::max(width, measuredWidth(m_sectionViews[i].body, measureWidth) + 6);
    }
    width = std::max(width, OverlayGeometry::textMinWidth);
    return QSizeF(std::min(width + 2 * inset, OverlayGeometry::textMaxWidth),
        std::min(height + 2 * inset, OverlayGeometry::textMaxHeight));
}

} // namespace qelt
