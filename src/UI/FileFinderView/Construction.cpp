// The view tree around the two outlines: toolbar, filter bar, path bar, divider, accent
// bars, splitters and status line, and how each control is wired.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>

#include "Services/Settings.h"
#include "UI/SidebarView.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FocusableCheckButton.h"
#include "UI/SearchField.h"
#include "UI/FileFinderView/LayoutFrames.h"
#include "UI/FileFinderView/Splitters.h"
#include "UI/FileFinderView/SystemColors.h"
#include "platform/Geometry.h"
#include "platform/ShownText.h"
#include "platform/SymbolImage.h"

using platform::Frame;

namespace {

constexpr int kToolbarSymbolSize = 16;
// The toolbar's images stand on a transparent band of this height, nudging them up.
constexpr int kToolbarIconExtraHeight = 4;
constexpr int kTypeSymbolSize = 14;
const char* const kTintProperty = "contentTint";
const char* const kSymbolProperty = "symbolImage";
const char* const kLabelBlackProperty = "labelBlack";
const char* const kStyledOnProperty = "styledOn";

QWidget* MakeFilledView(QWidget* parent, const QColor& color) {
    auto* view = new QWidget(parent);
    view->setAutoFillBackground(true);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, color);
    view->setPalette(pal);
    return view;
}

QWidget* MakeBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setAutoFillBackground(true);
    return bar;
}

QString Rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

struct ToolbarButtonSpec {
    double x;
    const char* title;
    const char* symbol;
    const char* tooltip;
    bool toggle;
    QColor tint;
};

} // namespace

QIcon FileFinderView::ToolbarIcon(const QString& symbol, int extraHeight) {
    return platform::OnBand(platform::SymbolImage(symbol), kToolbarSymbolSize, extraHeight);
}

void FileFinderView::SetContentTint(QToolButton* button, const QColor& tint) {
    button->setProperty(kTintProperty, tint);
    const QIcon symbol = button->property(kSymbolProperty).value<QIcon>();
    if (symbol.isNull()) return;
    // A template image: drawn in the tint, or in the text colour without one.
    const QColor color = tint.isValid() ? tint : button->palette().color(QPalette::ButtonText);
    button->setIcon(platform::TintedIcon(symbol, color));
}

QColor FileFinderView::ContentTint(const QToolButton* button) { return button->property(kTintProperty).value<QColor>(); }

void FileFinderView::StyleToolbarButton(QToolButton* button, bool on) {
    const QColor tint = ContentTint(button);
    const QColor color = tint.isValid() ? tint : finder::kSystemBlue;
    const QString text = button->property(kLabelBlackProperty).toBool() ? QStringLiteral("color: black;") : QString();
    button->setProperty(kStyledOnProperty, on);
    if (on) {
        // The padding takes back the border's width: the title keeps the room and the place it
        // has when off ("Hover Preview" barely fits the 96-point frame).
        button->setStyleSheet(QStringLiteral("QToolButton { border-radius: 5px; background: %1; border: 1.5px solid %2; padding: -1.5px; %3 }")
                                  .arg(Rgba(color, 0.12), Rgba(color, 1.0), text));
    } else {
        button->setStyleSheet(QStringLiteral("QToolButton { border-radius: 5px; background: transparent; border: 0px; padding: 0px; %1 }").arg(text));
    }
}

void FileFinderView::StyleTypeButton(QToolButton* button, bool on) {
    button->setProperty(kStyledOnProperty, on);
    const QString border = on ? QStringLiteral("1.5px solid %1").arg(Rgba(finder::kSystemBlue, 1.0)) : QStringLiteral("1.5px solid transparent");
    const QString text = on ? QStringLiteral("color: %1;").arg(Rgba(finder::kSystemBlue, 1.0)) : QString();
    // A narrow padding: at the usual window size every kind's title fits the strip.
    button->setStyleSheet(QStringLiteral("QToolButton { border-radius: 5px; border: %1; background: rgba(128,128,128,0.10); "
                                         "padding: 0px; %2 }").arg(border, text));
    // Tinted after the style sheet: a symbol without a tint takes the title's colour, which the
    // sheet of the on look had made blue.
    SetContentTint(button, on ? finder::kSystemBlue : QColor());
}

void FileFinderView::SetToolbarButtonLabelBlack(QToolButton* button) {
    // Toolbar titles stay black in every appearance.
    button->setProperty(kLabelBlackProperty, true);
    StyleToolbarButton(button, button->property(kStyledOnProperty).toBool());
}

QComboBox* FileFinderView::MakePopUp(QWidget* parent, const Frame& frame, double parentHeight) {
    auto* popup = new QComboBox(parent);
    popup->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
    popup->setGeometry(platform::ToQtRect(frame, parentHeight));
    popup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    popup->setMinimumContentsLength(4);
    // A click chooses without taking the keys from the file list, as the type buttons do.
    popup->setFocusPolicy(Qt::TabFocus);
    return popup;
}

QToolButton* FileFinderView::MakeTypeButton(const QString& title, const QIcon& image) {
    auto* button = new QToolButton(TypeStripView);
    button->setText(platform::MenuText(title));
    button->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCheckable(true);
    button->setIconSize(QSize(kTypeSymbolSize, kTypeSymbolSize));
    if (!image.isNull()) {
        button->setProperty(kSymbolProperty, image);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        SetContentTint(button, QColor());
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    // Styled now: its size is measured before its state is shown.
    StyleTypeButton(button, false);
    return button;
}

void FileFinderView::BuildUI() {
    const double W = width(), H = height();
    using namespace finder;

    // Toolbar.
    ToolbarView = MakeBar(this);
    ToolbarView->setGeometry(platform::ToQtRect({0, H - kToolbarHeight, W, kToolbarHeight}, H));
    const ToolbarButtonSpec specs[] = {
        {kResetFiltersX, "Reset Filters", "xmark.circle", "Reset all filters", false, QColor()},
        {kSidebarButtonX, "Sidebar", "sidebar.left", "Toggle sidebar", true, kSystemBlue},
        {kDualPaneButtonX, "Dual Pane", "rectangle.split.2x1", "Toggle dual pane", true, kSystemBlue},
        {kIconPreviewButtonX, "Icon Preview", "photo.on.rectangle", "Toggle icon previews", true, kSystemTeal},
        {kHoverPreviewButtonX, "Hover Preview", "magnifyingglass", "Toggle hover preview", true, kSystemTeal},
    };
    const bool initial[] = {false, ShowSidebar, false, PreviewImages, HoverPreview};
    QToolButton* buttons[5] = {};
    for (int i = 0; i < 5; ++i) {
        const ToolbarButtonSpec& spec = specs[i];
        auto* b = new QToolButton(ToolbarView);
        b->setGeometry(platform::ToQtRect(ToolbarButtonFrame(spec.x), kToolbarHeight));
        b->setText(QString::fromUtf8(spec.title));
        b->setToolTip(QString::fromUtf8(spec.tooltip));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCheckable(spec.toggle);
        b->setChecked(spec.toggle && initial[i]);
        b->setFont(platform::SystemFont());
        b->setIconSize(QSize(kToolbarSymbolSize, kToolbarSymbolSize + kToolbarIconExtraHeight));
        const QIcon icon = ToolbarIcon(QString::fromUtf8(spec.symbol), kToolbarIconExtraHeight);
        if (!icon.isNull()) b->setProperty(kSymbolProperty, icon);
        SetContentTint(b, spec.tint);
        StyleToolbarButton(b, initial[i]);
        SetToolbarButtonLabelBlack(b);
        buttons[i] = b;
    }
    ResetFiltersButton = buttons[0];
    SidebarButton = buttons[1];
    DualPaneButton = buttons[2];
    IconPreviewButton = buttons[3];
    HoverPreviewButton = buttons[4];
    for (const double x : kToolbarSeparatorXs)
        MakeFilledView(ToolbarView, kSeparatorGrey)->setGeometry(platform::ToQtRect(ToolbarSeparatorFrame(x), kToolbarHeight));

    SearchBox = new SearchField(ToolbarView);
    SearchBox->setPlaceholderText(QStringLiteral("Search…"));
    SearchBox->setFont(platform::SystemFont());
    SearchBox->addAction(platform::SymbolImage(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    RecursiveCheckbox = new FocusableCheckButton(QStringLiteral("Include subfolders"), ToolbarView);
    SearchBox->OnTab = [this] { RecursiveCheckbox->setFocus(Qt::TabFocusReason); };
    RecursiveCheckbox->OnTab = [this] { FocusActivePane(); };
    RecursiveCheckbox->OnShiftTab = [this] {
        if (window()) SearchBox->setFocus(Qt::BacktabFocusReason);
    };
    RecursiveCheckbox->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
    RecursiveCheckbox->setToolTip(QStringLiteral("Search inside subfolders recursively"));
    RecursiveCheckbox->setChecked(left_.SearchRecursive);

    // Filter bar.
    FilterBarView = MakeBar(this);
    FilterBarView->setGeometry(platform::ToQtRect({0, H - kTopBands, W, kFilterBarHeight}, H));
    DatePopup = MakePopUp(FilterBarView, kDatePopupFrame, kFilterBarHeight);
    for (const DateRangeFilter d : AllDateRangeFilters()) DatePopup->addItem(Label(d));
    SizePopup = MakePopUp(FilterBarView, kSizePopupFrame, kFilterBarHeight);
    for (const SizeRangeFilter s : AllSizeRangeFilters()) SizePopup->addItem(Label(s));
    QWidget* separator = MakeFilledView(FilterBarView, kSeparatorGrey);
    separator->setObjectName(QStringLiteral("FilterSeparator"));
    separator->setGeometry(platform::ToQtRect(kFilterSeparatorFrame, kFilterBarHeight));
    TypeStripScrollView = new QScrollArea(FilterBarView);
    TypeStripScrollView->setFrameShape(QFrame::NoFrame);
    TypeStripScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TypeStripScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TypeStripScrollView->setWidgetResizable(false);
    TypeStripView = new QWidget;
    TypeStripScrollView->setWidget(TypeStripView);
    BuildTypeButtons();
    UpdateTypeButtonStates();

    // Status line.
    StatusLabel = new QLabel(this);
    StatusLabel->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
    StatusLabel->setTextInteractionFlags(Qt::NoTextInteraction);

    // Divider, splitters, accent bars, path bar.
    PaneDividerLine = MakeFilledView(this, kDividerGrey);
    PaneDividerLine->hide();
    PaneSplitterView = new PaneSplitter(this);
    PaneSplitterView->hide();
    LeftAccentBar = MakeFilledView(this, kSystemBlue);
    LeftAccentBar->hide();
    RightAccentBar = MakeFilledView(this, kSystemBlue);
    RightAccentBar->hide();
    PathBar = MakeBar(this);
    Sidebar = new SidebarView([this](const QString& folder) { NavigateToFolder(folder); }, this);
    Sidebar->setVisible(ShowSidebar);
    SidebarSplitterView = new SidebarSplitter(this);
    SidebarSplitterView->setVisible(ShowSidebar);

    // Later ones draw on top.
    for (QWidget* w : std::initializer_list<QWidget*>{StatusLabel, left_.ScrollView, PaneDividerLine, PathBar, right_.ScrollView,
                                                      PaneSplitterView, LeftAccentBar, RightAccentBar, Sidebar,
                                                      SidebarSplitterView, FilterBarView, ToolbarView})
        if (w) w->raise();

    for (const bool right : {false, true}) PaneFor(right).ScrollView->viewport()->installEventFilter(this);

    // Wiring.
    connect(ResetFiltersButton, &QToolButton::clicked, this, [this] { ResetAllFilters(); });
    connect(SidebarButton, &QToolButton::clicked, this, [this](bool on) { SetSidebarVisible(on); });
    connect(DualPaneButton, &QToolButton::clicked, this, [this] { ToggleDualPane(); });
    connect(HoverPreviewButton, &QToolButton::clicked, this, [this](bool on) { OnHoverPreviewClicked(on); });
    connect(IconPreviewButton, &QToolButton::clicked, this, [this](bool on) { SetIconPreview(on); });
    connect(SearchBox, &QLineEdit::textEdited, this, [this](const QString& text) { OnSearchTextEdited(text); });
    connect(RecursiveCheckbox, &QCheckBox::clicked, this, [this](bool on) { OnRecursiveCheckboxClicked(on); });
    connect(DatePopup, &QComboBox::activated, this, [this](int index) { OnDatePopupChosen(index); });
    connect(SizePopup, &QComboBox::activated, this, [this](int index) { OnSizePopupChosen(index); });
    // A pop-up is as wide as its chosen item needs: the filter bar is laid out again.
    for (QComboBox* popup : {DatePopup, SizePopup}) connect(popup, &QComboBox::currentIndexChanged, this, [this] { SetNeedsLayout(); });

    // The view's own key equivalent: Ctrl+L (exactly) puts the caret in the search field; so
    // does Ctrl+F, the search key of Linux file managers.
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_L, Qt::CTRL | Qt::Key_F}) {
        auto* focusSearch = new QShortcut(QKeySequence(key), this);
        focusSearch->setContext(Qt::WidgetWithChildrenShortcut);
        connect(focusSearch, &QShortcut::activated, this, [this] { SearchBox->setFocus(Qt::ShortcutFocusReason); });
    }
    InstallGoToShortcut();

    // A view gets its real size when it is first shown, and the resize then lays it out; one
    // that is never shown is laid out once events run.
    SetNeedsLayout();
}

void FileFinderView::OnHoverPreviewClicked(bool on) {
    HoverPreview = on;
    Settings::SetHoverPreview(on);
    StyleToolbarButton(HoverPreviewButton, on);
    if (!on) HideHoverPreview();
}

void FileFinderView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    // The resize that comes with the first show has laid the view out at this size; the
    // outlines fit their name columns as their viewports get their sizes.
    if (laidOutSize_ != size()) Layout();
    // The left outline takes the initial focus unless the window already chose one.
    if (QWidget* w = window(); w && w != this && !w->focusWidget()) left_.Outline->setFocus(Qt::OtherFocusReason);
}
