// SPDX-License-Identifier: Apache-2.0
// TAboutBox: the information dialog with the maker, the start year and the button to the web site.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;

namespace ostrelo {

class TAboutBox : public QDialog {
    Q_OBJECT

  public:
    // `startYear` replaces the placeholder of the year line: the year the program was started in.
    explicit TAboutBox(int startYear = currentYear(), QWidget* parent = nullptr);

    static int currentYear();

    // Holds the designed area above the OK button and scrolls it where the screen is too small; the OK
    // button stays in view below it.
    QScrollArea* PanelScroller;
    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Copyright;
    QLabel* Comments;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Licence; // the licence the program is given under
    QPushButton* BitBtnXP1;
    QPushButton* BitBtn1;

  public slots:
    void FormCreate(int startYear);
    void BitBtnXP1Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Keeps the dialog, title bar included, within the available area of its screen.
    void placeOnScreen();

    bool m_placed = false;
};

} // namespace ostrelo
