// SPDX-License-Identifier: Apache-2.0
// PreviewDialog: the picture of what the last arc conversion changed, as the window shows it.
#pragma once

#include "basics/Progress.h"

#include "output/ChangePicture.h"

#include <QByteArray>
#include <QDialog>
#include <QPointF>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QLabel;
class QPushButton;
class QSvgRenderer;
class QThread;

namespace ostrelo {

// Draws the picture again for a frame (a part of it, zoomed), on a thread of its own; stops early when
// the progress is cancelled, and returns nothing then or when it cannot be drawn.
using PictureRedraw = std::function<std::string(const PictureFrame&, Progress&)>;

// The stop asked of a redrawing that a newer zoom made needless.
class RedrawStop : public Progress {
  public:
    void advance(std::uint64_t, std::uint64_t) override {}
    bool cancelled() const override { return m_stopped.load(std::memory_order_relaxed); }
    void stop() { m_stopped.store(true, std::memory_order_relaxed); }

  private:
    std::atomic<bool> m_stopped{false};
};

// Draws an SVG picture fitted to the widget with its proportions, zoomed and moved as asked: the wheel
// and + / − zoom about the place under the mouse (or the middle), dragging moves the picture, 0 or
// fit() fits it again. Zoomed in, the part in view is drawn again for its zoom (setRedraw), thinned to its
// pixels, and shown over the whole picture once it is drawn: the detail a drawing of millions of vertices
// shows grows with the zoom, while what is held stays that of two pictures of the widget's size.
class PictureView : public QWidget {
    Q_OBJECT

  public:
    static constexpr double largestZoom = 64;
    // Each wheel notch and each press of + or − zooms by this factor.
    static constexpr double zoomStep = 1.25;

    explicit PictureView(QWidget* parent = nullptr);
    ~PictureView() override;
    // False when the bytes are no SVG the renderer can draw. Fits the picture.
    bool load(const QByteArray& svg);
    QSvgRenderer* renderer() const { return m_renderer; }
    QSize sizeHint() const override;

    // 1 is the whole picture fitted to the widget.
    double zoom() const { return m_zoom; }
    // Where the whole picture lies at the present zoom, in the widget's coordinates.
    QRectF pictureRect() const;

    // How a zoomed part is drawn again; without one the whole picture is only scaled.
    void setRedraw(PictureRedraw redraw);
    // The part drawn again for the zoom now shown, once drawn (its renderer is then valid).
    QSvgRenderer* detailRenderer() const { return m_detail; }
    const std::optional<PictureFrame>& detailFrame() const { return m_detailFrame; }
    // Its SVG text (as small as the picture: thinned to its pixels), and the size of the whole picture's.
    const QByteArray& detailSvg() const { return m_detailSvg; }
    qsizetype detailBytes() const { return m_detailSvg.size(); }
    qsizetype pictureBytes() const { return m_pictureBytes; }
    // The frame the view now shows: the fitted picture's pixels at its middle, and a zoom that covers the
    // whole widget.
    PictureFrame frameInView() const;

  public slots:
    void zoomIn();
    void zoomOut();
    void fit();

  signals:
    void zoomChanged(double zoom);
    // A part was drawn again for the zoom shown (detailRenderer()).
    void detailDrawn();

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
    // Asks for the part in view to be drawn again, a moment after the last zoom or move.
    void askForDetail();
    void startRedraw();
    void redrawEnded();

    QSvgRenderer* m_renderer;
    double m_zoom = 1;
    // How far the zoomed picture's centre lies from the widget's centre.
    QPointF m_offset;
    std::optional<QPointF> m_dragFrom;

    PictureRedraw m_redraw;
    QTimer m_redrawDelay;
    QSvgRenderer* m_detail;
    std::optional<PictureFrame> m_detailFrame;
    QByteArray m_detailSvg;
    qsizetype m_pictureBytes = 0;
    // The redrawing under way, its frame, its stop and what it draws into; a newer ask waits for it.
    QThread* m_redrawing = nullptr;
    PictureFrame m_redrawFrame;
    std::shared_ptr<RedrawStop> m_redrawStop;
    std::shared_ptr<std::string> m_redrawn;
    bool m_redrawAgain = false;
};

// Not modal: the main window stays usable beside it, and the next conversion's picture replaces this one.
class PreviewDialog : public QDialog {
    Q_OBJECT

  public:
    explicit PreviewDialog(QWidget* parent = nullptr);
    // The picture and the summary line under it; `caption` is the window's title.
    // `redraw`, when given, draws a zoomed part again (PictureView::setRedraw).
    void showPicture(const QByteArray& svg,
                     const QString& summary,
                     const QString& caption,
                     PictureRedraw redraw = {});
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
