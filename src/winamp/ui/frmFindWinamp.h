#pragma once
// frmFindWinamp: asks for the player's folder when the player path is empty. A small fixed
// dialog titled "Tunesmith": the centred, word-wrapped label `lblMessage` and two buttons,
// `cmdBrowse` (the default) and `cmdCancel` (also Escape). Its texts are set when it opens, in
// the interface language of that moment, naming the default player in place of Winamp.
//
// Browse shows the folder picker (platform::dialogs(), an empty title). A chosen folder's player
// program (platform::playerProgramIn: a known player's program found there, else the default
// player's, which does not exist) becomes the player path and is written to [Start] Winamp Path
// at once, unchecked: StartWinamp looks at it next. A cancelled picker leaves the path as it was
// (empty, when StartWinamp asks) and writes nothing. Either way the dialog closes, Accepted only
// after a choice. Cancel (or Escape) empties the path and writes nothing.

#include <QDialog>

#include <string_view>

#include "settings/Global.h"

class QLabel;
class QPushButton;

namespace tsm::winamp {

class frmFindWinamp final : public QDialog {
    Q_OBJECT
public:
    // `state` must outlive the dialog.
    explicit frmFindWinamp(Global::State& state, QWidget* parent = nullptr);

    // The text of a control (`name` its object name, "frmFindWinamp" for the title) in
    // `language` (anything but "English" shows Russian), naming `playerName` in place of Winamp;
    // empty for an unknown name.
    static QString text(std::string_view name, std::string_view language,
                        std::string_view playerName);

    // Cancel, Escape and the window's close button: the path becomes empty.
    void reject() override;

private:
    void browse();

    Global::State& m_state;
    QLabel* m_lblMessage = nullptr;
    QPushButton* m_cmdBrowse = nullptr;
    QPushButton* m_cmdCancel = nullptr;
};

}  // namespace tsm::winamp
