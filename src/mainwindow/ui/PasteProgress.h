#pragma once
// PasteProgress: the progress window of a Paste, modal to the main window, with a Cancel button.
//
// It shows only for work that has gone on for half a second without a question: a question
// closes it first (no progress window exists while "replace?" stands, so nothing covers the
// question or takes its clicks and keys), and the half second starts again after the answer, so
// the window shows only for the work after it. Cancel stops the Paste; after it nothing more is
// asked (see browser::paste).
//
// Until the window shows, step() lets nothing of the user's reach the main window in the middle
// of the work.

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

#include "platform/Dialogs.h"

class QProgressDialog;
class QWidget;

namespace tsm::mainwindow {

class PasteProgress {
public:
    // How long the work goes on unasked before the window shows.
    static constexpr int kShowAfterMilliseconds = 500;

    PasteProgress(QWidget* owner, QString title, QString cancelText);
    ~PasteProgress();
    PasteProgress(const PasteProgress&) = delete;
    PasteProgress& operator=(const PasteProgress&) = delete;

    // The work has got this far: `done` from 0 to 1, `current` the item at hand.
    void step(double done, const QString& current);
    // Asks `question` with no progress window open; the half second starts anew after it.
    platform::Answer ask(const std::function<platform::Answer()>& question);
    // Whether the user cancelled: the button, Escape or the close box.
    bool cancelled() const;
    // The window while it shows, else nullptr.
    QProgressDialog* window() const { return m_window.get(); }
    // Closes the window for good: the work has ended.
    void close();

private:
    void open();

    QWidget* m_owner;
    QString m_title, m_cancelText, m_current;
    int m_value = 0;
    QElapsedTimer m_unasked;  // since the start, or the last answer
    std::unique_ptr<QProgressDialog> m_window;
    bool m_cancelled = false;
    bool m_asking = false;
    bool m_closed = false;
};

}  // namespace tsm::mainwindow
