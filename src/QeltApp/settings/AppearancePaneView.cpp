#include "QeltApp/settings/AppearancePaneView.h"

#include "QeltApp/settings/OverlayPreviewHost.h"
#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltCore/Strings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

// A font family as the user knows it. Qt tells apart the foundries of a
// family that several make by a tag ("C059 [UKWN]") that no font menu shows;
// the family's name alone gets one of them.
QString familyName(QString family)
{
    static const QRegularExpression foundry(QStringLiteral("\\s*\\[[^\\]]*\\]$"));
    return family.remove(foundry);
}

constexpr int swatchDiameter = 22;
constexpr int ringDiameter = 28;

// One accent: a filled circle, ringed while it is the chosen one.
class Swatch : public QAbstractButton
{
public:
    Swatch(OverlayStyle::Accent accent, QWidget* parent)
        : QAbstractButton(parent)
        , m_accent(accent)
    {
        PaneKit::useKitSwitch(this);
        setCheckable(true);
        // The colours beside each other are one choice: a single Tab stop (the
        // chosen colour), the arrow keys choose the next one, and each is heard
        // as a radio button.
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(ringDiameter, ringDiameter);
        setToolTip(OverlayStyle::displayName(accent));
        setAccessibleName(OverlayStyle::displayName(accent));
    }

protected:
    // The arrow keys choose the colour before or after this one and take the
    // focus to it, as in any group of radio buttons.
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool reversed = layoutDirection() == Qt::RightToLeft;
        int step = 0;
        switch (event->key()) {
        case Qt::Key_Left:
            step = reversed ? 1 : -1;
            break;
        case Qt::Key_Right:
            step = reversed ? -1 : 1;
            break;
        case Qt::Key_Up:
            step = -1;
            break;
        case Qt::Key_Down:
            step = 1;
            break;
        default:
            QAbstractButton::keyPressEvent(event);
            return;
        }
        QList<QAbstractButton*> colours;
        for (QAbstractButton* button : parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
            if (button->autoExclusive()) {
                colours << button;
            }
        }
        const qsizetype next = colours.indexOf(this) + step;
        if (next >= 0 && next < colours.size()) {
            colours[next]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            colours[next]->click();
        }
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        const QRectF circle(bounds.center() - QPointF(swatchDiameter / 2.0, swatchDiameter / 2.0),
            QSizeF(swatchDiameter, swatchDiameter));
        painter.setPen(Qt::NoPen);
        painter.setBrush(OverlayStyle::accentColor(m_accent, palette()));
        painter.drawEllipse(circle);
        if (isChecked() || hasFocus()) {
            QColor ring = palette().color(QPalette::WindowText);
            ring.setAlphaF(isChecked() ? 0.7 : 0.35);
            painter.setPen(QPen(ring, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(bounds.adjusted(1, 1, -1, -1));
        }
    }

private:
    OverlayStyle::Accent m_accent;
};

// A row of exclusive segments; ids are the positions of the labels.
QButtonGroup* segmented(const QStringList& labels, const QString& name, QWidget* parent, QHBoxLayout* into)
{
    auto* group = new QButtonGroup(parent);
    group->setExclusive(true);
    auto* strip = new QWidget(parent);
    strip->setObjectName(name);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        // The kit's segments: the chosen one reads in light and dark alike.
        auto* segment = new SegmentButton(labels[i], strip);
        segment->setObjectName(name + QLatin1Char('.') + QString::number(i));
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(segment, i);
        layout->addWidget(segment);
    }
    into->addWidget(strip);
    return group;
}

const char* const labelColumn = "qelt.labelColumn";

// A label naming a control, on its left, in the pane's label column.
QLabel* fieldLabel(const QString& text, QWidget* field, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty(labelColumn, true);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(field);
    if (field->accessibleName().isEmpty()) {
        field->setAccessibleName(text);
    }
    return label;
}

void setChecked(QButtonGroup* group, int id)
{
    const QSignalBlocker block(group);
    if (QAbstractButton* button = group->button(id)) {
        button->setChecked(true);
    }
}

// The order of the material picker: paper, card, glass.
const QList<OverlayStyle::Surface> surfaceSegments { OverlayStyle::Surface::paper, OverlayStyle::Surface::card,
    OverlayStyle::Surface::glass };

QString wholePoints(double value)
{
    return TrApp::tr("%1 pt").arg(qint64(std::trunc(value)));
}

} // namespace

AppearancePaneView::AppearancePaneView(SettingsContext context, OverlayStyle style, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_style(std::move(style))
{
    setObjectName(QStringLiteral("pane.appearance"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    scroll->setWidget(content);

    column->addWidget(previewSection());
    column->addWidget(surfaceSection());
    column->addWidget(accentSection());
    column->addWidget(textSection());
    column->addStretch(1);

    // The rows of every section stand on one label column: their fields
    // start at one place, whichever label is the longest.
    QList<QLabel*> labels;
    int labelWidth = 0;
    for (QLabel* label : content->findChildren<QLabel*>()) {
        if (label->property(labelColumn).toBool()) {
            labels << label;
            labelWidth = std::max(labelWidth, label->sizeHint().width());
        }
    }
    for (QLabel* label : labels) {
        label->setMinimumWidth(labelWidth);
    }

    refresh();
    renderPreview();
}

AppearancePaneView::~AppearancePaneView() = default;

QWidget* AppearancePaneView::previewSection()
{
    auto* section = new SettingsStyle::Section(TrApp::tr("预览"));
    section->setObjectName(QStringLiteral("section.preview"));
    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(0, 4, 0, 4);
    stack->setSpacing(8);
    m_preview = new OverlayPreviewHost(section);
    m_preview->setAccessibleName(TrApp::tr("浮层预览"));
    m_preview->setFixedHeight(90);
    stack->addWidget(m_preview);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->addStretch(1);
    m_shapeGroup
        = segmented({ TrApp::tr("按钮条"), TrApp::tr("结果文本") }, QStringLiteral("previewShape"), section, pickerRow);
    m_shapeGroup->buttons().first()->parentWidget()->setMaximumWidth(220);
    m_shapeGroup->buttons().first()->parentWidget()->setAccessibleName(TrApp::tr("预览内容"));
    for (QAbstractButton* segment : m_shapeGroup->buttons()) {
        segment->setAccessibleName(TrApp::tr("预览内容：%1").arg(segment->text()));
    }
    pickerRow->addStretch(1);
    stack->addLayout(pickerRow);
    section->rows()->addLayout(stack);
    connect(m_shapeGroup, &QButtonGroup::idClicked, this,
        [this](int id) { setPreviewShape(id == 1 ? PreviewShape::message : PreviewShape::buttons); });
    section->setFooter(TrApp::tr("就是划词后真实显示的浮层 —— 把鼠标移上去可以看强调色的悬停高亮。"));
    return section;
}

QWidget* AppearancePaneView::surfaceSection()
{
    auto* section = new SettingsStyle::Section(TrApp::tr("浮层"));
    section->setObjectName(QStringLiteral("section.surface"));

    auto* surfaceRow = new QHBoxLayout;
    auto* surfaceField = new QWidget(section);
    auto* surfaceFieldLayout = new QHBoxLayout(surfaceField);
    surfaceFieldLayout->setContentsMargins(0, 0, 0, 0);
    m_surfaceGroup = segmented({ TrApp::tr("纸面"), TrApp::tr("材质卡片"), TrApp::tr("液态玻璃") },
        QStringLiteral("surface"), surfaceField, surfaceFieldLayout);
    for (QAbstractButton* segment : m_surfaceGroup->buttons()) {
        segment->setAccessibleName(TrApp::tr("材质：%1").arg(segment->text()));
    }
    QLabel* surfaceLabel = fieldLabel(TrApp::tr("材质"), surfaceField, section);
    surfaceRow->addWidget(surfaceLabel);
    surfaceRow->addWidget(surfaceField, 1);
    section->rows()->addLayout(surfaceRow);
    connect(m_surfaceGroup, &QButtonGroup::idClicked, this, [this](int id) {
        OverlayStyle next = m_style;
        next.surface = surfaceSegments.value(id, OverlayStyle::Surface::paper);
        change(next);
    });

    m_glassNote = SettingsStyle::captionLabel(
        TrApp::tr("这个桌面没有液态玻璃材质，实际显示为材质卡片。"), QStringLiteral("secondary"), true, section);
    m_glassNote->setObjectName(QStringLiteral("glassNote"));
    section->rows()->addWidget(m_glassNote);

    auto* sizeRow = new QHBoxLayout;
    auto* sizeField = new QWidget(section);
    auto* sizeFieldLayout = new QHBoxLayout(sizeField);
    sizeFieldLayout->setContentsMargins(0, 0, 0, 0);
    m_sizeGroup = segmented({ TrApp::tr("紧凑"), TrApp::tr("标准"), TrApp::tr("大") }, QStringLiteral("popupSize"),
        sizeField, sizeFieldLayout);
    for (QAbstractButton* segment : m_sizeGroup->buttons()) {
        segment->setAccessibleName(TrApp::tr("弹出大小：%1").arg(segment->text()));
    }
    QLabel* sizeLabel = fieldLabel(TrApp::tr("弹出大小"), sizeField, section);
    sizeRow->addWidget(sizeLabel);
    sizeRow->addWidget(sizeField, 1);
    section->rows()->addLayout(sizeRow);
    connect(m_sizeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        OverlayStyle next = m_style;
        next.popupSize = OverlayStyle::allPopupSizes().value(id, OverlayStyle::PopupSize::regular);
        change(next);
    });

    m_metrics = SettingsStyle::captionLabel(QString(), QStringLiteral("secondary"), false, section);
    m_metrics->setObjectName(QStringLiteral("metrics"));
    section->rows()->addWidget(m_metrics);

    section->setFooter(
        TrApp::tr("纸面是不透明白底 + 大圆角的浮动窗（长译文读起来最稳，默认）；材质卡片与系统右键菜单同款、半透明"
                  "；液态玻璃更通透，但在白底文档上偏淡。底色对划词后的按钮胶囊同样生效，圆角与工具条那些只作"
                  "用于结果面板。"));
    return section;
}

QWidget* AppearancePaneView::accentSection()
{
    auto* section = new SettingsStyle::Section(TrApp::tr("强调色"));
    section->setObjectName(QStringLiteral("section.accent"));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    for (OverlayStyle::Accent accent : OverlayStyle::allAccents()) {
        auto* swatch = new Swatch(accent, section);
        swatch->setObjectName(QStringLiteral("accent.") + OverlayStyle::rawValue(accent));
        swatch->setAccessibleDescription(TrApp::tr("强调色"));
        connect(swatch, &QAbstractButton::clicked, this, [this, accent] {
            OverlayStyle next = m_style;
            next.accent = accent;
            change(next);
        });
        m_swatches << swatch;
        row->addWidget(swatch, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    m_accentName = SettingsStyle::captionLabel(QString(), QStringLiteral("secondary"), false, section);
    m_accentName->setObjectName(QStringLiteral("accentName"));
    row->addWidget(m_accentName, 0, Qt::AlignVCenter);
    section->rows()->addLayout(row);
    section->setFooter(
        TrApp::tr("划词浮层上那两个主按钮的图标颜色，悬停高亮也用它。结果面板顶部的工具图标保持中性，只在悬停时才"
                  "染色。颜色随系统深浅模式自动调整。"));
    return section;
}

QWidget* AppearancePaneView::textSection()
{
    auto* section = new SettingsStyle::Section(TrApp::tr("结果文本"));
    section->setObjectName(QStringLiteral("section.text"));

    m_font = new QComboBox(section);
    m_font->setObjectName(QStringLiteral("fontFamily"));
    m_font->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_font->setMinimumContentsLength(16);
    m_font->addItem(TrApp::tr("系统默认"), QString());
    m_font->insertSeparator(1);
    for (const QString& family : QFontDatabase::families()) {
        if (const QString name = familyName(family); m_font->findData(name) < 0) {
            m_font->addItem(name, name);
        }
    }
    // A stored family this system lacks is kept, and shown as it is.
    if (m_style.fontName && m_font->findData(familyName(*m_style.fontName)) < 0) {
        m_font->addItem(familyName(*m_style.fontName), familyName(*m_style.fontName));
    }
    connect(m_font, &QComboBox::activated, this, [this](int index) {
        const QString family = m_font->itemData(index).toString();
        OverlayStyle next = m_style;
        next.fontName = family.isEmpty() ? std::nullopt : std::optional(family);
        change(next);
    });
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(fieldLabel(TrApp::tr("字体"), m_font, section));
    fontRow->addWidget(m_font, 1);
    section->rows()->addLayout(fontRow);

    auto* sizeRow = new QHBoxLayout;
    auto* stepper = new QWidget(section);
    stepper->setObjectName(QStringLiteral("fontSize"));
    auto* stepperLayout = new QHBoxLayout(stepper);
    stepperLayout->setContentsMargins(0, 0, 0, 0);
    stepperLayout->setSpacing(6);
    m_fontSize = new QLabel(stepper);
    m_fontSize->setObjectName(QStringLiteral("fontSizeValue"));
    m_smaller = new QToolButton(stepper);
    m_smaller->setObjectName(QStringLiteral("fontSmaller"));
    m_smaller->setText(QStringLiteral("−"));
    m_smaller->setAccessibleName(TrApp::tr("字号减小"));
    m_larger = new QToolButton(stepper);
    m_larger->setObjectName(QStringLiteral("fontLarger"));
    m_larger->setText(QStringLiteral("+"));
    m_larger->setAccessibleName(TrApp::tr("字号增大"));
    stepperLayout->addWidget(m_fontSize);
    stepperLayout->addWidget(m_smaller);
    stepperLayout->addWidget(m_larger);
    stepperLayout->addStretch(1);
    connect(m_smaller, &QToolButton::clicked, this, [this] { stepFontSize(-1); });
    connect(m_larger, &QToolButton::clicked, this, [this] { stepFontSize(+1); });
    sizeRow->addWidget(fieldLabel(TrApp::tr("字号"), stepper, section));
    sizeRow->addWidget(stepper, 1);
    section->rows()->addLayout(sizeRow);

    auto* spacingRow = new QHBoxLayout;
    auto* spacingField = new QWidget(section);
    auto* spacingLayout = new QHBoxLayout(spacingField);
    spacingLayout->setContentsMargins(0, 0, 0, 0);
    spacingLayout->setSpacing(8);
    auto* tight = new QLabel(TrApp::tr("紧"), spacingField);
    tight->setFont(SettingsStyle::caption2Font());
    m_spacing = new QSlider(Qt::Horizontal, spacingField);
    m_spacing->setObjectName(QStringLiteral("lineSpacing"));
    m_spacing->setRange(0, maximumLineSpacing);
    m_spacing->setSingleStep(1);
    m_spacing->setPageStep(1);
    m_spacing->setMaximumWidth(180);
    auto* loose = new QLabel(TrApp::tr("松"), spacingField);
    loose->setFont(SettingsStyle::caption2Font());
    m_spacingValue = SettingsStyle::captionLabel(QString(), QStringLiteral("secondary"), false, spacingField);
    m_spacingValue->setObjectName(QStringLiteral("lineSpacingValue"));
    m_spacingValue->setFixedWidth(34);
    m_spacingValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spacingLayout->addWidget(tight);
    spacingLayout->addWidget(m_spacing);
    spacingLayout->addWidget(loose);
    spacingLayout->addWidget(m_spacingValue);
    spacingLayout->addStretch(1);
    // Each step while it is dragged is one change; values set by the pane
    // itself are set with the slider's signals blocked.
    connect(m_spacing, &QSlider::valueChanged, this, [this](int value) {
        OverlayStyle next = m_style;
        next.lineSpacing = value;
        change(next);
    });
    spacingRow->addWidget(fieldLabel(TrApp::tr("行间距"), m_spacing, section));
    spacingRow->addWidget(spacingField, 1);
    section->rows()->addLayout(spacingRow);

    section->setFooter(TrApp::tr("作用于浮层里显示的译文/结果。按钮条不受影响 —— 它只有图标。"));
    return section;
}

void AppearancePaneView::change(const OverlayStyle& next)
{
    if (next == m_style) {
        refresh();
        return;
    }
    m_style = next;
    // The running overlays first: they compare the new style with the live one
    // they find, which the preview is about to overwrite.
    if (m_context.onOverlayStyleChanged) {
        m_context.onOverlayStyleChanged(m_style);
    }
    refresh();
    renderPreview();
}

void AppearancePaneView::stepFontSize(int direction)
{
    // A size off the grid steps onto it: 13.5 goes to 14 or 13.
    const double stepped = direction > 0 ? std::floor(m_style.fontSize) + 1 : std::ceil(m_style.fontSize) - 1;
    OverlayStyle next = m_style;
    next.fontSize = std::clamp(stepped, double(minimumFontSize), double(maximumFontSize));
    change(next);
}

void AppearancePaneView::setPreviewShape(PreviewShape shape)
{
    if (shape == m_previewShape) {
        return;
    }
    m_previewShape = shape;
    refresh();
    renderPreview();
}

void AppearancePaneView::renderPreview()
{
    m_preview->render(m_style, m_previewShape == PreviewShape::message);
}

void AppearancePaneView::refresh()
{
    m_preview->setFixedHeight(m_previewShape == PreviewShape::message ? 150 : 90);
    setChecked(m_shapeGroup, m_previewShape == PreviewShape::message ? 1 : 0);
    setChecked(m_surfaceGroup, int(surfaceSegments.indexOf(m_style.surface)));
    m_glassNote->setVisible(m_style.surface == OverlayStyle::Surface::glass && !m_context.liquidGlassAvailable);
    setChecked(m_sizeGroup, int(OverlayStyle::allPopupSizes().indexOf(m_style.popupSize)));
    const OverlayStyle::Metrics metrics = m_style.metrics();
    m_metrics->setText(TrApp::tr("图标 %1 pt，按钮 %2×%3 pt")
                           .arg(qint64(metrics.iconSize))
                           .arg(qint64(metrics.buttonWidth))
                           .arg(qint64(metrics.capsuleHeight)));
    for (int i = 0; i < m_swatches.size(); ++i) {
        const bool chosen = OverlayStyle::allAccents().value(i) == m_style.accent;
        m_swatches[i]->setChecked(chosen);
        // The colours are one Tab stop, the chosen one; the arrow keys reach the others.
        m_swatches[i]->setFocusPolicy(chosen ? Qt::StrongFocus : Qt::ClickFocus);
    }
    m_accentName->setText(OverlayStyle::displayName(m_style.accent));
    {
        const QSignalBlocker block(m_font);
        m_font->setCurrentIndex(std::max(0, m_font->findData(familyName(m_style.fontName.value_or(QString())))));
    }
    m_fontSize->setText(wholePoints(m_style.fontSize));
    m_smaller->setEnabled(m_style.fontSize > minimumFontSize);
    m_larger->setEnabled(m_style.fontSize < maximumFontSize);
    {
        const QSignalBlocker block(m_spacing);
        m_spacing->setValue(int(std::lround(std::clamp(m_style.lineSpacing, 0.0, double(maximumLineSpacing)))));
    }
    m_spacingValue->setText(wholePoints(m_style.lineSpacing));
    m_spacing->setAccessibleDescription(m_spacingValue->text());
    m_fontSize->setAccessibleName(TrApp::tr("字号"));
}

} // namespace qelt
