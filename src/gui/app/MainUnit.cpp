// SPDX-License-Identifier: Apache-2.0
// TMainForm: builds the window as designed, runs the conversions from its buttons, keeps the language.
#include "MainUnit.h"

#include "AboutBoxUnit.h"
#include "ApplicationTitle.h"
#include "CaptionFitting.h"
#include "ConversionJob.h"
#include "FileDialogs.h"
#include "FocusFrameStyle.h"
#include "GuiReporter.h"
#include "KeptSettings.h"
#include "MessageBoxes.h"
#include "PreviewDialog.h"
#include "RecentFolders.h"
#include "SettingSpinBox.h"
#include "WindowPlacement.h"
#include "runner/ConversionSummary.h"
#include "runner/Conversions.h"

#include "drawing/DrawingHeader.h"
#include "gui/localisation/FormTranslation.h"
#include "gui/localisation/QtText.h"
#include "gui/localisation/TranslateFUnit.h"
#include "gui/runner/BatchDialog.h"
#include "localisation/Halvern.h"
#include "localisation/MessageNumbers.h"
#include "localisation/Messages.h"
#include "localisation/Options.h"
#include "localisation/translateunit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

namespace ostrelo {

namespace {

// The window design: client area and the height of the top panel, in pixels.
constexpr int clientWidth = 577;
constexpr int clientHeight = 593;
constexpr int panelHeight = 279;
// Designed for Tahoma 8 point; on systems without it the condensed DejaVu face keeps the captions
// within the places the design gives them.
const QStringList formFontFamilies{
    QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")};
constexpr int formFontPoints = 8;
// The heights the design's controls have at 8 point.
constexpr int labelHeight = 16;
constexpr int fieldHeight = 21;
constexpr int checkBoxHeight = 17;
// The progress bar's resolution, and how often it is brought up to date while a conversion runs.
constexpr int progressSteps = 1000;
constexpr int progressInterval = 50; // milliseconds

const QString dxfFilter = QStringLiteral("DXF-Dateien (*.dxf)");
const QString dxfSuffix = QStringLiteral("dxf");

// In the window the decimal limit counts decimals kept after the point: a negative count, which the
// command line takes as rounding to tens or hundreds, is no choice a user of "decimal places" means.
constexpr SettingRule windowLimitDecimalRule{true, 0.0, 20.0, 0};

std::filesystem::path toPath(const QString& fileName) {
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

std::filesystem::path executableFolder() {
    return toPath(QCoreApplication::applicationDirPath());
}

} // namespace

TMainForm::TMainForm(const std::filesystem::path& programFolder, MessageBoxes* boxes, QWidget* parent)
    : QMainWindow(parent), m_boxes(boxes != nullptr ? boxes : &standardMessageBoxes()),
      m_fileChooser(&standardFileChooser()), m_arrayReporter(*m_boxes, nullptr) {
    setObjectName(QStringLiteral("MainForm"));
    // The focus frame has to be seen on every control of the window, and of the dialogs it opens.
    installFocusFrameStyle();
    createControls();
    createMenus();
    progpath = programFolder;
    FormCreate();
}

TMainForm::~TMainForm() {
    Reporter* current = setArrayReporter(m_previousArrayReporter);
    if (current != &m_arrayReporter)
        setArrayReporter(current);
}

void TMainForm::createControls() {
    QFont formFont;
    formFont.setFamilies(formFontFamilies);
    formFont.setPointSize(formFontPoints);
    setFont(formFont);
    setWindowTitle(QStringLiteral("Ostrelo 1.0"));

    // The designed client area scrolls where the screen is too small for it (placeOnScreen).
    ClientScroller = new QScrollArea(this);
    ClientScroller->setObjectName(QStringLiteral("ClientScroller"));
    ClientScroller->setFrameShape(QFrame::NoFrame);
    auto* clientArea = new QWidget;
    clientArea->setObjectName(QStringLiteral("ClientArea"));
    clientArea->setFixedSize(clientWidth, clientHeight);
    ClientScroller->setWidget(clientArea);
    ClientScroller->setFixedSize(clientArea->size());
    setCentralWidget(ClientScroller);

    Panel1 = new QWidget(clientArea);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, clientWidth, panelHeight);

    auto button = [this](const char* name, const QString& text, QStyle::StandardPixmap picture, QRect place) {
        auto* b = new QPushButton(style()->standardIcon(picture), text, Panel1);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(place);
        return b;
    };
    auto label = [this](const char* name, const QString& text, int x, int y, int width) {
        auto* l = new QLabel(text, Panel1);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(x, y, width, labelHeight);
        return l;
    };
    auto field = [this](const char* name, const SettingRule& rule, double step, QRect place, bool right) {
        auto* f = new SettingSpinBox(rule, step, Panel1);
        f->setObjectName(QString::fromLatin1(name));
        // Its only hint is its refusal, said in the current language (retranslate), no text of a design.
        f->setProperty(keepTextsProperty, true);
        f->setGeometry(place);
        if (right)
            f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return f;
    };

    const auto convertPicture = QStyle::SP_DialogOpenButton;
    BitBtn1 =
        button("BitBtn1", QStringLiteral("DXF Datei &konvertieren..."), convertPicture, {8, 8, 185, 33});
    AboutBtn = button("AboutBtn", QStringLiteral("Ü&ber..."), QStyle::SP_DialogHelpButton, {195, 8, 94, 33});
    BitBtn2 = button(
        "BitBtn2", QStringLiteral("&Linien in Polylinien konvertieren..."), convertPicture, {8, 40, 281, 33});
    BitBtn4 =
        button("BitBtn4", QStringLiteral("&Polylinien verbinden..."), convertPicture, {288, 40, 281, 33});
    // Below the exact arc test, whose tolerance it shares, and above the joining's tolerance.
    PrepareBtn =
        button("PrepareBtn", QStringLiteral("Umrisse vo&rbereiten..."), convertPicture, {288, 182, 281, 33});
    // Label3 ends before the check box beside it; the other captions may use the panel's width.
    Label3 = label("Label3",
                   QStringLiteral("&Maximale Abweichung von Line und Kreisbogen in DXF Einheiten:"),
                   8,
                   96,
                   336 - 8);
    AbweichEd = field("AbweichEd", settingrules::AbweichEd, 0.01, {8, 112, 73, fieldHeight}, true);
    LimitDecimalCheck = new QCheckBox(QStringLiteral("Limitiere &Dezimalstellen auf:"), Panel1);
    LimitDecimalCheck->setObjectName(QStringLiteral("LimitDecimalCheck"));
    LimitDecimalCheck->setGeometry(344, 96, 201, checkBoxHeight);
    LimitDecimalEd = field("LimitDecimalEd", windowLimitDecimalRule, 1, {344, 120, 121, fieldHeight}, false);
    Label1 = label("Label1", QStringLiteral("Kreisbogen an sovielen Stellen &testen:"), 8, 136, 561);
    TestEd = field("TestEd", settingrules::TestEd, 1, {8, 152, 73, fieldHeight}, true);
    Label2 = label("Label2", QStringLiteral("L&inie an sovielen Stellen testen:"), 8, 176, 336 - 8);
    Test2Ed = field("Test2Ed", settingrules::Test2Ed, 1, {8, 192, 73, fieldHeight}, true);
    Label4 =
        label("Label4",
              QStringLiteral(
                  "Akzeptiere eine Abweichung von &X DXF Einheiten, beim Zusammenfügen von Linienstückchen:"),
              8,
              216,
              561);
    AbweichLinEd = field("AbweichLinEd", settingrules::AbweichLinEd, 0.001, {8, 232, 97, fieldHeight}, true);
    // Each field is wide enough for the largest value it can hold (1000000.0000000 did not fit).
    for (SettingSpinBox* f : {AbweichEd, TestEd, Test2Ed, AbweichLinEd, LimitDecimalEd})
        f->resize(std::max(f->width(), f->widthForLargestValue()), f->height());
    // A tolerance of 0 converts nothing.
    AbweichEd->setZeroRefused(true);
    AbweichLinEd->setZeroRefused(true);
    // The drawing's units beside the tolerances, once a drawing that names them was chosen.
    const int unitsRight = 336;
    AbweichUnitLabel = label("AbweichUnitLabel",
                             QString(),
                             AbweichEd->geometry().right() + 6,
                             114,
                             unitsRight - AbweichEd->geometry().right() - 6);
    AbweichLinUnitLabel = label("AbweichLinUnitLabel",
                                QString(),
                                AbweichLinEd->geometry().right() + 6,
                                234,
                                clientWidth - AbweichLinEd->geometry().right() - 14);
    // Between the buttons and the settings: a tolerance that is large against the drawing just chosen.
    ToleranceWarningLabel = label("ToleranceWarningLabel", QString(), 8, 76, 561);
    ToleranceWarningLabel->setStyleSheet(QStringLiteral("color: #a00000"));
    // Their texts are said at run time in the language chosen (showUnitTexts), not taken from a design.
    for (QLabel* said : {AbweichUnitLabel, AbweichLinUnitLabel, ToleranceWarningLabel})
        said->setProperty(keepTextsProperty, true);
    ExactArcsCheck = new QCheckBox(QStringLiteral("&Exakte Bogenerkennung"), Panel1);
    ExactArcsCheck->setObjectName(QStringLiteral("ExactArcsCheck"));
    ExactArcsCheck->setGeometry(344, 152, 221, checkBoxHeight);
    // The forms for readers that ignore bulges, below the arc test.
    ArcsAsEntitiesCheck = new QCheckBox(QStringLiteral("Bögen als LI&NE und ARC schreiben"), Panel1);
    ArcsAsEntitiesCheck->setObjectName(QStringLiteral("ArcsAsEntitiesCheck"));
    ArcsAsEntitiesCheck->setGeometry(344, 172, 221, checkBoxHeight);
    CirclesCheck =
        new QCheckBox(QStringLiteral("Runde geschlossene Polylinien als &CIRCLE schreiben"), Panel1);
    CirclesCheck->setObjectName(QStringLiteral("CirclesCheck"));
    CirclesCheck->setGeometry(344, 192, 221, checkBoxHeight);
    // A row of their own below the joining tolerance: the curves and their smooth arcs.
    CurvesCheck = new QCheckBox(QStringLiteral("K&urven in Bögen umwandeln"), Panel1);
    CurvesCheck->setObjectName(QStringLiteral("CurvesCheck"));
    CurvesCheck->setGeometry(8, 258, 328, checkBoxHeight);
    SmoothCheck = new QCheckBox(QStringLiteral("glatt (&ohne Knicke)"), Panel1);
    SmoothCheck->setObjectName(QStringLiteral("SmoothCheck"));
    SmoothCheck->setGeometry(344, 258, 221, checkBoxHeight);
    // Beside the information button, above the joining: enabled once an arc conversion has drawn what it
    // changed.
    VorschauBtn = button(
        "VorschauBtn", QStringLiteral("&Vorschau"), QStyle::SP_FileDialogContentsView, {288, 8, 281, 33});
    VorschauBtn->setEnabled(false);

    AbweichEd->setValue(0.1);
    AbweichLinEd->setValue(0.01);
    TestEd->setValue(100);
    Test2Ed->setValue(100);
    LimitDecimalEd->setValue(4);

    Memo1 = new QPlainTextEdit(clientArea);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, panelHeight, clientWidth, clientHeight - panelHeight);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setPlainText(helpLines().join(u'\n'));

    OpenDialog1 = new FileDialogSettings(FileDialogSettings::Kind::Open, dxfFilter, dxfSuffix, this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    SaveDialog1 = new FileDialogSettings(FileDialogSettings::Kind::Save, dxfFilter, dxfSuffix, this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));

    // Tab follows the layout: row by row from the top, each row from the left.
    const QList<QWidget*> reading{BitBtn1,
                                  AboutBtn,
                                  VorschauBtn,
                                  BitBtn2,
                                  BitBtn4,
                                  AbweichEd,
                                  LimitDecimalCheck,
                                  LimitDecimalEd,
                                  TestEd,
                                  ExactArcsCheck,
                                  ArcsAsEntitiesCheck,
                                  Test2Ed,
                                  CirclesCheck,
                                  PrepareBtn,
                                  AbweichLinEd,
                                  CurvesCheck,
                                  SmoothCheck,
                                  Memo1};
    for (qsizetype k = 1; k < reading.size(); ++k)
        setTabOrder(reading[k - 1], reading[k]);

    // A label's mnemonic moves to its field.
    Label3->setBuddy(AbweichEd);
    Label1->setBuddy(TestEd);
    Label2->setBuddy(Test2Ed);
    Label4->setBuddy(AbweichLinEd);
    // Enter presses the button that has the focus, as Space does.
    for (QPushButton* b : {BitBtn1, AboutBtn, VorschauBtn, BitBtn2, BitBtn4, PrepareBtn})
        b->setAutoDefault(true);

    // A DXF file dropped anywhere on the window comes to the window, not to the field under it.
    setAcceptDrops(true);
    for (QWidget* control : clientArea->findChildren<QWidget*>())
        control->setAcceptDrops(false);

    connect(BitBtn1, &QPushButton::clicked, this, &TMainForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TMainForm::BitBtn2Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TMainForm::BitBtn4Click);
    connect(PrepareBtn, &QPushButton::clicked, this, &TMainForm::PrepareBtnClick);
    connect(AboutBtn, &QPushButton::clicked, this, &TMainForm::AboutBtnClick);
    connect(VorschauBtn, &QPushButton::clicked, this, &TMainForm::VorschauBtnClick);
    // The number of decimals means something only while the limit is on.
    LimitDecimalEd->setEnabled(LimitDecimalCheck->isChecked());
    connect(LimitDecimalCheck, &QCheckBox::toggled, LimitDecimalEd, &QWidget::setEnabled);
    connect(ExactArcsCheck, &QCheckBox::toggled, this, &TMainForm::ExactArcsCheckClick);
    // A refused field says why in the status line as soon as it is left.
    for (SettingSpinBox* f : settingFields())
        connect(f, &SettingSpinBox::refusalChanged, this, [this](const QString& reason) {
            if (m_job == nullptr && !reason.isEmpty())
                ProgressLabel->setText(reason);
        });

    // What the window keeps across starts, each with its key in settings.ini; the values they hold now
    // are the defaults.
    m_keptSettings = std::make_unique<KeptSettings>();
    m_keptSettings->add(AbweichEd, QStringLiteral("AbweichEd"));
    m_keptSettings->add(TestEd, QStringLiteral("TestEd"));
    m_keptSettings->add(Test2Ed, QStringLiteral("Test2Ed"));
    m_keptSettings->add(AbweichLinEd, QStringLiteral("AbweichLinEd"));
    m_keptSettings->add(LimitDecimalCheck, QStringLiteral("LimitDecimalCheck"));
    m_keptSettings->add(LimitDecimalEd, QStringLiteral("LimitDecimalEd"));
    m_keptSettings->add(ExactArcsCheck, QString::fromLatin1(exactArcsKey));
    m_keptSettings->add(ArcsAsEntitiesCheck, QString::fromLatin1(arcsAsEntitiesKey));
    m_keptSettings->add(CirclesCheck, QString::fromLatin1(circlesKey));
    m_keptSettings->add(CurvesCheck, QString::fromLatin1(curvesKey));
    m_keptSettings->add(SmoothCheck, QString::fromLatin1(smoothArcsKey));
    // Smooth arcs are written as polylines: with the forms for readers without bulges, only the curves'.
    auto smoothWritable = [this] {
        SmoothCheck->setEnabled(CurvesCheck->isChecked() ||
                                (!ArcsAsEntitiesCheck->isChecked() && !CirclesCheck->isChecked()));
    };
    smoothWritable();
    connect(ArcsAsEntitiesCheck, &QCheckBox::toggled, this, smoothWritable);
    connect(CirclesCheck, &QCheckBox::toggled, this, smoothWritable);
    connect(CurvesCheck, &QCheckBox::toggled, this, smoothWritable);
}

QList<SettingSpinBox*> TMainForm::settingFields() const {
    return {AbweichEd, TestEd, Test2Ed, AbweichLinEd, LimitDecimalEd};
}

void TMainForm::keepSetting(QWidget* control, const QString& key) {
    m_keptSettings->add(control, key);
}

void TMainForm::createMenus() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);

    auto item = [this](QMenu* menu, const char* name, const QString& text) {
        auto* action = new QAction(text, menu);
        action->setObjectName(QString::fromLatin1(name));
        menu->addAction(action);
        return action;
    };
    Stapel1 = new QMenu(QStringLiteral("St&apel"), MainMenu1);
    Stapel1->setObjectName(QStringLiteral("Stapel1"));
    MainMenu1->addMenu(Stapel1);
    Mehrere1 = item(Stapel1, "Mehrere1", QStringLiteral("&Mehrere Zeichnungen konvertieren..."));

    Sprache1 = new QMenu(QStringLiteral("&Sprache"), MainMenu1);
    Sprache1->setObjectName(QStringLiteral("Sprache1"));
    MainMenu1->addMenu(Sprache1);
    Deutsch1 = item(Sprache1, "Deutsch1", QStringLiteral("&Deutsch"));
    English1 = item(Sprache1, "English1", QStringLiteral("&English"));
    Franais1 = item(Sprache1, "Franais1", QStringLiteral("&Français"));
    Nederlands1 = item(Sprache1, "Nederlands1", QStringLiteral("&Nederlands"));
    Italian1 = item(Sprache1, "Italian1", QStringLiteral("&Italian"));
    Spanish1 = item(Sprache1, "Spanish1", QStringLiteral("&Spanish"));
    Portuguese1 = item(Sprache1, "Portuguese1", QStringLiteral("&Portuguese"));
    N1 = Sprache1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    bersetzen1 = item(Sprache1, "bersetzen1", QStringLiteral("Ü&bersetzen..."));

    // One group of radio items: one language is chosen at a time.
    m_radioLanguages = new QActionGroup(this);
    m_radioLanguages->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (QAction* radio : {Deutsch1, English1, Franais1, Nederlands1, Italian1, Spanish1, Portuguese1}) {
        radio->setCheckable(true);
        m_radioLanguages->addAction(radio);
    }

    Einstellungen1 = new QMenu(QStringLiteral("Einstellun&gen"), MainMenu1);
    Einstellungen1->setObjectName(QStringLiteral("Einstellungen1"));
    MainMenu1->addMenu(Einstellungen1);
    Standardwerte1 =
        item(Einstellungen1, "Standardwerte1", QStringLiteral("Auf &Standardwerte zurücksetzen"));

    Hilfe1 = new QMenu(QStringLiteral("&Hilfe"), MainMenu1);
    Hilfe1->setObjectName(QStringLiteral("Hilfe1"));
    MainMenu1->addMenu(Hilfe1);
    ber1 = item(Hilfe1, "ber1", QStringLiteral("Ü&ber..."));

    connect(Deutsch1, &QAction::triggered, this, &TMainForm::Deutsch1Click);
    connect(English1, &QAction::triggered, this, &TMainForm::English1Click);
    connect(Franais1, &QAction::triggered, this, &TMainForm::Franais1Click);
    connect(Nederlands1, &QAction::triggered, this, &TMainForm::Nederlands1Click);
    connect(Italian1, &QAction::triggered, this, &TMainForm::Italian1Click);
    connect(Spanish1, &QAction::triggered, this, &TMainForm::Spanish1Click);
    connect(Portuguese1, &QAction::triggered, this, &TMainForm::Portuguese1Click);
    connect(bersetzen1, &QAction::triggered, this, &TMainForm::bersetzen1Click);
    connect(ber1, &QAction::triggered, this, &TMainForm::ber1Click);
    connect(Standardwerte1, &QAction::triggered, this, &TMainForm::Standardwerte1Click);
    connect(Mehrere1, &QAction::triggered, this, &TMainForm::Mehrere1Click);

    createProgressBar();

    // F10 opens the first menu, as in other desktop programs; Alt alone is the style's to handle.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(
        menuKey, &QShortcut::activated, this, [this] { MainMenu1->setActiveAction(Sprache1->menuAction()); });
    // The conversions by their number, as the command line names them, and Quit.
    const QList<QPair<QPushButton*, QKeySequence>> conversionKeys{
        {BitBtn1, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {BitBtn2, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {BitBtn4, QKeySequence(Qt::CTRL | Qt::Key_3)},
        {PrepareBtn, QKeySequence(Qt::CTRL | Qt::Key_4)}};
    for (const auto& [conversionButton, keys] : conversionKeys) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, conversionButton, &QPushButton::click);
    }
    auto* quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quitKey, &QShortcut::activated, this, &QWidget::close);

    // Fixed border: the window keeps the size of its design, menu bar included.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Under the help text: what a conversion is doing (message 7 and a bar that moves with the work, with
// Cancel), what it did (message 9 and its summary) or that it was cancelled (message 8). Its texts are
// set at run time, so the walk of the form translation finds none of them.
void TMainForm::createProgressBar() {
    ProgressStatus = new QStatusBar(this);
    ProgressStatus->setObjectName(QStringLiteral("ProgressStatus"));
    ProgressStatus->setSizeGripEnabled(false);
    setStatusBar(ProgressStatus);
    ProgressLabel = new QLabel(ProgressStatus);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    ProgressLabel->setProperty(keepTextsProperty, true);
    // Two lines: message 9 and a long summary fit the designed width.
    ProgressLabel->setWordWrap(true);
    ProgressLabel->setFixedHeight(2 * ProgressLabel->fontMetrics().lineSpacing() + 4);
    ProgressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ProgressStatus->addWidget(ProgressLabel, 1);
    ProgressBar = new QProgressBar(ProgressStatus);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, progressSteps);
    ProgressBar->setFixedWidth(150);
    ProgressStatus->addPermanentWidget(ProgressBar);
    CancelBtn = new QPushButton(ProgressStatus);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setProperty(keepTextsProperty, true);
    // Enter presses it while it has the focus, as for the other buttons.
    CancelBtn->setAutoDefault(true);
    ProgressStatus->addPermanentWidget(CancelBtn);
    ProgressBar->hide();
    CancelBtn->hide();
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(progressInterval);
    connect(m_progressTimer, &QTimer::timeout, this, &TMainForm::showProgress);
    connect(CancelBtn, &QPushButton::clicked, this, &TMainForm::CancelBtnClick);
    // Esc cancels a running conversion, as the button does.
    auto* cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancelKey, &QShortcut::activated, this, &TMainForm::CancelBtnClick);
}

const QStringList& TMainForm::helpLines() {
    static const QStringList lines{
        QStringLiteral("Die Linien müssen in Form einer \"Polyline\" vorliegen."),
        QStringLiteral("Falls viele einzelne Linien vorliegen, müssen diese zunächst zu einer"),
        QStringLiteral("Polylinie verbunden werden. Falls viele einzelne Polylinien vorliegen,"),
        QStringLiteral("müssen diese zunächst verbunden werden."),
        QString(),
        QStringLiteral("Jeder Kreisbogen wird in x (z.B. 100) Teile und jede Linie wird"),
        QStringLiteral("in y (z.B. 100) Teile geteilt. Es wird für jede Teilungsstelle der"),
        QStringLiteral("Linie die am nächsten liegende Teilungsstelle des Kreisbogens gesucht."),
        QString(),
        QStringLiteral("Der Abstand zwischen Linie und Kreisbogen darf hier zwischen diesen"),
        QStringLiteral("zwei Punkten nicht größer als die maximale Abweichung sein."),
        QString(),
        QStringLiteral("Wenn in der DXF Datei große DXF Einheiten benutzt werden, muss"),
        QStringLiteral("die maximale Abweichung entsprechend größer gewählt werden."),
        QStringLiteral("Bei kleineren Einheiten entsprechend kleiner. Dies muss ausgetestet"),
        QStringLiteral("werden. Bei zu großen Wert werden auch gerade Linien in Kreisbögen"),
        QStringLiteral("umgewandelt. Bei zu kleinem Wert werden nicht alle Kreisbögen mehr "),
        QStringLiteral("erkannt."),
        QString(),
        QStringLiteral("Bei mehr Teststellen wird die Konvertierung entsprechend langsamer."),
        QStringLiteral("Die nötige Anzahl an Tests ist das Produkt aus den Teststellen für den Kreis"),
        QStringLiteral("und den Teststellen für die Line. "),
        QStringLiteral("Bei je 100 Teststellen werden also 100 x 100 = 10000 Tests durchgeführt."),
    };
    return lines;
}

void TMainForm::setForms(TAboutBox* aboutBox, TTranslateForm* translateForm) {
    m_aboutBox = aboutBox;
    m_translateForm = translateForm;
}

QList<QObject*> TMainForm::applicationForms() const {
    QList<QObject*> forms{const_cast<TMainForm*>(this)};
    if (m_aboutBox != nullptr)
        forms.append(m_aboutBox);
    if (m_translateForm != nullptr)
        forms.append(m_translateForm);
    return forms;
}

void TMainForm::FormCreate() {
    if (progpath.empty())
        progpath = executableFolder();
    // Every number the program reads or shows goes through from_chars/to_chars (core) and
    // SettingSpinBox, which use the point whatever the locale, so no process-wide format is changed.
    AbweichEd->setValue(0.1);
    AbweichLinEd->setValue(0.01);
    m_previousArrayReporter = setArrayReporter(&m_arrayReporter);
    // The options come first, so that a damaged table is reported in the language the user chose;
    // lookups go on in English until the first show, as at every start.
    LoadOptions();
    m_recentFolders.emplace(progpath);
    // A language chosen during the run takes effect at the next start, for Qt's texts as for ours.
    m_qtTranslations.install(languagesetto);
    GuiReporter reporter(*m_boxes, nullptr);
    language = languagesetto;
    initProgramTranslation(progpath, reporter);
    language = defaultLanguage;

    placeOnScreen();
}

void TMainForm::placeOnScreen() {
    QScreen* shownOn = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (shownOn == nullptr)
        return;
    // Until the window manager has framed the window, its frame is a guess: a title bar and thin borders.
    QMargins frame(4, 32, 4, 4);
    if (isVisible() && frameGeometry() != geometry())
        frame = QMargins(geometry().left() - frameGeometry().left(),
                         geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    const WindowPlacement placement =
        placeWithin(shownOn->availableGeometry(),
                    frame,
                    ClientScroller->widget()->size(),
                    menuBar()->sizeHint().height() + ProgressStatus->sizeHint().height(),
                    style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    ClientScroller->setFixedSize(placement.shownClient);
    adjustSize();
    move(placement.position);
}

void TMainForm::FormShow() {
    if (isfirsttime)
        return;
    isfirsttime = true;
    // The messages enter a fresh table with English chosen, whatever the stored language.
    language = 1;
    RegisterMessages();
    language = languagesetto;
    if (languagesetto != 0)
        TranslateComponents(applicationForms());
    setApplicationTitle(translateText(applicationTitle()));
    showRuntimeTexts();
    // A conversion named on the command line has run before any window was made (main), so there is
    // no command line left to examine here.
}

void TMainForm::clearRuntimeTexts() {
    // Tooltips of controls whose design texts the walk translates; set again by showRuntimeTexts.
    for (QPushButton* button : {BitBtn1, BitBtn2, BitBtn4, VorschauBtn})
        button->setToolTip(QString());
}

QString TMainForm::previewReasonText() const {
    if (m_previewReason.isEmpty())
        return {};
    // Only the size limit has a number; QString::arg on the others warns on standard error.
    const QString text = translateText(m_previewReason);
    return text.contains(QStringLiteral("%1")) ? text.arg(m_previewReasonNumber) : text;
}

void TMainForm::showRuntimeTexts() {
    // The keys of the conversions, in the words of Qt's translations ("Strg+1"); set after the walk,
    // since they are no texts of the table.
    BitBtn1->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_1).toString(QKeySequence::NativeText));
    BitBtn2->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_2).toString(QKeySequence::NativeText));
    BitBtn4->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_3).toString(QKeySequence::NativeText));
    PrepareBtn->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_4).toString(QKeySequence::NativeText));
    VorschauBtn->setToolTip(previewReasonText());
    showUnitTexts();
    for (SettingSpinBox* field : settingFields())
        field->retranslate();
    if (m_preview != nullptr)
        m_preview->retranslate(withoutMnemonics(VorschauBtn->text()));
    // A conversion under way goes on in the language chosen now.
    if (m_job != nullptr) {
        CancelBtn->setText(QCoreApplication::translate("QPlatformTheme", "Cancel"));
        showProgress();
    }
}

void TMainForm::FormClose() {
    SaveOptions();
}

void TMainForm::showEvent(QShowEvent* event) {
    const bool first = !isfirsttime;
    QMainWindow::showEvent(event);
    FormShow();
    fitCaptions(this);
    // Placed again once the window manager has put its frame around the window, whose size is known
    // only then.
    if (first)
        QTimer::singleShot(0, this, &TMainForm::placeOnScreen);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (m_job != nullptr) {
        // Closing cancels a running conversion, once the user agrees; its output is not written.
        if (m_boxes->question(this,
                              applicationTitle(),
                              messageText(message::CloseWhileConverting),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        m_job->cancel();
        m_job->wait();
        conversionFinished();
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

void TMainForm::LoadOptions() {
    languagesetto = defaultLanguage;
    language = defaultLanguage;
    dontchlang = true;
    English1->setChecked(true);
    dontchlang = false;

    languagesetto = ostrelo::LoadOptions(progpath);
    dontchlang = true;
    if (QAction* item = languageItem(languagesetto))
        item->setChecked(true);
    dontchlang = false;

    const QSettings settings(settingsFile(false), QSettings::IniFormat);
    m_keptSettings->load(settings);
}

void TMainForm::SaveOptions() {
    // A data folder that cannot be written loses this run's choice; there is nobody to tell at exit.
    ostrelo::SaveOptions(language, progpath);
    saveSettings();
}

void TMainForm::saveSettings() {
    QSettings settings(settingsFile(true), QSettings::IniFormat);
    m_keptSettings->save(settings);
}

void TMainForm::Standardwerte1Click() {
    m_keptSettings->resetToDefaults();
    saveSettings();
}

// Settings beyond the language live beside options.dat, in an ini file of their own: options.dat keeps
// the four bytes that other versions read.
QString TMainForm::settingsFile(bool create) const {
    return QString::fromStdString((GetProgramDir(create, progpath) / "settings.ini").string());
}

void TMainForm::ExactArcsCheckClick() {
    // The exact arc test has no test places.
    for (QWidget* sampling : std::initializer_list<QWidget*>{Label1, TestEd, Label2, Test2Ed})
        sampling->setEnabled(!ExactArcsCheck->isChecked());
}

QAction* TMainForm::languageItem(int number) const {
    const QList<QAction*> items{Deutsch1, English1, Franais1, Nederlands1, Italian1, Spanish1, Portuguese1};
    if (number < 0 || number >= items.size())
        return nullptr;
    return items[number];
}

ConversionSettings TMainForm::readSettings() const {
    for (SettingSpinBox* field : settingFields())
        field->commitText();
    ConversionSettings settings;
    settings.AbweichEd = AbweichEd->value();
    settings.TestEd = TestEd->value();
    settings.Test2Ed = Test2Ed->value();
    settings.AbweichLinEd = AbweichLinEd->value();
    settings.LimitDecimalCheck = LimitDecimalCheck->isChecked();
    settings.LimitDecimalEd = LimitDecimalEd->value();
    settings.exactArcs = ExactArcsCheck->isChecked();
    settings.arcsAs = ArcsAsEntitiesCheck->isChecked() ? ArcOutput::Entities : ArcOutput::Bulge;
    settings.circles = CirclesCheck->isChecked();
    settings.curves = CurvesCheck->isChecked();
    settings.smoothArcs = SmoothCheck->isEnabled() && SmoothCheck->isChecked();
    return settings;
}

namespace {

// The conversions in the order of their buttons.
constexpr ConversionKind conversionKinds[] = {
    ConversionKind::Arcs, ConversionKind::Lines, ConversionKind::Polylines, ConversionKind::Outlines};

// The ending of the output name the save dialog suggests: part.dxf gives part-arcs.dxf.
QString outputEnding(ConversionKind kind) {
    switch (kind) {
    case ConversionKind::Arcs:
        return QStringLiteral("-arcs.dxf");
    case ConversionKind::Lines:
        return QStringLiteral("-polylines.dxf");
    case ConversionKind::Outlines:
        return QStringLiteral("-prepared.dxf");
    case ConversionKind::Polylines:
        break;
    }
    return QStringLiteral("-joined.dxf");
}

// The one local DXF file of a drag, if that is what it carries.
std::optional<QString> draggedDrawing(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().constFirst().isLocalFile())
        return std::nullopt;
    const QFileInfo file(data->urls().constFirst().toLocalFile());
    if (!file.isFile() || file.suffix().compare(dxfSuffix, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return file.absoluteFilePath();
}

} // namespace

QList<QPushButton*> TMainForm::conversionButtons() const {
    return {BitBtn1, BitBtn2, BitBtn4, PrepareBtn};
}

void TMainForm::Mehrere1Click() {
    if (!fieldsAccepted())
        return;
    BatchDialog dialog(this, nullptr, m_boxes);
    dialog.setConversion(ConversionKind::Arcs, readSettings());
    dialog.exec();
}

bool TMainForm::fieldsAccepted() {
    for (SettingSpinBox* field : settingFields()) {
        field->commitText();
        const QString reason = field->refusal();
        if (reason.isEmpty() || !field->isEnabled())
            continue;
        ProgressLabel->setText(reason);
        m_boxes->error(this, applicationTitle(), reason);
        field->setFocus();
        field->selectAll();
        return false;
    }
    return true;
}

void TMainForm::showDrawingUnits(ConversionKind kind, const QString& input) {
    const DrawingHeader header = readDrawingHeader(toPath(input));
    m_shownUnits = header.insunits;
    const double tolerance = kind == ConversionKind::Arcs ? AbweichEd->value() : AbweichLinEd->value();
    m_largeToleranceExtent.reset();
    if (header.extent && toleranceIsLargeFor(tolerance, *header.extent))
        m_largeToleranceExtent = header.extent->size();
    showUnitTexts();
}

void TMainForm::showUnitTexts() {
    const QString unit = m_shownUnits ? toQString(unitName(*m_shownUnits)) : QString();
    AbweichUnitLabel->setText(unit);
    AbweichLinUnitLabel->setText(unit);
    QString warning;
    if (m_largeToleranceExtent) {
        const SettingRule shown{false, 0, 0, 6};
        QString size = QString::fromStdString(formatSettingValue(shown, *m_largeToleranceExtent));
        // 20.500000 reads as 20.5.
        while (size.endsWith(u'0'))
            size.chop(1);
        if (size.endsWith(u'.'))
            size.chop(1);
        warning =
            translateText(QStringLiteral(
                              "Die Toleranz ist größer als 1 % der Größe der Zeichnung (%1 %2); kleine Bögen "
                              "können verloren gehen."))
                .arg(size, unit)
                .replace(QStringLiteral(" )"), QStringLiteral(")"));
    }
    ToleranceWarningLabel->setText(warning);
    ToleranceWarningLabel->setToolTip(warning);
}

void TMainForm::runConversion(ConversionKind kind, std::optional<QString> input) {
    // One conversion at a time; the shortcuts reach here through the disabled buttons only.
    if (m_job != nullptr)
        return;
    // A field that cannot be used says so before any dialog opens.
    if (!fieldsAccepted())
        return;
    if (!input) {
        OpenDialog1->directory = m_recentFolders->openFolder();
        input = m_fileChooser->choose(this, *OpenDialog1);
        if (!input)
            return;
    }
    // The drawing's unit, and whether the tolerance suits it, are shown while the output is chosen.
    showDrawingUnits(kind, *input);
    m_recentFolders->opened(*input);
    // The output is suggested beside the input, named for the conversion.
    SaveDialog1->directory = m_recentFolders->saveFolder(*input);
    SaveDialog1->selectedName = QFileInfo(*input).completeBaseName() + outputEnding(kind);
    std::optional<QString> output = m_fileChooser->choose(this, *SaveDialog1);
    if (!output)
        return;
    m_recentFolders->saved(*input, *output);
    startConversion(kind, *input, *output);
}

void TMainForm::startConversion(ConversionKind kind, const QString& input, const QString& output) {
    // What the user set is kept from now on, also if the program does not end normally.
    saveSettings();
    ConversionSettings settings = readSettings();
    // The outline preparation fits arcs by the exact test; the check box chooses the test of convert1.
    if (kind == ConversionKind::Outlines)
        settings.exactArcs = true;
    m_job = std::make_unique<ConversionJob>(kind, toPath(input), toPath(output), settings);
    m_inputName = QFileInfo(input).fileName();
    m_outputName = QFileInfo(output).fileName();
    connect(m_job.get(), &ConversionJob::finished, this, &TMainForm::conversionFinished);
    for (QPushButton* button : conversionButtons())
        button->setEnabled(false);
    // The language menu and the table's editor stay open: the conversion's thread reads nothing of the
    // translation table (its reasons come back as codes, its picture without a title), so what it
    // reports is said in the language chosen when it ends.
    // The picture shown so far is of the drawing before; this conversion brings its own, if any.
    VorschauBtn->setEnabled(false);
    if (m_preview != nullptr)
        m_preview->hide();
    m_picture.clear();
    m_pictureSummary.clear();
    ProgressLabel->setText(messageText(message::ConversionStarts));
    ProgressBar->setValue(0);
    ProgressBar->show();
    // Qt's own word, in the language of its translations.
    CancelBtn->setText(QCoreApplication::translate("QPlatformTheme", "Cancel"));
    CancelBtn->setEnabled(true);
    CancelBtn->show();
    // The focus rests on Cancel while the conversion runs, so that Enter reaches no other button; at the
    // end it goes to the conversion's button.
    m_focusBeforeRun = kind == ConversionKind::Arcs    ? BitBtn1
                       : kind == ConversionKind::Lines ? BitBtn2
                                                       : BitBtn4;
    CancelBtn->setFocus(Qt::OtherFocusReason);
    m_progressTimer->start();
    m_job->start(m_progressObserver);
}

bool TMainForm::conversionRunning() const {
    return m_job != nullptr;
}

void TMainForm::showProgress() {
    if (m_job == nullptr)
        return;
    const double fraction = m_job->fraction();
    ProgressBar->setValue(static_cast<int>(fraction * progressSteps));
    ProgressLabel->setText(phaseText(m_job->kind(), fraction, m_inputName, m_outputName));
}

QString TMainForm::phaseText(ConversionKind kind,
                             double fraction,
                             const QString& inputName,
                             const QString& outputName) {
    // The arcs are read, converted and written in one pass; the lines and the joining read the whole
    // drawing first (the first half of their progress), then work through what they read. Once all is
    // counted, the output is being written and renamed into place.
    if (fraction >= 1.0)
        return translateText(QStringLiteral("Schreibe %1…")).arg(outputName);
    const QString percent = QString::number(static_cast<int>(fraction * 100));
    if (kind != ConversionKind::Arcs && fraction < 0.5)
        return translateText(QStringLiteral("Lese %1… %2 %")).arg(inputName, percent);
    return translateText(QStringLiteral("Konvertiere %1… %2 %")).arg(inputName, percent);
}

void TMainForm::CancelBtnClick() {
    if (m_job == nullptr)
        return;
    // Cancel stays enabled (a second press does nothing more): a disabled Cancel would pass the focus on
    // to a button that Enter could then press.
    m_job->cancel();
}

void TMainForm::conversionFinished() {
    // The job goes when this returns; its thread has ended.
    const std::unique_ptr<ConversionJob> job = std::move(m_job);
    m_progressTimer->stop();
    for (QPushButton* button : conversionButtons())
        button->setEnabled(true);
    // Before Cancel goes, which would pass the focus on to whatever follows it.
    if (m_focusBeforeRun != nullptr && focusWidget() == CancelBtn)
        m_focusBeforeRun->setFocus(Qt::OtherFocusReason);
    ProgressBar->hide();
    CancelBtn->hide();
    if (const std::optional<ConversionFigures>& figures = job->figures()) {
        const QString summary = toQString(conversionSummary(job->kind(), *figures, job->settings()));
        // Which file was written, then what was done.
        ProgressLabel->setText(messageText(message::ConversionFinished) + u' ' + m_outputName + u' ' +
                               u'\u2013' + u' ' + summary);
        if (!job->picture().empty()) {
            m_picture = QByteArray::fromStdString(job->picture());
            m_pictureSummary = summary;
            m_pictureFigures = *figures;
            m_pictureFiles = {job->input(), job->output()};
            m_pictureSettings = job->settings();
        }
        m_shownUnits = figures->insunits;
        showUnitTexts();
    } else if (job->cancelRequested()) {
        ProgressLabel->setText(messageText(message::ConversionCancelled));
    } else {
        ProgressLabel->clear();
    }
    showPreviewState(*job);
    GuiReporter reporter(*m_boxes, this);
    job->replayReports(reporter);
}

void TMainForm::showPreviewState(const ConversionJob& job) {
    VorschauBtn->setEnabled(!m_picture.isEmpty());
    // Why there is no picture, as the German text the table knows and the number it may need.
    m_previewReasonNumber = 0;
    if (!m_picture.isEmpty())
        m_previewReason.clear();
    else if (job.kind() != ConversionKind::Arcs)
        m_previewReason = QStringLiteral("Nur die Bogenkonvertierung zeichnet, was sie geändert hat.");
    else if (!job.figures())
        m_previewReason = QStringLiteral("Keine Vorschau: es wurde nichts geschrieben.");
    else
        m_previewReason = QStringLiteral("Keine Vorschau: das Bild konnte nicht gezeichnet werden.");
    VorschauBtn->setToolTip(previewReasonText());
}

void TMainForm::BitBtn1Click() {
    runConversion(ConversionKind::Arcs);
}
void TMainForm::BitBtn2Click() {
    runConversion(ConversionKind::Lines);
}
void TMainForm::BitBtn4Click() {
    runConversion(ConversionKind::Polylines);
}
void TMainForm::PrepareBtnClick() {
    runConversion(ConversionKind::Outlines);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (m_job == nullptr && draggedDrawing(event->mimeData()))
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const std::optional<QString> input = draggedDrawing(event->mimeData());
    if (!input || m_job != nullptr)
        return;
    event->acceptProposedAction();
    // Dropped onto a conversion's button: that conversion; anywhere else, the user says which.
    const QList<QPushButton*> buttons = conversionButtons();
    QWidget* target = childAt(event->position().toPoint());
    int conversion = -1;
    for (int k = 0; k < buttons.size(); ++k)
        if (target != nullptr && (target == buttons[k] || buttons[k]->isAncestorOf(target)))
            conversion = k;
    // The dialogs wait until the drop has ended, so that the program the file came from is not held.
    QTimer::singleShot(0, this, [this, conversion, input] {
        int chosen = conversion;
        if (chosen < 0) {
            QStringList choices;
            for (QPushButton* button : conversionButtons())
                choices.append(button->text());
            chosen = m_boxes->choose(this,
                                     applicationTitle(),
                                     messageText(message::WhichConversion) + u'\n' +
                                         QDir::toNativeSeparators(*input),
                                     choices);
        }
        if (chosen >= 0 && m_job == nullptr)
            runConversion(conversionKinds[chosen], input);
    });
}

void TMainForm::AboutBtnClick() {
    if (m_aboutBox != nullptr)
        m_aboutBox->exec();
}

void TMainForm::VorschauBtnClick() {
    if (m_picture.isEmpty())
        return;
    if (m_preview == nullptr)
        m_preview = new PreviewDialog(this);
    m_preview->showCounts(m_pictureFigures.verticesBefore, m_pictureFigures.verticesAfter);
    // A zoomed part is drawn again from both files, thinned to its pixels.
    PictureRedraw redraw = [files = m_pictureFiles, figures = m_pictureFigures, settings = m_pictureSettings](
                               const PictureFrame& frame, Progress& progress) {
        return redrawPicture(files.first, files.second, figures, settings, frame, progress);
    };
    m_preview->showPicture(
        m_picture, m_pictureSummary, withoutMnemonics(VorschauBtn->text()), std::move(redraw));
}

void TMainForm::ber1Click() {
    AboutBtnClick();
}

void TMainForm::bersetzen1Click() {
    if (m_translateForm != nullptr) {
        m_translateForm->FillStringGrid();
        m_translateForm->exec();
    }
    // The lookups of this run read the table as it was loaded into the windows; a restart shows the
    // edited texts everywhere.
    m_boxes->information(this, messageText(message::RestartCaption), messageText(message::RestartNotice));
}

void TMainForm::chooseLanguage(QAction* item, int number) {
    if (dontchlang)
        return;
    // Qt unchecks a checked plain item when it is chosen again; choosing a language always checks it.
    item->setChecked(true);
    language = number;
    // The windows, Qt's own texts and what the program has said so far change at once, from the texts
    // of each design; nothing waits for a restart.
    m_qtTranslations.install(number);
    clearRuntimeTexts();
    TranslateComponents(applicationForms());
    showRuntimeTexts();
    for (QObject* form : applicationForms())
        if (auto* window = qobject_cast<QWidget*>(form))
            fitCaptions(window);
}

void TMainForm::Deutsch1Click() {
    chooseLanguage(Deutsch1, 0);
}
void TMainForm::English1Click() {
    chooseLanguage(English1, 1);
}
void TMainForm::Franais1Click() {
    chooseLanguage(Franais1, 2);
}
void TMainForm::Nederlands1Click() {
    chooseLanguage(Nederlands1, 3);
}
void TMainForm::Italian1Click() {
    chooseLanguage(Italian1, 4);
}
void TMainForm::Spanish1Click() {
    chooseLanguage(Spanish1, 5);
}
void TMainForm::Portuguese1Click() {
    chooseLanguage(Portuguese1, 6);
}

} // namespace ostrelo
