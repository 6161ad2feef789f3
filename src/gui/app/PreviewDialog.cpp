// SPDX-License-Identifier: Apache-2.0
// PreviewDialog: an SVG picture, fitted, zoomed and moved in the dialog, its legend and the summary line.
#include "PreviewDialog.h"

#include "WindowPlacement.h"

#include "gui/localisation/QtText.h"
#include "output/ChangePicture.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace ostrelo {

namespace {

QColor colourOf(std::string_view colour) {
    return QColor(QString::fromLatin1(colour.data(), static_cast<qsizetype>(colour.size())));
}

// The sample of a legend entry: a short line, or a dot, in the picture's colour.
QPixmap legendSample(QColor colour, bool dot, qreal pixelRatio) {
    const QSize size(22, 12);
    QPixmap sample(size * pixelRatio);
    sample.setDevicePixelRatio(pixelRatio);
    sample.fill(Qt::transparent);
    QPainter painter(&sample);
    painter.setRenderHint(QPainter::Antialiasing);
    if (dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(11, 6), 3, 3);
    } else {
        painter.setPen(QPen(colour, 2));
        painter.drawLine(QPointF(1, 6), QPointF(21, 6));
    }
    return sample;
}

// A caption from the table; the German design text gets its mnemonic on its first letter.
QString caption(const QString& german) {
    const QString translated = translateText(german);
    return translated == german ? u'&' + german : translated;
}

} // namespace

PictureView::PictureView(QWidget* parent)
    : QWidget(parent), m_renderer(new QSvgRenderer(this)), m_detail(new QSvgRenderer(this)) {
    setObjectName(QStringLiteral("Picture"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(200, 150);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    connect(m_renderer, &QSvgRenderer::repaintNeeded, this, qOverload<>(&QWidget::update));
    // A pause after the last wheel notch or drag: a zoom by ten notches draws once, not ten times.
    m_redrawDelay.setSingleShot(true);
    m_redrawDelay.setInterval(150);
    connect(&m_redrawDelay, &QTimer::timeout, this, &PictureView::startRedraw);
}

PictureView::~PictureView() {
    if (m_redrawing != nullptr) {
        m_redrawStop->stop();
        m_redrawing->wait();
    }
}

bool PictureView::load(const QByteArray& svg) {
    const bool loaded = m_renderer->load(svg);
    m_pictureBytes = svg.size();
    m_detail->load(QByteArray());
    m_detailFrame.reset();
    m_detailSvg.clear();
    fit();
    return loaded;
}

void PictureView::setRedraw(PictureRedraw redraw) {
    m_redraw = std::move(redraw);
    askForDetail();
}

PictureFrame PictureView::frameInView() const {
    const QRectF picture = pictureRect();
    const QSizeF own = m_renderer->isValid() ? m_renderer->viewBoxF().size() : QSizeF(1200, 900);
    PictureFrame frame;
    frame.onePerPixel = true;
    frame.titled = false; // drawn on a thread of its own (see PictureFrame)
    if (picture.isEmpty())
        return frame;
    // The widget's middle in the fitted picture's pixels.
    const QPointF middle = QRectF(rect()).center();
    frame.centreX = (middle.x() - picture.left()) / picture.width() * own.width();
    frame.centreY = (middle.y() - picture.top()) / picture.height() * own.height();
    // The frame's zoom makes it cover the widget, also the side the fitted picture leaves free.
    const QRectF fitted = fittedRect();
    const double free = std::max(width() / fitted.width(), height() / fitted.height());
    frame.zoom = std::max(1.0, m_zoom / free);
    return frame;
}

void PictureView::askForDetail() {
    if (!m_redraw || m_zoom <= 1) {
        m_redrawDelay.stop();
        return;
    }
    m_redrawDelay.start();
}

void PictureView::startRedraw() {
    if (!m_redraw || m_zoom <= 1)
        return;
    if (m_redrawing != nullptr) {
        // The one under way is for a frame no longer shown: it stops, and this one follows.
        m_redrawStop->stop();
        m_redrawAgain = true;
        return;
    }
    m_redrawFrame = frameInView();
    m_redrawStop = std::make_shared<RedrawStop>();
    m_redrawn = std::make_shared<std::string>();
    m_redrawing =
        QThread::create([redraw = m_redraw, frame = m_redrawFrame, stop = m_redrawStop, into = m_redrawn] {
            *into = redraw(frame, *stop);
        });
    m_redrawing->setParent(this);
    connect(m_redrawing, &QThread::finished, this, &PictureView::redrawEnded);
    m_redrawing->start();
}

void PictureView::redrawEnded() {
    m_redrawing->deleteLater();
    m_redrawing = nullptr;
    const bool stopped = m_redrawStop->cancelled();
    if (m_redrawAgain) {
        m_redrawAgain = false;
        startRedraw();
        return;
    }
    if (stopped || m_redrawn->empty())
        return;
    const QByteArray svg = QByteArray::fromStdString(*m_redrawn);
    m_redrawn.reset();
    if (!m_detail->load(svg))
        return;
    m_detailFrame = m_redrawFrame;
    m_detailSvg = svg;
    update();
    emit detailDrawn();
}

QSize PictureView::sizeHint() const {
    // Three quarters of the picture's own size fits a laptop's screen with the dialog's frame.
    const QSize own = m_renderer->isValid() ? m_renderer->defaultSize() : QSize(1200, 900);
    // Without a valid picture this gives 900 x 675.
    return own * 3 / 4;
}

QRectF PictureView::fittedRect() const {
    QSizeF fitted = m_renderer->isValid() ? m_renderer->viewBoxF().size() : QSizeF(1200, 900);
    fitted.scale(size(), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QRectF PictureView::pictureRect() const {
    const QRectF fitted = fittedRect();
    QRectF zoomed(QPointF(), fitted.size() * m_zoom);
    zoomed.moveCenter(fitted.center() + m_offset);
    return zoomed;
}

void PictureView::zoomAbout(double zoom, QPointF anchor) {
    zoom = std::clamp(zoom, 1.0, largestZoom);
    if (zoom == m_zoom)
        return;
    // The point under the anchor stays under it: the centre moves away from it by the zoom's factor.
    const QPointF centre = fittedRect().center() + m_offset;
    const QPointF newCentre = anchor + (centre - anchor) * (zoom / m_zoom);
    m_zoom = zoom;
    m_offset = newCentre - fittedRect().center();
    keepInView();
    update();
    askForDetail();
    emit zoomChanged(m_zoom);
}

void PictureView::keepInView() {
    // At least a quarter of the widget's width and height keeps showing the picture.
    const QRectF picture = pictureRect();
    const double marginX = std::min(width() / 4.0, picture.width() / 2);
    const double marginY = std::min(height() / 4.0, picture.height() / 2);
    QPointF shift;
    if (picture.right() < marginX)
        shift.setX(marginX - picture.right());
    if (picture.left() > width() - marginX)
        shift.setX(width() - marginX - picture.left());
    if (picture.bottom() < marginY)
        shift.setY(marginY - picture.bottom());
    if (picture.top() > height() - marginY)
        shift.setY(height() - marginY - picture.top());
    if (m_zoom == 1)
        m_offset = QPointF();
    else
        m_offset += shift;
}

void PictureView::zoomIn() {
    zoomAbout(m_zoom * zoomStep, rect().center());
}

void PictureView::zoomOut() {
    zoomAbout(m_zoom / zoomStep, rect().center());
}

void PictureView::fit() {
    m_zoom = 1;
    m_offset = QPointF();
    m_redrawDelay.stop();
    update();
    emit zoomChanged(m_zoom);
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_renderer->isValid())
        return;
    // The renderer draws only what falls into the widget; the rest of a zoomed picture is clipped.
    painter.setClipRect(rect());
    const QRectF picture = pictureRect();
    m_renderer->render(&painter, picture);
    // The part drawn again, over the whole picture where it lies (also when it was drawn for a zoom or
    // a place the view has left meanwhile, until the next one is drawn).
    if (m_zoom > 1 && m_detailFrame && m_detail->isValid()) {
        const QSizeF own = m_renderer->viewBoxF().size();
        const double scaleX = picture.width() / own.width();
        const double scaleY = picture.height() / own.height();
        const double frameWidth = own.width() / m_detailFrame->zoom;
        const double frameHeight = own.height() / m_detailFrame->zoom;
        const QRectF area(picture.left() + (m_detailFrame->centreX - frameWidth / 2) * scaleX,
                          picture.top() + (m_detailFrame->centreY - frameHeight / 2) * scaleY,
                          frameWidth * scaleX,
                          frameHeight * scaleY);
        m_detail->render(&painter, area);
    }
}

void PictureView::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    zoomAbout(m_zoom * std::pow(zoomStep, notches), event->position());
    event->accept();
}

void PictureView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void PictureView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragFrom)
        return QWidget::mouseMoveEvent(event);
    m_offset += event->position() - *m_dragFrom;
    m_dragFrom = event->position();
    keepInView();
    update();
}

void PictureView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragFrom)
        askForDetail();
    m_dragFrom.reset();
    setCursor(Qt::OpenHandCursor);
    QWidget::mouseReleaseEvent(event);
}

void PictureView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomIn();
        return;
    case Qt::Key_Minus:
        zoomOut();
        return;
    case Qt::Key_0:
        fit();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

PreviewDialog::PreviewDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PreviewDialog"));
    setModal(false);
    setSizeGripEnabled(true);
    ScreenFitter::watch(this);
    Picture = new PictureView(this);

    auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    ZoomInBtn = button("ZoomInBtn");
    ZoomOutBtn = button("ZoomOutBtn");
    FitBtn = button("FitBtn");
    auto legend = [this](const char* name, std::string_view colour, bool dot) {
        auto* sample = new QLabel(this);
        sample->setPixmap(legendSample(colourOf(colour), dot, devicePixelRatioF()));
        auto* text = new QLabel(this);
        text->setObjectName(QString::fromLatin1(name));
        text->setBuddy(Picture);
        return std::pair{sample, text};
    };
    const auto [beforeSample, before] = legend("BeforeLegend", picture::beforeColour, false);
    const auto [runSample, run] = legend("RunLegend", picture::runColour, false);
    const auto [keptSample, kept] = legend("KeptLegend", picture::dotColour, true);
    BeforeLegend = before;
    RunLegend = run;
    KeptLegend = kept;
    CountsLabel = new QLabel(this);
    CountsLabel->setObjectName(QStringLiteral("CountsLabel"));
    SummaryLabel = new QLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setWordWrap(true);
    SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* tools = new QHBoxLayout;
    tools->addWidget(ZoomInBtn);
    tools->addWidget(ZoomOutBtn);
    tools->addWidget(FitBtn);
    tools->addSpacing(12);
    for (QLabel* part : {beforeSample, BeforeLegend, runSample, RunLegend, keptSample, KeptLegend})
        tools->addWidget(part);
    tools->addStretch(1);
    // The summary and the counts under the picture.
    auto* figures = new QHBoxLayout;
    figures->addWidget(SummaryLabel, 1);
    figures->addWidget(CountsLabel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(Picture, 1);
    layout->addLayout(figures);

    connect(ZoomInBtn, &QPushButton::clicked, Picture, &PictureView::zoomIn);
    connect(ZoomOutBtn, &QPushButton::clicked, Picture, &PictureView::zoomOut);
    connect(FitBtn, &QPushButton::clicked, Picture, &PictureView::fit);
    const auto zoomLimits = [this](double zoom) {
        ZoomOutBtn->setEnabled(zoom > 1);
        ZoomInBtn->setEnabled(zoom < PictureView::largestZoom);
    };
    connect(Picture, &PictureView::zoomChanged, this, zoomLimits);
    zoomLimits(Picture->zoom());
    retranslate();
}

void PreviewDialog::retranslate(const QString& title) {
    if (!title.isEmpty())
        setWindowTitle(title);
    // The dialog is made when first asked for, after the windows were translated: its texts come from
    // the table here.
    ZoomInBtn->setText(QStringLiteral("+"));
    ZoomInBtn->setToolTip(translateText(QStringLiteral("Vergrößern (+, Mausrad)")));
    ZoomOutBtn->setText(QStringLiteral("\u2212"));
    ZoomOutBtn->setToolTip(translateText(QStringLiteral("Verkleinern (\u2212, Mausrad)")));
    FitBtn->setText(caption(QStringLiteral("Einpassen")));
    FitBtn->setToolTip(QStringLiteral("0"));
    BeforeLegend->setText(translateText(QStringLiteral("Polylinien der Eingabe")));
    RunLegend->setText(translateText(QStringLiteral("Bogen anstelle der Strecken")));
    KeptLegend->setText(translateText(QStringLiteral("Scheitelpunkte der Ausgabe")));
    if (m_counts)
        showCounts(m_counts->first, m_counts->second);
}

void PreviewDialog::showPicture(const QByteArray& svg,
                                const QString& summary,
                                const QString& caption,
                                PictureRedraw redraw) {
    Picture->load(svg);
    Picture->setRedraw(std::move(redraw));
    SummaryLabel->setText(summary);
    setWindowTitle(caption);
    show();
    raise();
    activateWindow();
    Picture->setFocus();
}

void PreviewDialog::showCounts(std::int64_t verticesBefore, std::int64_t verticesAfter) {
    m_counts = {verticesBefore, verticesAfter};
    CountsLabel->setText(translateText(QStringLiteral("Scheitelpunkte: %1 vorher, %2 nachher"))
                             .arg(QString::number(verticesBefore), QString::number(verticesAfter)));
}

} // namespace ostrelo
