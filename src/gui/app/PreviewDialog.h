// SPDX-License-Identifier: Apache-2.0
// PreviewDialog: the picture of what the last arc conversion changed, as the window shows it.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QSvgRenderer;

namespace ostrelo {

// Draws an SVG picture fitted to the widget with its proportions, zoomed and moved as asked: the wheel
// and + / − zoom about the place under the mouse (or the middle), dragging moves the picture, 0 or
// fit() fits it again.
class PictureView : public QWidget {
    Q_OBJECT

  public:
    static constexpr double largestZoom = 64;
    // Each wheel notch and each press of + or − zooms by this factor.
    static constexpr double zoomStep = 1.25;

    explicit PictureView(QWidget* parent = nullptr);
    // False when the bytes are no SVG the renderer can draw. Fits the picture.
    bool load(const QByteArray& svg);
    QSvgRenderer* renderer() const { return m_renderer; }
    QSize sizeHint() const override;

    // 1 is the whole picture fitted to the widget.
    double zoom() const { return m_zoom; }
    // Where the whole picture lies at the present zoom, in the widget's coordinates.
    QRectF pictureRect() const;

  public slots:
    void zoomIn();
    void zoomOut();
    void fit();

  signals:
    void zoomChanged(double zoom);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QRectF fittedRect() const;
    // Zooms to `zoom`, keeping the picture's point under `anchor` (widget coordinates) where it is.
    void zoomAbout(double zoom, QPointF anchor);
    // Keeps some of the picture in view, however far it was dragged.
    void keepInView();

    QSvgRenderer* m_renderer;
    double m_zoom = 1;
    // How far the zoomed picture's centre lies from the widget's centre.
    QPointF m_offset;
    std::optional<QPointF> m_dragFrom;
};

// Not modal: the main window stays usable beside it, and the next conversion's picture replaces this one.
class PreviewDialog : public QDialog {
    Q_OBJECT

  public:
    explicit PreviewDialog(QWidget* parent = nullptr);
    // The picture and the summary line under it; `caption` is the window's title.
    void showPicture(const QByteArray& svg, const QString& summary, const QString& caption);
    // The vertices of the converted polylines before and after, beside the legend.
    void showCounts(std::int64_t verticesBefore, std::int64_t verticesAfter);
    // The texts of the dialog in the language now chosen; a `title` that is not empty is its new title.
    void retranslate(const QString& title = QString());

    PictureView* Picture;
    QPushButton* ZoomInBtn;
    QPushButton* ZoomOutBtn;
    QPushButton* FitBtn;
    // What grey, red and blue stand for.
    QLabel* BeforeLegend;
    QLabel* RunLegend;
    QLabel* KeptLegend;
    QLabel* CountsLabel;
    QLabel* SummaryLabel;

  private:
    std::optional<std::pair<std::int64_t, std::int64_t>> m_counts;
};

} // namespace ostrelo
