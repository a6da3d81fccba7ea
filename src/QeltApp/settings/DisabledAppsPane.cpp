#include "QeltApp/settings/DesktopSeams.h"
#include "QeltApp/settings/DisabledAppsPaneState.h"
#include "QeltApp/settings/PaneKit.h"
#include "QeltApp/settings/SettingsPaneFactory.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltApp/settings/SettingsSymbols.h"
#include "QeltCore/Strings.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPalette>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qelt
{

namespace
{

// The application's icon from the icon theme (or the file its entry names);
// the generic application icon when it has none or is not installed.
QIcon applicationIcon(const QString& iconName, const QWidget* widget)
{
    QIcon icon;
    if (QFileInfo(iconName).isAbsolute()) {
        if (QFileInfo::exists(iconName)) {
            icon = QIcon(iconName);
        }
    } else if (!iconName.isEmpty()) {
        icon = QIcon::fromTheme(iconName);
    }
    if (icon.isNull()) {
        icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    }
    if (icon.isNull()) {
        icon = SettingsSymbols::icon(QStringLiteral("app"), SettingsStyle::secondaryColor(widget), 24);
    }
    return icon;
}

// One application: its icon, its name over its identifier.
QWidget* appRow(const DisabledApp& app, const QIcon& icon, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("disabledAppRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 2, 6, 2);
    line->setSpacing(8);
    auto* mark = new QLabel(row);
    mark->setPixmap(icon.pixmap(QSize(24, 24), row->devicePixelRatioF()));
    mark->setFixedSize(24, 24);
    mark->setScaledContents(true);
    line->addWidget(mark, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new QLabel(app.name, row);
    name->setTextFormat(Qt::PlainText);
    auto* id = SettingsStyle::captionLabel(app.bundleId, QStringLiteral("secondary"), false, row);
    id->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    texts->addWidget(id);
    line->addLayout(texts, 1);
    return row;
}

class DisabledAppsPane : public QWidget
{
public:
    DisabledAppsPane(const PaneInputs& inputs, QWidget* parent)
        : QWidget(parent)
        , m_state(*inputs.defaults)
        , m_seams(inputs.seams)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(12);

        auto* box = new QFrame(this);
        box->setObjectName(QStringLiteral("disabledAppsBox"));
        box->setFrameShape(QFrame::StyledPanel);
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(1, 1, 1, 1);
        boxColumn->setSpacing(0);

        m_list = new QListWidget(box);
        PaneKit::tintSelection(m_list);
        m_list->setObjectName(QStringLiteral("disabledAppsList"));
        m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_list->setFrameShape(QFrame::NoFrame);
        PaneKit::name(m_list, TrApp::tr("禁用划选的 app"));
        boxColumn->addWidget(m_list, 1);

        m_empty = new QWidget(m_list->viewport());
        m_empty->setObjectName(QStringLiteral("disabledAppsEmpty"));
        // The empty state fills the list's viewport whenever that is resized.
        auto* viewportLayout = new QVBoxLayout(m_list->viewport());
        viewportLayout->setContentsMargins(0, 0, 0, 0);
        viewportLayout->addWidget(m_empty);
        auto* emptyColumn = new QVBoxLayout(m_empty);
        emptyColumn->setSpacing(6);
        emptyColumn->addStretch(1);
        auto* emptyTitle = new QLabel(TrApp::tr("还没有禁用任何 app"), m_empty);
        emptyTitle->setAlignment(Qt::AlignCenter);
        SettingsStyle::followPalette(emptyTitle,
            [this, emptyTitle] { SettingsStyle::setTextColor(emptyTitle, SettingsStyle::secondaryColor(this)); });
        auto* emptyNote
            = SettingsStyle::captionLabel(TrApp::tr("Qelt 默认在所有 app 里响应划选；点 + 把不想被打扰的 app 加进名单"),
                QStringLiteral("tertiary"), true, m_empty);
        emptyNote->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(emptyTitle);
        emptyColumn->addWidget(emptyNote);
        emptyColumn->addStretch(1);

        auto* divider = new QFrame(box);
        divider->setFrameShape(QFrame::HLine);
        faintLine(divider);
        boxColumn->addWidget(divider);

        auto* bar = new QWidget(box);
        bar->setFixedHeight(24);
        auto* barLine = new QHBoxLayout(bar);
        barLine->setContentsMargins(0, 0, 0, 0);
        barLine->setSpacing(0);
        m_add = SymbolButton::plus(TrApp::tr("添加 app…"), bar);
        m_add->setObjectName(QStringLiteral("disabledAppsAdd"));
        m_remove = SymbolButton::minus(TrApp::tr("移除所选"), bar);
        m_remove->setObjectName(QStringLiteral("disabledAppsRemove"));
        barLine->addWidget(m_add);
        barLine->addWidget(barDivider(bar));
        barLine->addWidget(m_remove);
        barLine->addWidget(barDivider(bar));
        barLine->addStretch(1);
        boxColumn->addWidget(bar);
        column->addWidget(box, 1);

        auto* note = SettingsStyle::captionLabel(
            TrApp::tr("名单里的 app 不再响应划选：不读选区、不模拟 Ctrl+C、不弹浮层。Alt+R 与 Alt+T 快捷键不受影响。"),
            QStringLiteral("secondary"), true, this);
        note->setObjectName(QStringLiteral("disabledAppsNote"));
        column->addWidget(note);

        connect(m_add, &QToolButton::clicked, this, [this] { addApps(); });
        connect(m_remove, &QToolButton::clicked, this, [this] {
            m_state.removeSelected();
            refresh();
        });
        connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
            QSet<QString> selected;
            for (QListWidgetItem* item : m_list->selectedItems()) {
                selected.insert(item->data(Qt::UserRole).toString());
            }
            m_state.setSelection(std::move(selected));
            m_remove->setEnabled(m_state.canRemove());
        });
        refresh();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_empty->setGeometry(m_list->viewport()->rect());
    }

private:
    // A plain line in a faint shade of the text: at full strength it is drawn
    // black on light and white on dark, heavier than the list it closes.
    static void faintLine(QFrame* line)
    {
        line->setFrameShadow(QFrame::Plain);
        QPalette palette = line->palette();
        QColor colour = palette.color(QPalette::WindowText);
        colour.setAlphaF(0.22);
        palette.setColor(QPalette::WindowText, colour);
        line->setPalette(palette);
    }

    static QFrame* barDivider(QWidget* parent)
    {
        auto* line = new QFrame(parent);
        line->setFrameShape(QFrame::VLine);
        faintLine(line);
        line->setFixedHeight(14);
        return line;
    }

    void addApps()
    {
        if (!m_seams) {
            return;
        }
        const auto chosen = m_seams->openDesktopEntries(
            this, TrApp::tr("选择要禁用划选的 app"), DisabledAppsPaneState::pickerStart(), m_state.pickerFolders());
        if (!chosen) {
            return;
        }
        m_state.addFiles(*chosen);
        refresh();
    }

    void refresh()
    {
        const QSignalBlocker block(m_list);
        m_list->clear();
        for (const DisabledApp& app : m_state.apps()) {
            auto* item = new QListWidgetItem(m_list);
            item->setData(Qt::UserRole, app.bundleId);
            item->setData(Qt::AccessibleTextRole, app.name);
            item->setData(Qt::AccessibleDescriptionRole, app.bundleId);
            QWidget* row = appRow(app, applicationIcon(m_state.iconName(app.bundleId), this), m_list);
            item->setSizeHint(row->sizeHint());
            m_list->setItemWidget(item, row);
            item->setSelected(m_state.selection().contains(app.bundleId));
        }
        m_empty->setVisible(m_state.apps().empty());
        m_empty->setGeometry(m_list->viewport()->rect());
        m_remove->setEnabled(m_state.canRemove());
    }

    DisabledAppsPaneState m_state;
    DesktopSeams* m_seams;
    QListWidget* m_list = nullptr;
    QWidget* m_empty = nullptr;
    SymbolButton* m_add = nullptr;
    SymbolButton* m_remove = nullptr;
};

} // namespace

QWidget* buildDisabledAppsPane(const PaneInputs& inputs, QWidget* parent)
{
    return new DisabledAppsPane(inputs, parent);
}

} // namespace qelt
