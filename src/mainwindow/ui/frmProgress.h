#pragma once
// frmProgress: the progress window of the deferred jobs (Jobs.h). A fixed dialog without minimise
// and maximise buttons, modal to the main window and centred over it, holding from top to bottom
// the label `lblScan` (the subfolder scan), the folder bar `pbFolder`, the labels `lblFolder`
// (the folder at hand) and `lblfile` (the file at hand), the file bar `pb1`, and the button
// `cmdCancel`.
//
// Two layouts, by job. "Rename": all five in their designed places, in twips (left, top):
// lblScan 240, 240; pbFolder 158, 600, 5655 wide and 200 high; lblFolder 240, 960; lblfile
// 240, 1440; pb1 165, 1680, 5655 by 200. "SaveTag": lblfile at top 120 and pb1 at top 480, the
// others hidden. The window is 5970 wide; Cancel stands at the right below the file bar. A
// control moves down when the font's text is taller than the design leaves room for. The labels
// start empty and are as wide as their text, up to the window's width; a longer text is shown
// cut in the middle. The title is the job's, in the interface language.
//
// Cancel, the close box and Escape ask the job to stop after the file at hand; the button then
// says so and is disabled. The window does not close itself: the job destroys it at its end.
// While it lives the main window shows the busy pointer.

#include <QCursor>
#include <QDialog>

#include <atomic>
#include <string_view>

#include "mainwindow/Jobs.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tsm::mainwindow {

class frmProgress final : public QDialog, public ProgressView {
    Q_OBJECT
public:
    // `job` is one of Jobs.h (the tag jobs get the "SaveTag" layout, any other the "Rename"
    // one, and each its title); `cancel` (may be null) is set when the user cancels.
    frmProgress(std::string_view job, std::string_view language, std::atomic<bool>* cancel,
                QWidget* parent);
    ~frmProgress() override;

    void showProgress(const ProgressState& state) override;

    // The progress windows of the jobs of `window`, shown over it as they are made.
    static ProgressWindowFactory over(QWidget& window);

public slots:
    // Cancel's action: the job stops after the file at hand.
    void requestCancel();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void placeControls(bool saveTag);
    void setLabel(QLabel* label, const std::string& text);

    std::atomic<bool>* m_cancel;
    std::string m_language;
    QLabel* m_lblScan = nullptr;
    QProgressBar* m_pbFolder = nullptr;
    QLabel* m_lblFolder = nullptr;
    QLabel* m_lblfile = nullptr;
    QProgressBar* m_pb1 = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    int m_labelWidth = 0;  // the widest a label may be, in pixels
    bool m_parentHadCursor = false;
    QCursor m_parentCursor;
};

}  // namespace tsm::mainwindow
