/*
 * Shows a running job's progress in a window over its parent and passes the user's wish to cancel
 * back to the job. The factory from over() builds and shows the window; from then on showProgress
 * copies each state into the labels and bars. The button, Escape and the window's close box all
 * end in requestCancel, which sets the caller's atomic flag and leaves the window open. It goes
 * when its owner destroys it, and the destructor then gives the parent its cursor back. The
 * constructor picks the title and one of two layouts by the job's name.
 */
#include "mainwindow/ui/frmProgress.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "mainwindow/Captions.h"
#include "mainwindow/SizeControls.h"

namespace tsm::mainwindow {

namespace {

// These sizes are twips, 1440 to the inch: at 96 dpi the width of 5970 comes to 398 pixels.
constexpr int kWidth = 5970;
constexpr int kLabelLeft = 240;
constexpr int kBarHeight = 200;
constexpr int kBarWidth = 5655;
// Between the file bar and Cancel, and below Cancel.
constexpr int kButtonGap = 240;

// A label that shows a text too long for it cut in the middle, keeping the whole as its text.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
        style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                              shown, foregroundRole());
    }
};

void setBar(QProgressBar* bar, const ProgressBarState& state) {
    // A range of 0 to 0 would turn a QProgressBar into a moving busy indicator, so an empty range
    // is drawn as a full bar. Otherwise the value is clamped, because the bar ignores one outside
    // its range: 120 of 100 shows as 100.
    if (state.maximum <= state.minimum) {
        bar->setRange(0, 1);
        bar->setValue(1);
        return;
    }
    bar->setRange(state.minimum, state.maximum);
    bar->setValue(std::clamp(state.value, state.minimum, state.maximum));
}

}  // namespace

frmProgress::frmProgress(std::string_view job, std::string_view language, std::atomic<bool>* cancel,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_cancel(cancel),
      m_language(language) {
    setObjectName("frmProgress");
    setWindowModality(Qt::WindowModal);
    // The tag batches show one file bar; the rename a folder bar too.
    const bool saveTag = job == kSaveTagJob || job == kFixEncodingJob || job == kTagsFromNamesJob ||
                         job == kSaveSelectionJob;
    setWindowTitle(qText(job == kSaveTagJob || job == kSaveSelectionJob ? texts::SavingTagsTitle
                         : job == kFixEncodingJob                       ? texts::FixingEncodingTitle
                         : job == kTagsFromNamesJob                     ? texts::TagsFromNamesTitle
                         : job == kPreviewRenameJob                     ? texts::PreviewingTitle
                         : job == kUndoRenameJob                        ? texts::UndoingTitle
                                                                        : texts::RenamingTitle,
                         language));

    m_lblScan = new ElidedLabel(this);
    m_lblScan->setObjectName("lblScan");
    m_pbFolder = new QProgressBar(this);
    m_pbFolder->setObjectName("pbFolder");
    m_lblFolder = new ElidedLabel(this);
    m_lblFolder->setObjectName("lblFolder");
    m_lblfile = new ElidedLabel(this);
    m_lblfile->setObjectName("lblfile");
    m_pb1 = new QProgressBar(this);
    m_pb1->setObjectName("pb1");
    for (QProgressBar* bar : {m_pbFolder, m_pb1}) {
        bar->setTextVisible(false);
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    m_cmdCancel = new QPushButton(qText(texts::CancelJob, language), this);
    m_cmdCancel->setObjectName("cmdCancel");
    // Keeps Enter from pressing Cancel by way of the dialog's default button.
    m_cmdCancel->setAutoDefault(false);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmProgress::requestCancel);
    placeControls(saveTag);

    if (parent) {
        // cursor() also answers for a widget with no cursor of its own, so the attribute is kept
        // to tell the destructor whether to restore a cursor or unset it.
        m_parentHadCursor = parent->testAttribute(Qt::WA_SetCursor);
        m_parentCursor = parent->cursor();
        parent->setCursor(Qt::BusyCursor);
    }
}

frmProgress::~frmProgress() {
    if (QWidget* parent = parentWidget()) {
        if (m_parentHadCursor)
            parent->setCursor(m_parentCursor);
        else
            parent->unsetCursor();
    }
}

void frmProgress::placeControls(bool saveTag) {
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    const auto px = [dpi](int twips) { return twipsToPixels(twips, dpi); };

    const int width = px(kWidth);
    m_labelWidth = width - 2 * px(kLabelLeft);
    const int textHeight = m_lblfile->sizeHint().height();
    int bottom = 0;  // of the control above, in pixels
    const auto place = [&](QWidget* widget, int left, int top, int w, int h) {
        // Keeps the designed top unless the control above reaches too far down. At 96 dpi the file
        // label starts at 96 and its bar at 112; text 20 pixels high ends at 116, so the bar moves
        // to 118. Controls must therefore be placed from top to bottom.
        const int y = std::max(px(top), bottom + 2);
        widget->setGeometry(left, y, w, h);
        bottom = y + h;
    };
    const auto placeLabel = [&](QLabel* label, int top) {
        // No width yet: setLabel gives the label one when its text first changes.
        place(label, px(kLabelLeft), top, 0, textHeight);
    };
    const auto placeBar = [&](QProgressBar* bar, int left, int top) {
        place(bar, px(left), top, px(left + kBarWidth) - px(left), px(top + kBarHeight) - px(top));
    };
    if (saveTag) {
        for (QWidget* hidden : std::initializer_list<QWidget*>{m_lblScan, m_pbFolder, m_lblFolder})
            hidden->hide();
        placeLabel(m_lblfile, 120);
        placeBar(m_pb1, 165, 480);
    } else {
        placeLabel(m_lblScan, 240);
        placeBar(m_pbFolder, 158, 600);
        placeLabel(m_lblFolder, 960);
        placeLabel(m_lblfile, 1440);
        placeBar(m_pb1, 165, 1680);
    }
    // Wide enough for what it says once pressed as well.
    m_cmdCancel->setText(qText(texts::CancellingJob, m_language));
    const QSize pressed = m_cmdCancel->sizeHint();
    m_cmdCancel->setText(qText(texts::CancelJob, m_language));
    const QSize button = m_cmdCancel->sizeHint().expandedTo(pressed);
    const int buttonTop = bottom + px(kButtonGap);
    // QRect::right() is the last pixel inside the bar, hence the 1 that lines up the right edges.
    m_cmdCancel->setGeometry(m_pb1->geometry().right() + 1 - button.width(), buttonTop,
                             button.width(), button.height());
    setFixedSize(width, buttonTop + button.height() + px(kButtonGap));
}

void frmProgress::setLabel(QLabel* label, const std::string& text) {
    const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (label->text() == shown) return;
    label->setText(shown);
    const int needed = label->fontMetrics().horizontalAdvance(shown) + 2;
    // A text wider than m_labelWidth gets just that width, and ElidedLabel cuts it when painting.
    label->resize(std::min(needed, m_labelWidth), label->height());
}

void frmProgress::showProgress(const ProgressState& state) {
    setLabel(m_lblScan, state.scan);
    setBar(m_pbFolder, state.folderBar);
    setLabel(m_lblFolder, state.folder);
    setLabel(m_lblfile, state.file);
    setBar(m_pb1, state.fileBar);
}

void frmProgress::requestCancel() {
    // Only asks: the job has to look at the flag and stop by itself. Without a flag the button
    // still changes.
    if (m_cancel) *m_cancel = true;
    m_cmdCancel->setText(qText(texts::CancellingJob, m_language));
    m_cmdCancel->setEnabled(false);
}

// Escape arrives here. QDialog::reject is not called, as it would hide the window while the job
// still runs.
void frmProgress::reject() {
    requestCancel();
}

void frmProgress::closeEvent(QCloseEvent* event) {
    requestCancel();
    event->ignore();
}

ProgressWindowFactory frmProgress::over(QWidget& window) {
    // The window is captured by reference, so it must outlive the factory; the cancel flag must
    // outlive the progress window, which keeps its address.
    return [&window](std::string_view job, std::string_view language,
                     std::atomic<bool>& cancel) -> std::unique_ptr<ProgressView> {
        auto progress = std::make_unique<frmProgress>(job, language, &cancel, &window);
        progress->show();
        return progress;
    };
}

}  // namespace tsm::mainwindow
