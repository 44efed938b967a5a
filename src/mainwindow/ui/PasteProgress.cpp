/*
 * Shows the progress of work done on the GUI thread and lets the user cancel it. The window opens
 * from step, once kShowAfterMilliseconds have passed since the start or the last answered
 * question. Cancelling only sets a flag, which the caller has to read through cancelled; ask and
 * close save it before they destroy the dialog.
 */
#include "PasteProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>

namespace tsm::mainwindow {

namespace {
constexpr int kSteps = 1000;
}

PasteProgress::PasteProgress(QWidget* owner, QString title, QString cancelText)
    : m_owner(owner), m_title(std::move(title)), m_cancelText(std::move(cancelText)) {
    m_unasked.start();
}

PasteProgress::~PasteProgress() = default;

void PasteProgress::open() {
    m_window = std::make_unique<QProgressDialog>(m_owner);
    m_window->setObjectName("PasteProgress");
    m_window->setWindowTitle(m_title);
    m_window->setCancelButtonText(m_cancelText);
    m_window->setWindowModality(Qt::WindowModal);
    // Otherwise the dialog would reset and hide itself at 1000, while the work may still go on.
    m_window->setAutoClose(false);
    m_window->setAutoReset(false);
    m_window->setMinimumDuration(0);
    m_window->setRange(0, kSteps);
    m_window->setValue(m_value);
    m_window->setLabelText(m_current);
    QObject::connect(m_window.get(), &QProgressDialog::canceled, m_window.get(),
                     [this] { m_cancelled = true; });
    QObject::connect(m_window.get(), &QDialog::rejected, m_window.get(),
                     [this] { m_cancelled = true; });
    m_window->show();
}

void PasteProgress::step(double done, const QString& current) {
    // Out-of-range input is clamped: 0.25 gives 250, 1.2 gives 1000.
    m_value = static_cast<int>(std::clamp(done, 0.0, 1.0) * kSteps);
    m_current = current;
    if (!m_window && !m_asking && !m_closed && !m_cancelled &&
        m_unasked.elapsed() >= kShowAfterMilliseconds)
        open();
    if (m_window) {
        m_window->setValue(m_value);
        m_window->setLabelText(m_current);
    }
    // Until the window shows, and with it the only way to cancel, nothing of the user's may
    // reach the main window in the middle of the work.
    QCoreApplication::processEvents(m_window ? QEventLoop::AllEvents
                                             : QEventLoop::ExcludeUserInputEvents);
}

bool PasteProgress::cancelled() const {
    return m_cancelled || (m_window && m_window->wasCanceled());
}

platform::Answer PasteProgress::ask(const std::function<platform::Answer()>& question) {
    // Taken before the reset, because wasCanceled is lost with the dialog.
    m_cancelled = cancelled();
    m_window.reset();
    // Keeps a step made while the question is open from putting up a new window.
    m_asking = true;
    const platform::Answer answer = question();
    m_asking = false;
    // Time spent answering does not count towards the delay.
    m_unasked.restart();
    return answer;
}

void PasteProgress::close() {
    m_cancelled = cancelled();
    // Later steps still process events but open no window.
    m_closed = true;
    m_window.reset();
}

}  // namespace tsm::mainwindow
