// SPDX-License-Identifier: Apache-2.0
// BatchDialog: the batch of the core on a thread of its own, its files told to the dialog as they finish.
#include "BatchDialog.h"

#include "basics/SafeWrite.h"
#include "runner/BatchReport.h"
#include "runner/ConversionSummary.h"

#include "gui/app/MessageBoxes.h"
#include "gui/app/WindowPlacement.h"
#include "gui/localisation/FormTranslation.h"
#include "gui/localisation/QtText.h"
#include "localisation/MessageNumbers.h"
#include "localisation/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrelo {

QStringList QtBatchChooser::chooseFiles(QWidget* parent, const QString& caption) {
    return QFileDialog::getOpenFileNames(
        parent, caption, QString(), translateText(QStringLiteral("DXF-Dateien (*.dxf)")));
}

QString QtBatchChooser::chooseFolder(QWidget* parent, const QString& caption) {
    return QFileDialog::getExistingDirectory(parent, caption);
}

QString QtBatchChooser::chooseReportFile(QWidget* parent, const QString& caption) {
    return QFileDialog::getSaveFileName(
        parent, caption, QString(), translateText(QStringLiteral("CSV-Dateien (*.csv)")));
}

namespace {

QtBatchChooser& standardBatchChooser() {
    static QtBatchChooser chooser;
    return chooser;
}

// The order of ConversionBox's items.
constexpr ConversionKind conversionOrder[] = {
    ConversionKind::Arcs, ConversionKind::Lines, ConversionKind::Polylines, ConversionKind::Outlines};

QString statusText(BatchStatus status) {
    switch (status) {
    case BatchStatus::Converted:
        return translateText(QStringLiteral("konvertiert"));
    case BatchStatus::NothingFound:
        return translateText(QStringLiteral("nichts gefunden"));
    case BatchStatus::Failed:
        return translateText(QStringLiteral("fehlgeschlagen"));
    case BatchStatus::Skipped:
        return translateText(QStringLiteral("übersprungen"));
    }
    return {};
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

// Passes the batch's reports from its thread to the dialog's.
class BatchDialog::Observer : public BatchObserver {
  public:
    explicit Observer(BatchDialog* dialog) : m_dialog(dialog) {}
    void finished(const BatchFileResult& result) override {
        QMetaObject::invokeMethod(
            m_dialog, [dialog = m_dialog, result] { dialog->appendResult(result); }, Qt::QueuedConnection);
    }
    void progressed(const BatchState& state) override {
        QMetaObject::invokeMethod(
            m_dialog, [dialog = m_dialog, state] { dialog->showState(state); }, Qt::QueuedConnection);
    }
    bool cancelled() override { return m_dialog->m_cancel.load(); }

  private:
    BatchDialog* m_dialog;
};

BatchDialog::BatchDialog(QWidget* parent, BatchChooser* chooser, MessageBoxes* boxes)
    : QDialog(parent), m_chooser(chooser != nullptr ? chooser : &standardBatchChooser()),
      m_boxes(boxes != nullptr ? boxes : &standardMessageBoxes()) {
    setObjectName(QStringLiteral("BatchDialog"));
    setWindowTitle(QStringLiteral("Viele Zeichnungen konvertieren"));
    setSizeGripEnabled(true);
    setAcceptDrops(true);
    auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    ConversionBox = new QComboBox(this);
    named(ConversionBox, "ConversionBox");
    for (const char* text :
         {"Bögen in Polylinien", "Linien zu Polylinien", "Polylinien verbinden", "Umrisse vorbereiten"})
        ConversionBox->addItem(translateText(QString::fromUtf8(text)));
    ConversionLabel = new QLabel(QStringLiteral("&Konvertierung:"), this);
    named(ConversionLabel, "ConversionLabel");
    ConversionLabel->setBuddy(ConversionBox);
    InputList = new QListWidget(this);
    named(InputList, "InputList");
    InputList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    InputLabel = new QLabel(QStringLiteral("&Eingaben (Dateien und Ordner, auch hierher gezogen):"), this);
    named(InputLabel, "InputLabel");
    InputLabel->setBuddy(InputList);
    AddFilesBtn = new QPushButton(QStringLiteral("&Dateien hinzufügen..."), this);
    named(AddFilesBtn, "AddFilesBtn");
    AddFolderBtn = new QPushButton(QStringLiteral("&Ordner hinzufügen..."), this);
    named(AddFolderBtn, "AddFolderBtn");
    RemoveBtn = new QPushButton(QStringLiteral("Ent&fernen"), this);
    named(RemoveBtn, "RemoveBtn");
    RecursiveCheck = new QCheckBox(QStringLiteral("&Unterordner durchsuchen"), this);
    named(RecursiveCheck, "RecursiveCheck");
    BesideRadio = new QRadioButton(QStringLiteral("Ausgabe &neben jeder Eingabe"), this);
    named(BesideRadio, "BesideRadio");
    BesideRadio->setChecked(true);
    FolderRadio = new QRadioButton(QStringLiteral("Ausgabe in d&iesen Ordner:"), this);
    named(FolderRadio, "FolderRadio");
    OutputFolderEd = new QLineEdit(this);
    named(OutputFolderEd, "OutputFolderEd");
    OutputFolderBtn = new QPushButton(QStringLiteral("&Wählen..."), this);
    named(OutputFolderBtn, "OutputFolderBtn");
    ForceCheck = new QCheckBox(QStringLiteral("&Aktuelle Ausgaben neu machen"), this);
    named(ForceCheck, "ForceCheck");
    FilesProgress = new QProgressBar(this);
    named(FilesProgress, "FilesProgress");
    FileProgress = new QProgressBar(this);
    named(FileProgress, "FileProgress");
    FilesProgress->setRange(0, 1000);
    FileProgress->setRange(0, 1000);
    FilesProgress->setValue(0);
    FileProgress->setValue(0);
    CurrentLabel = new QLabel(this);
    named(CurrentLabel, "CurrentLabel");
    CurrentLabel->setProperty(keepTextsProperty, true);
    // The names of the files under way (one per thread) never widen the dialog past the screen; the
    // tooltip names them all.
    CurrentLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ResultsTable = new QTableWidget(0, 4, this);
    named(ResultsTable, "ResultsTable");
    ResultsTable->setHorizontalHeaderLabels({QStringLiteral("Datei"),
                                             QStringLiteral("Status"),
                                             QStringLiteral("Scheitelpunkte"),
                                             QStringLiteral("Größte Abweichung")});
    ResultsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; ++column)
        ResultsTable->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    SummaryLabel = new QLabel(this);
    named(SummaryLabel, "SummaryLabel");
    SummaryLabel->setProperty(keepTextsProperty, true);
    SummaryLabel->setWordWrap(true);
    // Two lines always: a wrapped label hints at the height of its narrowest form, which would make the
    // content scroll as soon as the summary is shown.
    SummaryLabel->setMinimumHeight(2 * SummaryLabel->fontMetrics().lineSpacing());
    StartBtn = new QPushButton(QStringLiteral("&Start"), this);
    named(StartBtn, "StartBtn");
    CancelBtn = new QPushButton(QStringLiteral("Abbre&chen"), this);
    named(CancelBtn, "CancelBtn");
    SaveCsvBtn = new QPushButton(QStringLiteral("Als CS&V speichern..."), this);
    named(SaveCsvBtn, "SaveCsvBtn");
    CloseBtn = new QPushButton(QStringLiteral("Sch&ließen"), this);
    named(CloseBtn, "CloseBtn");
    StartBtn->setDefault(true);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ContentArea"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* conversionRow = new QHBoxLayout;
    conversionRow->addWidget(ConversionLabel);
    conversionRow->addWidget(ConversionBox, 1);
    layout->addLayout(conversionRow);
    layout->addWidget(InputLabel);
    auto* inputRow = new QHBoxLayout;
    inputRow->addWidget(InputList, 1);
    auto* inputButtons = new QVBoxLayout;
    inputButtons->addWidget(AddFilesBtn);
    inputButtons->addWidget(AddFolderBtn);
    inputButtons->addWidget(RemoveBtn);
    inputButtons->addWidget(RecursiveCheck);
    inputButtons->addStretch(1);
    inputRow->addLayout(inputButtons);
    layout->addLayout(inputRow);
    auto* outputGrid = new QGridLayout;
    outputGrid->addWidget(BesideRadio, 0, 0, 1, 3);
    outputGrid->addWidget(FolderRadio, 1, 0);
    outputGrid->addWidget(OutputFolderEd, 1, 1);
    outputGrid->addWidget(OutputFolderBtn, 1, 2);
    outputGrid->addWidget(ForceCheck, 2, 0, 1, 3);
    outputGrid->setColumnStretch(1, 1);
    layout->addLayout(outputGrid);
    layout->addWidget(FilesProgress);
    layout->addWidget(FileProgress);
    layout->addWidget(CurrentLabel);
    layout->addWidget(ResultsTable, 2);
    layout->addWidget(SummaryLabel);
    ContentScroller = new QScrollArea(this);
    named(ContentScroller, "ContentScroller");
    ContentScroller->setFrameShape(QFrame::NoFrame);
    ContentScroller->setWidgetResizable(true);
    ContentScroller->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    ContentScroller->setWidget(content);
    auto* dialogLayout = new QVBoxLayout(this);
    dialogLayout->addWidget(ContentScroller, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(StartBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch(1);
    buttons->addWidget(SaveCsvBtn);
    buttons->addWidget(CloseBtn);
    dialogLayout->addLayout(buttons);
    ScreenFitter::watch(this);

    connect(AddFilesBtn, &QPushButton::clicked, this, &BatchDialog::AddFilesBtnClick);
    connect(AddFolderBtn, &QPushButton::clicked, this, &BatchDialog::AddFolderBtnClick);
    connect(RemoveBtn, &QPushButton::clicked, this, &BatchDialog::RemoveBtnClick);
    connect(OutputFolderBtn, &QPushButton::clicked, this, &BatchDialog::OutputFolderBtnClick);
    connect(StartBtn, &QPushButton::clicked, this, &BatchDialog::StartBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &BatchDialog::CancelBtnClick);
    connect(SaveCsvBtn, &QPushButton::clicked, this, &BatchDialog::SaveCsvBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &BatchDialog::reject);
    connect(InputList, &QListWidget::itemSelectionChanged, this, &BatchDialog::updateButtons);
    connect(OutputFolderEd, &QLineEdit::textChanged, this, &BatchDialog::updateButtons);
    connect(FolderRadio, &QRadioButton::toggled, this, &BatchDialog::updateButtons);
    TranslateComponents(this);
    updateButtons();
    // Qt would cut the first size to two thirds of the screen; the screen fitting decides instead.
    resize(sizeHint());
}

BatchDialog::~BatchDialog() {
    m_cancel.store(true);
    waitForBatch();
}

void BatchDialog::waitForBatch() {
    if (m_thread.joinable())
        m_thread.join();
}

QSize BatchDialog::sizeHint() const {
    // A scroll area hints at no more than 24 lines of text; the content wants a few more.
    const QSize content = ContentScroller->widget()->sizeHint();
    const QSize shown = ContentScroller->sizeHint();
    return QDialog::sizeHint() + QSize(std::max(0, content.width() - shown.width()),
                                       std::max(0, content.height() - shown.height()));
}

void BatchDialog::setConversion(ConversionKind kind, const ConversionSettings& settings) {
    m_settings = settings;
    for (int i = 0; i < static_cast<int>(std::size(conversionOrder)); ++i)
        if (conversionOrder[i] == kind)
            ConversionBox->setCurrentIndex(i);
}

void BatchDialog::addInputs(const QStringList& paths) {
    for (const QString& path : paths) {
        if (path.isEmpty() || !InputList->findItems(path, Qt::MatchExactly).isEmpty())
            continue;
        InputList->addItem(path);
    }
    updateButtons();
}

void BatchDialog::updateButtons() {
    const bool idle = !m_running;
    const bool hasOutput = BesideRadio->isChecked() || !OutputFolderEd->text().trimmed().isEmpty();
    StartBtn->setEnabled(idle && InputList->count() > 0 && hasOutput);
    CancelBtn->setEnabled(m_running);
    SaveCsvBtn->setEnabled(idle && !m_results.empty());
    RemoveBtn->setEnabled(idle && !InputList->selectedItems().isEmpty());
    for (QWidget* widget : std::initializer_list<QWidget*>{ConversionBox,
                                                           AddFilesBtn,
                                                           AddFolderBtn,
                                                           RecursiveCheck,
                                                           BesideRadio,
                                                           FolderRadio,
                                                           ForceCheck,
                                                           InputList})
        widget->setEnabled(idle);
    OutputFolderEd->setEnabled(idle && FolderRadio->isChecked());
    // Choosing a folder also chooses to write there.
    OutputFolderBtn->setEnabled(idle);
}

void BatchDialog::AddFilesBtnClick() {
    addInputs(m_chooser->chooseFiles(this, translateText(QStringLiteral("Zeichnungen wählen"))));
}

void BatchDialog::AddFolderBtnClick() {
    addInputs({m_chooser->chooseFolder(this, translateText(QStringLiteral("Ordner wählen")))});
}

void BatchDialog::RemoveBtnClick() {
    qDeleteAll(InputList->selectedItems());
    updateButtons();
}

void BatchDialog::OutputFolderBtnClick() {
    const QString folder = m_chooser->chooseFolder(this, translateText(QStringLiteral("Ordner wählen")));
    if (!folder.isEmpty()) {
        OutputFolderEd->setText(folder);
        FolderRadio->setChecked(true);
    }
}

BatchRequest BatchDialog::request() const {
    BatchRequest request;
    request.kind = conversionOrder[std::clamp(
        ConversionBox->currentIndex(), 0, static_cast<int>(std::size(conversionOrder)) - 1)];
    request.settings = m_settings;
    // The outline preparation fits arcs by the exact test, as from the main window; the check box
    // chooses the test of convert1 only.
    if (request.kind == ConversionKind::Outlines)
        request.settings.exactArcs = true;
    else if (request.kind != ConversionKind::Arcs)
        request.settings.exactArcs = false;
    if (FolderRadio->isChecked())
        request.outputFolder = OutputFolderEd->text().trimmed().toStdString();
    for (int i = 0; i < InputList->count(); ++i)
        request.inputs.emplace_back(InputList->item(i)->text().toStdString());
    request.recursive = RecursiveCheck->isChecked();
    request.force = ForceCheck->isChecked();
    request.measureDeviation = true;
    return request;
}

void BatchDialog::StartBtnClick() {
    if (m_running || InputList->count() == 0)
        return;
    waitForBatch();
    m_request = request();
    m_request.cancelRequested = &m_cancel;
    m_request.fileProgress = m_hook;
    m_results.clear();
    ResultsTable->setRowCount(0);
    SummaryLabel->clear();
    CurrentLabel->clear();
    FilesProgress->setValue(0);
    FileProgress->setValue(0);
    m_cancel.store(false);
    m_running = true;
    updateButtons();
    m_observer = std::make_unique<Observer>(this);
    m_thread = std::thread([this] {
        const BatchSummary summary = runBatch(m_request, *m_observer);
        QMetaObject::invokeMethod(
            this, [this, summary] { ended(summary); }, Qt::QueuedConnection);
    });
}

void BatchDialog::CancelBtnClick() {
    m_cancel.store(true);
}

void BatchDialog::reject() {
    // Closing stops the batch: the file under way is left as it was.
    if (m_running) {
        m_cancel.store(true);
        return;
    }
    QDialog::reject();
}

void BatchDialog::appendResult(const BatchFileResult& result) {
    m_results.push_back(result);
    const int row = ResultsTable->rowCount();
    ResultsTable->insertRow(row);
    auto* file = new QTableWidgetItem(pathText(result.file.input));
    file->setToolTip(pathText(result.file.output));
    auto* status = new QTableWidgetItem(statusText(result.status));
    status->setToolTip(QString::fromStdString(result.messageText));
    const bool converted = result.status == BatchStatus::Converted;
    const bool arcs = m_request.kind == ConversionKind::Arcs;
    auto* vertices = new QTableWidgetItem(
        converted && arcs ? toQString(formatCount(result.figures.verticesBefore)) + QStringLiteral(" → ") +
                                toQString(formatCount(result.figures.verticesAfter))
                          : QString());
    auto* deviation = new QTableWidgetItem(converted && result.largestDeviation
                                               ? toQString(formatDecimal(*result.largestDeviation, 6))
                                               : QString());
    vertices->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    deviation->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ResultsTable->setItem(row, 0, file);
    ResultsTable->setItem(row, 1, status);
    ResultsTable->setItem(row, 2, vertices);
    ResultsTable->setItem(row, 3, deviation);
}

void BatchDialog::showState(const BatchState& state) {
    if (!m_running)
        return;
    FilesProgress->setValue(state.files > 0 ? static_cast<int>(1000 * state.filesDone / state.files) : 0);
    double done = 0;
    QStringList names;
    for (const BatchState::Current& current : state.current) {
        done += current.done;
        names.append(QString::fromStdString(current.input.filename().string()));
    }
    FileProgress->setValue(state.current.empty()
                               ? 0
                               : static_cast<int>(1000 * done / static_cast<double>(state.current.size())));
    CurrentLabel->setText(names.join(QStringLiteral(", ")));
    CurrentLabel->setToolTip(names.join(u'\n'));
}

void BatchDialog::ended(const BatchSummary& summary) {
    waitForBatch();
    m_observer.reset();
    m_running = false;
    FilesProgress->setValue(summary.cancelled ? FilesProgress->value() : 1000);
    FileProgress->setValue(summary.cancelled ? 0 : 1000);
    CurrentLabel->setText(summary.cancelled ? messageText(message::ConversionCancelled) : QString());
    CurrentLabel->setToolTip(QString());
    SummaryLabel->setText(toQString(fillPlaceholders(toU16(messageText(message::BatchSummary)),
                                                     {formatCount(summary.converted),
                                                      formatCount(summary.nothingFound),
                                                      formatCount(summary.failed),
                                                      formatCount(summary.skipped),
                                                      formatDecimal(summary.seconds, 1, false)})));
    updateButtons();
    emit batchFinished();
}

bool BatchDialog::saveReport(const QString& file) {
    std::string text = batchReportHeader(ReportFormat::Csv);
    for (const BatchFileResult& result : m_results)
        text += batchReportRecord(result, m_request, ReportFormat::Csv);
    FailureReason reason;
    if (writeWholeFile(file.toStdString(), text, &reason))
        return true;
    QString shown = messageText(message::ReportCannotBeCreated) + u' ' + file;
    // The reason in the language chosen, as every other report gives it.
    if (reason)
        shown += QStringLiteral(" (") + QString::fromStdString(reasonText(reason)) + u')';
    m_boxes->error(this, windowTitle(), shown);
    return false;
}

void BatchDialog::SaveCsvBtnClick() {
    const QString file =
        m_chooser->chooseReportFile(this, translateText(QStringLiteral("Bericht speichern")));
    if (!file.isEmpty())
        saveReport(file);
}

void BatchDialog::dragEnterEvent(QDragEnterEvent* event) {
    if (!m_running && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void BatchDialog::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    addInputs(paths);
    event->acceptProposedAction();
}

} // namespace ostrelo
