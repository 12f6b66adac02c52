#include "ui/MainWindow.h"

#include "import/FailureGuard.h"
#include "ui/BatchTakeOver.h"
#include "ui/BrowserSplitter.h"
#include "ui/DesignScale.h"
#include "ui/GlobeIcon.h"
#include "ui/LogbookStatusLine.h"
#include "ui/MainWindowDisplays.h"
#include "ui/NewWindowRedirectPage.h"
#include "ui/RouteCheckList.h"
#include "ui/SeenRoutesRun.h"
#include "ui/SiteAddress.h"
#include "ui/TabChain.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

constexpr int ClientWidth = 776;
constexpr int ClientHeight = 628;
constexpr int UpperPaneHeight = 273;
constexpr int LowerPaneHeight = 140;
constexpr int ControlStripHeight = 212;
constexpr int SplitterBarHeight = 3;

QFont windowFont()
{
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// The window's size as drawn, no taller than the room the screen leaves beside its panels. Only
// the browsers give up height (the import strip's is fixed); the width stays, since a narrower
// window would cut the strip.
QSize fittedToScreen(const QWidget &window, const QSize &wanted)
{
    const QScreen *screen = window.screen();
    if (!screen)
        return wanted;
    return {wanted.width(), std::min(wanted.height(), screen->availableGeometry().height())};
}

template<typename Widget>
Widget *makeControl(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *control = new Widget(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    return control;
}

QFrame *makePanel(QWidget *parent, const char *name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    return panel;
}

// A browser filling its panel inside the panel's 1-pixel frame.
QWebEngineView *makeBrowser(QFrame *panel, const char *name)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *browser = new QWebEngineView(panel);
    browser->setObjectName(QLatin1String(name));
    layout->addWidget(browser);
    return browser;
}

QLabel *makeRouteLabel(QWidget *parent, const char *name, int left, int top)
{
    auto *label = makeControl<QLabel>(parent, name, QRect(left, top, 0, 0));
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(palette);
    label->setText(QStringLiteral(" "));
    label->adjustSize();
    return label;
}

// A wrapping label at its design place and size, made for the given number of lines. Where the font
// is larger than the one the layout was drawn for, the label grows, to the right up to rightLimit,
// so that its text still fits in those lines.
QLabel *makeWrappingLabel(QWidget *parent, const char *name, const QRect &design, int lines, const QString &text,
                          int rightLimit)
{
    auto *label = makeControl<QLabel>(parent, name, design);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(text);
    const int height = std::max(design.height(), lines * label->fontMetrics().height());
    int width = design.width();
    while (width < rightLimit - design.left() && label->heightForWidth(width) > height)
        ++width;
    label->resize(width, height);
    return label;
}

QPlainTextEdit *makeMemo(QWidget *parent, const char *name, const QRect &geometry,
                         Qt::ScrollBarPolicy verticalScrollBar)
{
    auto *memo = makeControl<QPlainTextEdit>(parent, name, geometry);
    memo->setTabChangesFocus(true);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(verticalScrollBar);
    memo->setPlainText(QLatin1String(name) + u'\n');
    return memo;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    buildLayout();
    m_displays = std::make_unique<MainWindowDisplays>(MainWindowDisplays::Controls{
        .area = LabelGebiet,
        .summit = LabelGipfel,
        .routeName = LabelWeg,
        .grade = LabelGrad,
        .routeKey = LabelREG,
        .pageComments = Memo2,
        .storedComments = Memo1,
        .newComments = Memo3,
        .candidates = CheckListBoxWege,
        .candidatesHeading = Label1,
        .newRouteHeading = Label2,
        .newRouteBox = CheckBox1,
        .takeOverButton = BitBtn1,
        .saveButton = SpeedButton2,
        .window = this,
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::bindWorkflow(ImportWorkflow &workflow, const std::function<void()> &openRoutes)
{
    m_workflow = &workflow;
    bindEvents();
    FormCreate(openRoutes);
}

MainWindowDisplays &MainWindow::displays()
{
    return *m_displays;
}

void MainWindow::buildLayout()
{
    setWindowTitle(QStringLiteral("Steigheft - %1 Datenbank-Klient").arg(SiteAddress::websiteName()));
    setFont(windowFont());
    // Every place and size below is drawn at 96 dots per inch.
    const DesignScale px(*this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Splitter1 = new BrowserSplitter(this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(px.span(UpperPaneHeight, SplitterBarHeight));
    Panel2 = makePanel(Splitter1, "Panel2");
    Panel3 = makePanel(Splitter1, "Panel3");
    // The panes may shrink to nothing; the splitter's own rules keep the lower one at 30 pixels.
    Panel2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    Panel3->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    Panel3->setMinimumHeight(Splitter1->minimumPane());
    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(Panel3);
    Splitter1->setCollapsible(0, true);
    Splitter1->setCollapsible(1, false);
    // A change of the window's height goes to the lower browser only.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({px(UpperPaneHeight), px.span(UpperPaneHeight + SplitterBarHeight, LowerPaneHeight)});
    layout->addWidget(Splitter1, 1);

    WebBrowser1 = makeBrowser(Panel2, "WebBrowser1");
    WebBrowser2 = makeBrowser(Panel3, "WebBrowser2");
    WebBrowser1->setPage(new NewWindowRedirectPage(QWebEngineProfile::defaultProfile(), *WebBrowser2, WebBrowser1));

    Panel4 = makePanel(this, "Panel4");
    Panel4->setFixedHeight(px.span(ClientHeight - ControlStripHeight, ControlStripHeight));
    layout->addWidget(Panel4);

    // Below the import strip, so that no control of the layout moves: the window is that much taller.
    m_logbookLine = new LogbookStatusLine(this);
    layout->addWidget(m_logbookLine);
    resize(fittedToScreen(*this, QSize(px(ClientWidth), px(ClientHeight) + m_logbookLine->height())));

    SpeedButton1 = makeControl<QToolButton>(Panel4, "SpeedButton1", px(QRect(6, 4, 133, 25)));
    SpeedButton1->setText(u'&' + SiteAddress::websiteName());
    SpeedButton1->setIcon(globeIcon());
    SpeedButton1->setIconSize(px(QSize(16, 16)));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);

    BitBtn1 = makeControl<QPushButton>(Panel4, "BitBtn1", px(QRect(6, 32, 133, 25)));
    BitBtn1->setText(QStringLiteral("&Daten Übernehmen"));
    BitBtn1->setEnabled(false);

    // The batch take-over, in the free space under the take-over button.
    BitBtnAlleWege = makeControl<QPushButton>(Panel4, "BitBtnAlleWege", px(QRect(6, 60, 133, 25)));
    BitBtnAlleWege->setText(QStringLiteral("&Alle Wege dieser Seite"));

    // Its companion for the whole logbook, at the foot of the strip, under the route's labels.
    BitBtnMeineWege = makeControl<QPushButton>(Panel4, "BitBtnMeineWege", px(QRect(6, 182, 133, 25)));
    BitBtnMeineWege->setText(QStringLiteral("Neues auf &meinen Wegen"));
    // Wider than its companion where the font needs it; the memos begin at 224.
    BitBtnMeineWege->resize(std::clamp(BitBtnMeineWege->sizeHint().width(), px(133), px(212)), px(25));

    // Created before the memos, so that a long text runs under Memo3.
    LabelGebiet = makeRouteLabel(Panel4, "LabelGebiet", px(8), px(88));
    LabelGipfel = makeRouteLabel(Panel4, "LabelGipfel", px(8), px(104));
    LabelWeg = makeRouteLabel(Panel4, "LabelWeg", px(8), px(120));
    LabelGrad = makeRouteLabel(Panel4, "LabelGrad", px(8), px(136));
    LabelREG = makeRouteLabel(Panel4, "LabelREG", px(12), px(160));

    Label111 = makeControl<QLabel>(Panel4, "Label111", px(QRect(224, 4, 0, 0)));
    Label111->setText(QStringLiteral("Neue &Einträge"));
    Label111->adjustSize();

    // Memo2 and Memo1 show the page's comment lines and the route's stored comments; Memo3,
    // the list of new entries, covers them.
    Memo2 = makeMemo(Panel4, "Memo2", px(QRect(224, 100, 329, 17)), Qt::ScrollBarAlwaysOn);
    Memo1 = makeMemo(Panel4, "Memo1", px(QRect(224, 128, 329, 77)), Qt::ScrollBarAlwaysOff);
    Memo3 = makeMemo(Panel4, "Memo3", px(QRect(224, 20, 329, 185)), Qt::ScrollBarAlwaysOff);
    Memo3->raise();

    Panel5 = makeControl<QFrame>(Panel4, "Panel5", px(QRect(568, 12, 5, 193)));
    Panel5->setFrameStyle(QFrame::VLine | QFrame::Sunken);

    const int stripRight = px(ClientWidth - 4);
    Label1 = makeWrappingLabel(Panel4, "Label1", px(QRect(584, 8, 154, 26)), 2,
                               QStringLiteral("Einem der bereits gespeicherten Wege zu&ordnen"), stripRight);
    Label1->hide();

    CheckListBoxWege = makeControl<RouteCheckList>(Panel4, "CheckListBoxWege", px(QRect(584, 36, 169, 97)));
    CheckListBoxWege->hide();

    Label2 = makeWrappingLabel(Panel4, "Label2", px(QRect(584, 144, 125, 13)), 1,
                               QStringLiteral("Als neuen Weg speichern."), stripRight);
    Label2->hide();

    CheckBox1 = makeControl<QCheckBox>(Panel4, "CheckBox1", px(QRect(588, 160, 97, 17)));
    CheckBox1->setText(QStringLiteral("&Neuer Weg"));
    CheckBox1->hide();

    SpeedButton2 = makeControl<QToolButton>(Panel4, "SpeedButton2", px(QRect(584, 184, 173, 22)));
    SpeedButton2->setText(QStringLiteral("&Speichern"));
    SpeedButton2->setFocusPolicy(Qt::NoFocus);
    SpeedButton2->setEnabled(false);

    // Memo2 and Memo1 lie unseen under Memo3 and take no focus.
    Memo2->setFocusPolicy(Qt::NoFocus);
    Memo1->setFocusPolicy(Qt::NoFocus);
    applyTabOrder();
    // A browser makes the widget that takes its focus with its first page, and that widget joins
    // the Tab chain wherever it is made: the order is set again once it is there.
    for (QWebEngineView *browser : {WebBrowser1, WebBrowser2})
        connect(browser, &QWebEngineView::loadFinished, this, &MainWindow::applyTabOrder);

    // The keyboard reaches what the mouse reaches: the focus-less buttons by their mnemonics, the
    // list and the new entries through their headings.
    Label111->setBuddy(Memo3);
    Label1->setBuddy(CheckListBoxWege);
    nameForScreenReaders();
}

QList<QWidget *> MainWindow::tabChain() const
{
    // Reading order: the browsers, then the strip's columns from left to right, then the logbook line.
    QList<QWidget *> chain{WebBrowser1, WebBrowser2, BitBtn1, BitBtnAlleWege, BitBtnMeineWege, Memo3, CheckListBoxWege, CheckBox1};
    return chain << m_logbookLine->tabStops();
}

void MainWindow::applyTabOrder()
{
    const QList<QWidget *> chain = tabChain();
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

bool MainWindow::focusNextPrevChild(bool next)
{
    return moveFocusAlong(tabChain(), next) || QWidget::focusNextPrevChild(next);
}

void MainWindow::nameForScreenReaders()
{
    const std::initializer_list<std::pair<QWidget *, const char *>> names{
        {WebBrowser1, "Website"},
        {WebBrowser2, "Wegseite"},
        {SpeedButton1, "Website öffnen"},
        {BitBtn1, "Daten Übernehmen"},
        {BitBtnAlleWege, "Alle Wege dieser Seite"},
        {BitBtnMeineWege, "Neues auf meinen Wegen"},
        {LabelGebiet, "Gebiet"},
        {LabelGipfel, "Gipfel"},
        {LabelWeg, "Weg"},
        {LabelGrad, "Grad"},
        {LabelREG, "Wegschlüssel"},
        {Label111, "Neue Einträge"},
        {Memo2, "Kommentare der Seite"},
        {Memo1, "Gespeicherte Kommentare"},
        {Memo3, "Neue Einträge"},
        {Label1, "Einem der bereits gespeicherten Wege zuordnen"},
        {CheckListBoxWege, "Gespeicherte Wege des Gipfels"},
        {Label2, "Als neuen Weg speichern."},
        {CheckBox1, "Neuer Weg"},
        {SpeedButton2, "Speichern"},
    };
    for (const auto &[control, name] : names)
        control->setAccessibleName(QString::fromUtf8(name));
}

void MainWindow::bindEvents()
{
    connect(SpeedButton1, &QToolButton::clicked, this, &MainWindow::SpeedButton1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &MainWindow::BitBtn1Click);
    connect(CheckListBoxWege, &RouteCheckList::itemChosen, this, &MainWindow::CheckListBoxWegeClick);
    // clicked comes from the user only; program-made ticks go through the workflow's tick rule.
    connect(CheckBox1, &QCheckBox::clicked, this, &MainWindow::CheckBox1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &MainWindow::SpeedButton2Click);
    // Queued: the reset runs once the browser has handed the new window over.
    connect(static_cast<NewWindowRedirectPage *>(WebBrowser1->page()), &NewWindowRedirectPage::newWindowRedirected,
            this, &MainWindow::WebBrowser1NewWindow2, Qt::QueuedConnection);
}

void MainWindow::bindBatchTakeOver(BatchTakeOver &batch)
{
    m_batch = &batch;
    connect(BitBtnAlleWege, &QPushButton::clicked, this, &MainWindow::BitBtnAlleWegeClick);
    connect(&batch, &BatchTakeOver::openRequested, this, &MainWindow::openInLowerBrowser);
}

void MainWindow::bindSeenRoutes(SeenRoutesRun &run)
{
    m_seenRoutes = &run;
    connect(BitBtnMeineWege, &QPushButton::clicked, this, &MainWindow::BitBtnMeineWegeClick);
}

void MainWindow::FormCreate(const std::function<void()> &openRoutes)
{
    runGuarded(*m_displays, [this, &openRoutes] {
        m_workflow->clearPageLines();
        openRoutes();
        m_workflow->fillAreaNames();
        m_displays->newComments().clear();
    });
}

void MainWindow::SpeedButton1Click()
{
    runGuarded(*m_displays, [this] {
        WebBrowser1->load(SiteAddress::startPageUrl());
        BitBtn1->setEnabled(true);
    });
}

void MainWindow::WebBrowser1NewWindow2()
{
    runGuarded(*m_displays, [this] { m_workflow->reset(); });
}

void MainWindow::BitBtn1Click()
{
    runGuarded(*m_displays, [this] { m_workflow->takeOver(); });
}

void MainWindow::CheckListBoxWegeClick()
{
    runGuarded(*m_displays, [this] { m_workflow->pickCandidate(chosenCandidate()); });
}

std::optional<ChosenCandidate> MainWindow::chosenCandidate() const
{
    const QList<QListWidgetItem *> selected = CheckListBoxWege->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return ChosenCandidate{CheckListBoxWege->row(selected.first()), selected.first()->text()};
}

void MainWindow::CheckBox1Click()
{
    runGuarded(*m_displays, [this] { m_workflow->markAsNew(CheckBox1->isChecked()); });
}

void MainWindow::SpeedButton2Click()
{
    runGuarded(*m_displays, [this] {
        if (!m_gradeInput)
            throw Failure(QStringLiteral("Der Dialog für fehlende Grade ist nicht vorhanden"));
        m_workflow->save(*m_gradeInput);
    });
}

void MainWindow::BitBtnAlleWegeClick()
{
    runGuarded(*m_displays, [this] {
        if (!m_batch)
            throw Failure(QStringLiteral("Die Übernahme aller Wege ist nicht vorhanden"));
        m_batch->start();
    });
}

void MainWindow::BitBtnMeineWegeClick()
{
    runGuarded(*m_displays, [this] {
        if (!m_seenRoutes)
            throw Failure(QStringLiteral("Der Besuch der bekannten Wegseiten ist nicht vorhanden"));
        m_seenRoutes->start();
    });
}

void MainWindow::openInLowerBrowser(const QUrl &url)
{
    runGuarded(*m_displays, [this, &url] {
        WebBrowser2->load(url);
        m_workflow->reset();
    });
}
