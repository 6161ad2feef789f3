// SPDX-License-Identifier: Apache-2.0
// TAboutBox: the dialog as designed; the program picture is drawn rather than shipped as a file.
#include "AboutBoxUnit.h"

#include "CaptionFitting.h"
#include "MakerTexts.h"
#include "WindowPlacement.h"

#include "gui/localisation/FormTranslation.h"
#include "gui/localisation/QtText.h"
#include "localisation/MessageNumbers.h"

#include <QDate>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <numbers>

namespace ostrelo {

namespace {

constexpr int clientWidth = 664;
constexpr int clientHeight = 453;
// The part above the OK button's row, which scrolls on a small screen.
constexpr int panelAreaHeight = 396;
constexpr int okLeft = 241;
constexpr int okWidth = 181;

// What the program does, as a picture: a run of short chords (left) and the one arc it becomes (right).
QPixmap programPicture(QSize size) {
    QPixmap picture(size);
    picture.fill(QColor(250, 246, 238));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(225, 215, 200), 1));
    for (int x = 0; x < size.width(); x += 17)
        painter.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 17)
        painter.drawLine(0, y, size.width(), y);

    // Both scale with the picture. At 306 by 322 the radius is 122.4 and the centre (153, 225.4),
    // so the half circle spans x from 30.6 to 275.4 and peaks at y = 103, inside the picture.
    const double radius = size.width() * 0.4;
    const QPointF centre(size.width() / 2.0, size.height() * 0.7);
    // Angles are in radians, counter-clockwise from the right; the sine is subtracted because y
    // grows downwards in a pixmap.
    auto onCircle = [&](double angle) {
        return QPointF(centre.x() + radius * std::cos(angle), centre.y() - radius * std::sin(angle));
    };
    constexpr int chords = 9;
    QPolygonF polyline;
    // Nine chords need ten points, hence the inclusive bound. They go in steps of 10 degrees from
    // the left end (pi) to the top (pi / 2), where the arc starts.
    for (int i = 0; i <= chords; ++i)
        polyline << onCircle(std::numbers::pi - i * (std::numbers::pi / 2) / chords);
    painter.setPen(QPen(QColor(190, 60, 40), 3));
    painter.drawPolyline(polyline);
    painter.setBrush(QColor(190, 60, 40));
    for (const QPointF& vertex : polyline)
        painter.drawEllipse(vertex, 3.5, 3.5);

    QPainterPath arc;
    arc.moveTo(onCircle(std::numbers::pi / 2));
    // Unlike onCircle, arcTo takes degrees: from 90, the top, clockwise by 90 to the right end.
    // The path already stands at that start, so no joining line is added.
    arc.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90, -90);
    // drawPath fills even an open path, so the red brush left from the vertices would colour the
    // area between the arc and its chord.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(30, 90, 170), 4));
    painter.drawPath(arc);
    painter.setBrush(QColor(30, 90, 170));
    painter.drawEllipse(onCircle(std::numbers::pi / 2), 4.5, 4.5);
    painter.drawEllipse(onCircle(0), 4.5, 4.5);
    return picture;
}

} // namespace

int TAboutBox::currentYear() {
    return QDate::currentDate().year();
}

TAboutBox::TAboutBox(int startYear, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Info"));
    QFont dialogFont;
    dialogFont.setFamilies({QStringLiteral("MS Sans Serif"),
                            QStringLiteral("DejaVu Sans Condensed"),
                            QStringLiteral("DejaVu Sans")});
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    setFixedSize(clientWidth, clientHeight);

    // Everything above the OK button; it scrolls where the screen is too small (placeOnScreen).
    PanelScroller = new QScrollArea(this);
    PanelScroller->setObjectName(QStringLiteral("PanelScroller"));
    PanelScroller->setFrameShape(QFrame::NoFrame);
    auto* panelArea = new QWidget;
    panelArea->setObjectName(QStringLiteral("PanelArea"));
    panelArea->setFixedSize(clientWidth, panelAreaHeight);
    PanelScroller->setWidget(panelArea);
    PanelScroller->setGeometry(0, 0, clientWidth, panelAreaHeight);

    Panel1 = new QFrame(panelArea);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 649, 385);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    Panel1->setAutoFillBackground(true);
    QPalette panelColours = Panel1->palette();
    panelColours.setColor(QPalette::Window, QColor(240, 202, 166));
    panelColours.setColor(QPalette::WindowText, Qt::black);
    Panel1->setPalette(panelColours);

    auto label = [this](const char* name, const QString& text, QRect place, bool wrap) {
        auto* l = new QLabel(text, Panel1);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(place);
        l->setWordWrap(wrap);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(16, 40, 306, 322);
    ProgramIcon->setPixmap(programPicture(ProgramIcon->size()));
    ProgramIcon->setScaledContents(true);

    ProductName = label("ProductName", maker::productName, {8, 8, 633, 30}, false);
    QFont productFont;
    productFont.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("DejaVu Sans Condensed")});
    productFont.setPointSize(18);
    productFont.setBold(true);
    ProductName->setFont(productFont);

    Copyright = label("Copyright", maker::yearLine, {336, 40, 305, 16}, false);
    Copyright->setProperty(keepTextsProperty, true);
    Comments = label("Comments", maker::producer, {336, 56, 257, 33}, true);
    Label1 = label("Label1", maker::quality, {336, 96, 305, 16}, false);
    QFont boldFont = Label1->font();
    boldFont.setBold(true);
    Label1->setFont(boldFont);
    Label2 = label("Label2", maker::history, {336, 112, 305, 16}, false);
    Label3 = label("Label3", maker::webSite, {336, 131, 238, 105}, true);

    Licence = label("Licence", maker::licence, {336, 276, 305, 33}, true);

    BitBtnXP1 = new QPushButton(style()->standardIcon(QStyle::SP_ComputerIcon), maker::webButton, Panel1);
    BitBtnXP1->setObjectName(QStringLiteral("BitBtnXP1"));
    BitBtnXP1->setGeometry(336, 240, 169, 25);
    BitBtnXP1->setAutoDefault(false);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(okLeft, 404, okWidth, 37);
    BitBtn1->setDefault(true);

    connect(BitBtnXP1, &QPushButton::clicked, this, &TAboutBox::BitBtnXP1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    FormCreate(startYear);
}

// Replaces the first XXXX only, and leaves a text without one as it is. A second call therefore
// normally finds nothing, and the first year stays.
void TAboutBox::FormCreate(int startYear) {
    QString text = Copyright->text();
    qsizetype placeholder = text.indexOf(QStringLiteral("XXXX"));
    if (placeholder >= 0)
        Copyright->setText(text.replace(placeholder, 4, QString::number(startYear)));
}

void TAboutBox::showEvent(QShowEvent* event) {
    const bool first = !m_placed;
    QDialog::showEvent(event);
    fitCaptions(this);
    placeOnScreen();
    // Again once the window manager has framed the dialog.
    if (first)
        QTimer::singleShot(0, this, &TAboutBox::placeOnScreen);
    m_placed = true;
}

void TAboutBox::placeOnScreen() {
    QScreen* shownOn = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (shownOn == nullptr)
        return;
    const int buttonRow = clientHeight - panelAreaHeight;
    const WindowPlacement placement = placeWithin(shownOn->availableGeometry(),
                                                  frameAround(this),
                                                  QSize(clientWidth, panelAreaHeight),
                                                  buttonRow,
                                                  style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    const QSize shown = placement.shownClient;
    PanelScroller->setGeometry(0, 0, shown.width(), shown.height());
    // The OK button keeps its place under the panel, centred as designed.
    BitBtn1->move(okLeft - (clientWidth - shown.width()) / 2, shown.height() + 404 - panelAreaHeight);
    setFixedSize(shown.width(), shown.height() + buttonRow);
    move(placement.position);
}

// The address is looked up at the click, not taken from the button's caption.
void TAboutBox::BitBtnXP1Click() {
    // Without a browser nothing opens, and nothing is said: the address stands on the button.
    QDesktopServices::openUrl(QUrl(messageText(message::WebAddress)));
}

} // namespace ostrelo
