// SPDX-License-Identifier: Apache-2.0
// PreviewDialog: an SVG picture, scaled to the dialog with its proportions, and the summary line.
#include "PreviewDialog.h"

#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace ostrelo {

PictureView::PictureView(QWidget* parent) : QWidget(parent), m_renderer(new QSvgRenderer(this)) {
    setObjectName(QStringLiteral("Picture"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(200, 150);
    connect(m_renderer, &QSvgRenderer::repaintNeeded, this, qOverload<>(&QWidget::update));
}

bool PictureView::load(const QByteArray& svg) {
    const bool loaded = m_renderer->load(svg);
    update();
    return loaded;
}

QSize PictureView::sizeHint() const {
    // Three quarters of the picture's own size fits a laptop's screen with the dialog's frame.
    const QSize own = m_renderer->isValid() ? m_renderer->defaultSize() : QSize(1200, 900);
    return own * 3 / 4;
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_renderer->isValid())
        return;
    QSizeF fitted = m_renderer->viewBoxF().size();
    fitted.scale(size(), Qt::KeepAspectRatio);
    const QRectF place(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    m_renderer->render(&painter, place);
}

PreviewDialog::PreviewDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PreviewDialog"));
    setModal(false);
    setSizeGripEnabled(true);
    Picture = new PictureView(this);
    SummaryLabel = new QLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setWordWrap(true);
    SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Picture, 1);
    layout->addWidget(SummaryLabel);
}

void PreviewDialog::showPicture(const QByteArray& svg, const QString& summary, const QString& caption) {
    Picture->load(svg);
    SummaryLabel->setText(summary);
    setWindowTitle(caption);
    show();
    raise();
    activateWindow();
}

} // namespace ostrelo
