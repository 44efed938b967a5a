/*
 * Shapes and paints the start-up window. The constructor builds one path from the screen's
 * resolution and the caption font, and that path is used twice: as the window mask and, in
 * paintEvent, as the area filled over the background. A one-shot timer then runs the callback and
 * closes the window, which deletes the object, so it has to be created with new.
 */
#include "frmSplash.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>

namespace tsm {

namespace {

constexpr double kTwipsPerInch = 1440.0;

QFont captionFont() {
    QFont font("Arial Black");
    font.setPointSizeF(27.75);
    font.setWeight(QFont::Black);
    return font;
}

}  // namespace

QPainterPath frmSplash::shape(double dpi, const QFont& font, const QString& caption) {
    const double k = dpi / kTwipsPerInch;  // pixels per twip
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    auto rect = [&](double x1, double y1, double x2, double y2) {
        path.addRect(QRectF(QPointF(x1 * k, y1 * k), QPointF(x2 * k, y2 * k)).normalized());
    };
    // Under the odd-even rule an area covered twice is empty again. This first rectangle is the
    // whole block; the later ones lie on it and cut away all but the triangle. The caption, a
    // third layer on the bottom band, is filled again.
    rect(750, 1400, 3350, 3020);
    rect(750, 1400, 1740, 2363);
    double x = 1730;
    // 97 steps of 8.6 take x from 1730 to 2564.2, the triangle's tip; the next loop goes back.
    for (int y = 1400; y <= 1880; y += 5, x += 8.6) rect(x, y, 3350, y + 5);
    for (int y = 1885; y <= 2360; y += 5, x -= 8.6) rect(x, y, 3350, y + 5);
    rect(3350, 2365, 750, 3020);
    path.addText(QPointF(790 * k, 2350 * k + QFontMetricsF(font).ascent()), font, caption);
    return path;
}

frmSplash::frmSplash(std::function<void()> openMain, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_openMain(std::move(openMain)) {
    setObjectName("frmSplash");
    setAttribute(Qt::WA_DeleteOnClose);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    resize(static_cast<int>(kWidthTwips * dpi / kTwipsPerInch),
           static_cast<int>(kHeightTwips * dpi / kTwipsPerInch));
    if (screen) move(screen->availableGeometry().center() - rect().center());
    m_shape = shape(dpi, captionFont(), "Tunesmith");
    if (QGuiApplication::platformName() != "wayland")
        setMask(QRegion(m_shape.toFillPolygon().toPolygon(), Qt::OddEvenFill));
    m_timer.setSingleShot(true);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_openMain) m_openMain();
        close();
    });
    m_timer.start();
}

void frmSplash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0x1d, 0x35, 0x57));
    painter.fillPath(m_shape, QColor(0xf1, 0xa2, 0x08));
}

}  // namespace tsm
