// SPDX-License-Identifier: Apache-2.0
// BatchDialog: many drawings converted at once from the window, several files or folders in, the outputs
// beside them or in one folder, progress over the files and within them, a table of results to save as CSV.
#pragma once

#include "basics/ConversionKind.h"
#include "basics/ConversionSettings.h"
#include "runner/Batch.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTableWidget;

namespace ostrelo {

class MessageBoxes;

// The dialogs the batch asks for its files, replaceable so that tests can hand in names. An empty answer
// is a cancelled dialog.
class BatchChooser {
  public:
    virtual ~BatchChooser() = default;
    virtual QStringList chooseFiles(QWidget* parent, const QString& caption) = 0;
    virtual QString chooseFolder(QWidget* parent, const QString& caption) = 0;
    virtual QString chooseReportFile(QWidget* parent, const QString& caption) = 0;
};

// QFileDialog's.
class QtBatchChooser : public BatchChooser {
  public:
    QStringList chooseFiles(QWidget* parent, const QString& caption) override;
    QString chooseFolder(QWidget* parent, const QString& caption) override;
    QString chooseReportFile(QWidget* parent, const QString& caption) override;
};

class BatchDialog : public QDialog {
    Q_OBJECT

  public:
    // Without `chooser` or `boxes`, Qt's own dialogs and boxes.
    explicit BatchDialog(QWidget* parent = nullptr,
                         BatchChooser* chooser = nullptr,
                         MessageBoxes* boxes = nullptr);
    // Cancels a batch under way and waits for it: its finished files keep their outputs.
    ~BatchDialog() override;

    // The conversion chosen first and the settings of every batch, as the main window has them.
    void setConversion(ConversionKind kind, const ConversionSettings& settings);
    // Files and folders (as dropped on the dialog); each once.
    void addInputs(const QStringList& paths);
    bool running() const { return m_running; }
    // Room for the whole content, which scrolls only where the screen is smaller.
    QSize sizeHint() const override;
    // The results of the last batch, in the order the files finished.
    const std::vector<BatchFileResult>& results() const { return m_results; }
    // Writes the results as the command line's CSV report; false (and an error box) when it cannot.
    bool saveReport(const QString& file);
    // Called on the batch's threads at each progress point of a file; tests act there.
    void setFileProgressHook(std::function<void(const BatchFile&, double)> hook) { m_hook = std::move(hook); }

    QLabel* ConversionLabel;
    QComboBox* ConversionBox;
    QLabel* InputLabel;
    QListWidget* InputList;
    QPushButton* AddFilesBtn;
    QPushButton* AddFolderBtn;
    QPushButton* RemoveBtn;
    QCheckBox* RecursiveCheck;
    QRadioButton* BesideRadio;
    QRadioButton* FolderRadio;
    QLineEdit* OutputFolderEd;
    QPushButton* OutputFolderBtn;
    QCheckBox* ForceCheck;
    QProgressBar* FilesProgress;
    QProgressBar* FileProgress;
    QLabel* CurrentLabel;
    QTableWidget* ResultsTable;
    QLabel* SummaryLabel;
    QPushButton* StartBtn;
    QPushButton* CancelBtn;
    QPushButton* SaveCsvBtn;
    QPushButton* CloseBtn;
    // Everything above the buttons; it scrolls where the screen is too small for the dialog.
    QScrollArea* ContentScroller;

  signals:
    // On the dialog's thread, once a batch has ended (also when cancelled).
    void batchFinished();

  public slots:
    void AddFilesBtnClick();
    void AddFolderBtnClick();
    void RemoveBtnClick();
    void OutputFolderBtnClick();
    void StartBtnClick();
    void CancelBtnClick();
    void SaveCsvBtnClick();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void reject() override;

  private:
    class Observer;

    void updateButtons();
    void appendResult(const BatchFileResult& result);
    void showState(const BatchState& state);
    void ended(const BatchSummary& summary);
    void waitForBatch();
    BatchRequest request() const;

    BatchChooser* m_chooser;
    MessageBoxes* m_boxes;
    ConversionSettings m_settings;
    BatchRequest m_request; // of the batch under way or last run
    std::vector<BatchFileResult> m_results;
    std::function<void(const BatchFile&, double)> m_hook;
    std::atomic<bool> m_cancel{false};
    std::unique_ptr<Observer> m_observer;
    std::thread m_thread;
    bool m_running = false;
};

} // namespace ostrelo
