#pragma once
// frmSplash: the start-up picture, shown for 100 ms before the main window. Its shape is cut by a
// window mask: a triangle pointing right above the program's name, the rest of the window cut
// away, where the window system allows masks (not on Wayland, where it stays a plain rectangle).

#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tsm {

class frmSplash final : public QWidget {
    Q_OBJECT
public:
    // `openMain` runs when the timer fires; the splash then closes itself.
    explicit frmSplash(std::function<void()> openMain, QWidget* parent = nullptr);

    // The shape in the window's own coordinates at a logical resolution of `dpi`.
    static QPainterPath shape(double dpi, const QFont& font, const QString& caption);
    static constexpr int kWidthTwips = 3960;
    static constexpr int kHeightTwips = 3255;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    std::function<void()> m_openMain;
    QPainterPath m_shape;
};

}  // namespace tsm
