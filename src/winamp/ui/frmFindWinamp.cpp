/*
 * Builds the dialog, fills in its texts once and turns the user's choice into the player path of
 * the shared settings state. Either button ends by closing the dialog: browse stores a path and
 * accepts, or leaves the path alone when the picker is cancelled, while reject clears it first.
 * The outcome is therefore in the state as well as in the dialog's result code.
 */
#include "frmFindWinamp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "mainwindow/Captions.h"
#include "platform/Dialogs.h"
#include "platform/Player.h"
#include "settings/SettingsKeys.h"

namespace tsm::winamp {

namespace {

constexpr int kLabelWidth = 320;

}  // namespace

QString frmFindWinamp::text(std::string_view name, std::string_view language,
                            std::string_view playerName) {
    for (const mainwindow::NamedText& t : mainwindow::findWinampTexts())
        if (t.name == name) return mainwindow::playerText(t.text, language, playerName);
    return {};
}

frmFindWinamp::frmFindWinamp(Global::State& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_state(state) {
    setObjectName("frmFindWinamp");
    m_lblMessage = new QLabel(this);
    m_lblMessage->setObjectName("lblMessage");
    m_lblMessage->setAlignment(Qt::AlignCenter);
    m_lblMessage->setWordWrap(true);
    m_lblMessage->setFixedWidth(kLabelWidth);
    m_cmdBrowse = new QPushButton(this);
    m_cmdBrowse->setObjectName("cmdBrowse");
    m_cmdBrowse->setDefault(true);
    m_cmdCancel = new QPushButton(this);
    m_cmdCancel->setObjectName("cmdCancel");

    const std::string_view language = m_state.language;
    const std::string_view player = platform::defaultPlayerProfile().name;
    setWindowTitle(text("frmFindWinamp", language, player));
    m_lblMessage->setText(text("lblMessage", language, player));
    m_cmdBrowse->setText(text("cmdBrowse", language, player));
    m_cmdCancel->setText(text("cmdCancel", language, player));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdBrowse);
    buttons->addWidget(m_cmdCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblMessage);
    layout->addLayout(buttons);
    // The dialog keeps the layout's size hint and cannot be resized by hand. As the label's width
    // is fixed, a longer text wraps and makes the dialog taller, not wider.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_cmdBrowse, &QPushButton::clicked, this, &frmFindWinamp::browse);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmFindWinamp::reject);
}

void frmFindWinamp::browse() {
    const auto folder = platform::dialogs().pickFolder(QString(), "/usr/bin");
    if (!folder) {
        // Calls the base class directly: the override below would clear the player path, which a
        // cancelled picker has to leave as it was.
        QDialog::reject();
        return;
    }
    m_state.winampPath = platform::playerProgramIn(*folder);
    settings::write(m_state.settingsFile, settings::keys::WinampPath, m_state.winampPath.native());
    accept();
}

void frmFindWinamp::reject() {
    m_state.winampPath.clear();
    QDialog::reject();
}

}  // namespace tsm::winamp
