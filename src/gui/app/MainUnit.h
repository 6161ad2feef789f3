// SPDX-License-Identifier: Apache-2.0
// TMainForm: the main window with the three conversions, their settings, the help text and the menus.
#pragma once

#include "ConversionJob.h"
#include "GuiReporter.h"
#include "RecentFolders.h"
#include "basics/ConversionKind.h"
#include "basics/ConversionSettings.h"
#include "basics/Reporter.h"

#include "gui/localisation/QtTranslations.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTimer;
class QPushButton;
class QScrollArea;

namespace ostrelo {

class FileChooser;
class FileDialogSettings;
class KeptSettings;
class MessageBoxes;
class PreviewDialog;
class SettingSpinBox;
class TAboutBox;
class TTranslateForm;

class TMainForm : public QMainWindow {
    Q_OBJECT

  public:
    // `programFolder` is where translate.dat is looked for (see initProgramTranslation); empty means the
    // folder of the running executable. The constructor runs FormCreate, so the table and the options
    // are loaded when it returns.
    explicit TMainForm(const std::filesystem::path& programFolder = {},
                       MessageBoxes* boxes = nullptr,
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    // The two other windows created at start; the menus open them, and the first show translates them
    // with the main window.
    void setForms(TAboutBox* aboutBox, TTranslateForm* translateForm);
    // The windows the application owns, in the order of their creation.
    QList<QObject*> applicationForms() const;

    // Where the conversions take their file names from (the file dialogs unless replaced).
    void setFileChooser(FileChooser* chooser) { m_fileChooser = chooser; }
    MessageBoxes& messageBoxes() const { return *m_boxes; }

    // The key of the exact arc test's check box in settings.ini.
    static constexpr const char* exactArcsKey = "exactArcs";
    // The keys of the two forms for readers without bulges.
    static constexpr const char* arcsAsEntitiesKey = "arcsAsEntities";
    static constexpr const char* circlesKey = "circles";
    // The keys of the curve check boxes.
    static constexpr const char* curvesKey = "curves";
    static constexpr const char* smoothArcsKey = "smoothArcs";

    // The settings as the fields show them, for the conversions.
    ConversionSettings readSettings() const;
    // The numeric fields of the settings, in the order of the tab chain.
    QList<SettingSpinBox*> settingFields() const;
    // Keeps a control of another option across starts under `key` in settings.ini (check box, radio
    // button, SettingSpinBox or combo box); the value it holds now is its default.
    void keepSetting(QWidget* control, const QString& key);
    // Whether a conversion is running on its thread.
    bool conversionRunning() const;
    // Called on the conversion's thread at each of its progress points with the part done (0 to 1) and
    // the progress, for tests that have to act at a known point of a conversion; nothing by default.
    void setProgressObserver(ProgressObserver observer) { m_progressObserver = std::move(observer); }

    // What the status line says while a conversion runs: its phase, the file and the part done.
    static QString
    phaseText(ConversionKind kind, double fraction, const QString& inputName, const QString& outputName);

    // Fixed help text: 23 lines, empty ones and trailing blanks included.
    static const QStringList& helpLines();

    // Holds the designed client area and scrolls it where the screen is too small.
    QScrollArea* ClientScroller;
    // The controls, named as in the window design.
    QWidget* Panel1;
    QPushButton* BitBtn1;
    QPushButton* AboutBtn;
    QPushButton* BitBtn2;
    QPushButton* BitBtn4;
    QPushButton* PrepareBtn;  // the outline preparation
    QPushButton* VorschauBtn; // the picture of what the last arc conversion changed
    QLabel* Label3;
    SettingSpinBox* AbweichEd;
    QCheckBox* LimitDecimalCheck;
    SettingSpinBox* LimitDecimalEd;
    QLabel* Label1;
    SettingSpinBox* TestEd;
    QLabel* Label2;
    SettingSpinBox* Test2Ed;
    QLabel* Label4;
    SettingSpinBox* AbweichLinEd;
    QLabel* AbweichUnitLabel;       // the drawing's units beside AbweichEd
    QLabel* AbweichLinUnitLabel;    // and beside AbweichLinEd
    QLabel* ToleranceWarningLabel;  // a tolerance large against the drawing just chosen
    QCheckBox* ExactArcsCheck;      // the exact arc test instead of sampling; kept in settings.ini
    QCheckBox* ArcsAsEntitiesCheck; // changed polylines as LINE and ARC entities; kept in settings.ini
    QCheckBox* CirclesCheck;        // closed polylines on one circle as CIRCLE entities; kept too
    QCheckBox* CurvesCheck;         // SPLINEs and ELLIPSEs into arcs; kept in settings.ini
    QCheckBox* SmoothCheck;         // tangent-continuous arcs for them; kept in settings.ini
    QPlainTextEdit* Memo1;
    // Below the help text: a conversion's message, its progress and Cancel.
    QStatusBar* ProgressStatus;
    QLabel* ProgressLabel;
    QProgressBar* ProgressBar;
    QPushButton* CancelBtn;
    FileDialogSettings* OpenDialog1;
    FileDialogSettings* SaveDialog1;
    QMenuBar* MainMenu1;
    QMenu* Sprache1;
    QAction* Deutsch1;
    QAction* English1;
    QAction* Franais1;
    QAction* Nederlands1;
    QAction* Italian1;
    QAction* Spanish1;
    QAction* Portuguese1;
    QAction* N1;
    QAction* bersetzen1;
    QMenu* Stapel1;
    QAction* Mehrere1; // many drawings at once: the batch dialog with this window's settings
    QMenu* Einstellungen1;
    QAction* Standardwerte1; // puts every kept setting back to its initial value
    QMenu* Hilfe1;
    QAction* ber1;

    // The folder of the executable, from which translate.dat is found; the fallback data folder for
    // options.dat.
    std::filesystem::path progpath;
    // False until the first show, which does the work of a start once.
    bool isfirsttime = false;
    // The language read from the options; `language` (the table's column) takes it at the first show.
    int languagesetto = 1;
    // Set while the options put the check marks of the language menu; the language handlers then do
    // nothing.
    bool dontchlang = false;

  public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn4Click();
    void PrepareBtnClick();
    void AboutBtnClick();
    void VorschauBtnClick();
    void CancelBtnClick();
    void ExactArcsCheckClick();
    void ber1Click();
    void Standardwerte1Click();
    void Mehrere1Click();
    void bersetzen1Click();
    void Deutsch1Click();
    void English1Click();
    void Franais1Click();
    void Nederlands1Click();
    void Italian1Click();
    void Spanish1Click();
    void Portuguese1Click();

    void FormCreate();
    void FormShow();
    void FormClose();

    void LoadOptions();
    void SaveOptions();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A DXF file dropped onto a conversion's button runs that conversion; dropped elsewhere, the
    // user is asked which.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void createControls();
    QString settingsFile(bool create) const;
    void saveSettings();
    // The first field whose text cannot be used is told to the user and takes the focus; false then.
    bool fieldsAccepted();
    // The unit and the size of the drawing just chosen, before it is converted: the unit beside the
    // tolerances, and a question when the tolerance is large against the drawing. False when the user
    // would rather change the tolerance.
    void showDrawingUnits(ConversionKind kind, const QString& input);
    void createMenus();
    // Keeps the window, title bar included, within the available area of its screen; where that is
    // too small for the design, the client area is cut to fit and scrolls.
    void placeOnScreen();
    // Asks for the input unless it is given (a dropped file), then for the output, then converts.
    void runConversion(ConversionKind kind, std::optional<QString> input = std::nullopt);
    QList<QPushButton*> conversionButtons() const;
    // Runs the conversion on a thread of its own; the buttons that start conversions wait meanwhile.
    void startConversion(ConversionKind kind, const QString& input, const QString& output);
    void createProgressBar();
    void showProgress();
    void conversionFinished();
    void chooseLanguage(QAction* item, int number);
    // The preview button's state after a conversion, and why there is no picture when there is none.
    void showPreviewState(const ConversionJob& job);
    void showUnitTexts();
    // The texts the program sets at run time, which the walk of the form translation leaves alone: out
    // of the way before a walk, and in the current language after it.
    void clearRuntimeTexts();
    void showRuntimeTexts();
    QAction* languageItem(int number) const;

    MessageBoxes* m_boxes;
    FileChooser* m_fileChooser;
    // Tells the user when a record array runs out of memory; set process-wide while this window lives.
    GuiReporter m_arrayReporter;
    Reporter* m_previousArrayReporter = nullptr;
    TAboutBox* m_aboutBox = nullptr;
    TTranslateForm* m_translateForm = nullptr;
    QActionGroup* m_radioLanguages = nullptr;
    std::unique_ptr<KeptSettings> m_keptSettings;
    // The button whose conversion runs, which takes the focus back from Cancel at the end.
    QPointer<QWidget> m_focusBeforeRun;
    // The file names of the conversion running or last run, for the status line.
    QString m_inputName;
    QString m_outputName;
    // Qt's own texts in the language of this run.
    QtTranslations m_qtTranslations;
    // The conversion running, if one is.
    std::unique_ptr<ConversionJob> m_job;
    QTimer* m_progressTimer = nullptr;
    ProgressObserver m_progressObserver;
    // Where the file dialogs start; read when the options are.
    std::optional<RecentFolders> m_recentFolders;
    // The last arc conversion's picture and summary line, for VorschauBtn; the dialog is made when first
    // asked for.
    QByteArray m_picture;
    QString m_pictureSummary;
    ConversionFigures m_pictureFigures;
    // The input and output the picture was drawn from, and the settings of its conversion.
    std::pair<std::filesystem::path, std::filesystem::path> m_pictureFiles;
    ConversionSettings m_pictureSettings;
    // Why the preview button has no picture: the German text the table knows, and its number (%1);
    // empty while there is a picture.
    QString m_previewReason =
        QStringLiteral("Die Vorschau zeigt, was die letzte Bogenkonvertierung geändert hat.");
    int m_previewReasonNumber = 0;
    // The tooltip of VorschauBtn in the chosen language: the reason, with its number where it has one.
    QString previewReasonText() const;
    // The units of the drawing chosen or converted last, and its size where the tolerance is large
    // against it.
    std::optional<int> m_shownUnits;
    std::optional<double> m_largeToleranceExtent;
    PreviewDialog* m_preview = nullptr;
};

} // namespace ostrelo
