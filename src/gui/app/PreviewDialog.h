// SPDX-License-Identifier: Apache-2.0
// PreviewDialog: the picture of what the last arc conversion changed, as the window shows it.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

class QLabel;
class QSvgRenderer;

namespace ostrelo {

// Draws an SVG picture as large as the widget allows, keeping its proportions.
class PictureView : public QWidget {
    Q_OBJECT

  public:
    explicit PictureView(QWidget* parent = nullptr);
    // False when the bytes are no SVG the renderer can draw.
    bool load(const QByteArray& svg);
    QSvgRenderer* renderer() const { return m_renderer; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSvgRenderer* m_renderer;
};

// Not modal: the main window stays usable beside it, and the next conversion's picture replaces this one.
class PreviewDialog : public QDialog {
    Q_OBJECT

  public:
    explicit PreviewDialog(QWidget* parent = nullptr);
    // The picture and the summary line under it; `caption` is the window's title.
    void showPicture(const QByteArray& svg, const QString& summary, const QString& caption);

    PictureView* Picture;
    QLabel* SummaryLabel;
};

} // namespace ostrelo
