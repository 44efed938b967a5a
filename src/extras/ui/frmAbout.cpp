/*
 * Builds the about box, starts its logo and centres it on the screen at showing. The constructor
 * takes the texts in one language and reads the logo from the temporary folder, so later changes
 * to either do not reach an open box. The system information button goes through m_host, which the
 * constructor fills and setSysInfoHost may replace before a click.
 */
#include "frmAbout.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "extras/AboutTexts.h"
#include "extras/Banners.h"
#include "extras/ui/BufferedMovie.h"
#include "platform/Dialogs.h"

namespace tsm::extras {

namespace {

// The name serves twice, as the key of the text and as the object name, so renaming a label here
// also changes which text is looked up.
QLabel* label(QWidget* parent, const char* name, std::string_view language) {
    auto* l = new QLabel(aboutText(name, language), parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

frmAbout::frmAbout(std::string_view language, const std::filesystem::path& temporaryFolder,
                   QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_host(systemSysInfoHost(settings::Environment::current())) {
    setObjectName("frmAbout");
    setWindowTitle(aboutText("frmAbout", language));

    auto* aniGif = new QLabel(this);
    aniGif->setObjectName("AniGIF1");
    aniGif->setFixedSize(LogoSize);
    // QLabel does not own its movie, so m_logo keeps it alive. Without a logo the label stays
    // empty but holds its fixed size, and the layout does not shift.
    m_logo = BufferedMovie::load(temporaryFolder / LogoFileName);
    if (m_logo) {
        aniGif->setMovie(&m_logo->movie());
        m_logo->movie().start();
    }

    QLabel* title = label(this, "lblTitle", language);
    QFont big = title->font();
    // Scales the inherited size, so a 10 point font gives an 18 point title.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    title->setFont(big);
    QLabel* version = label(this, "lblVersion", language);
    QLabel* description = label(this, "lblDescription", language);

    auto* separator = new QFrame(this);
    separator->setObjectName("linSeparator");
    // A sunken line is drawn as a dark line over a light one: the etched look.
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    QLabel* disclaimer = label(this, "lblDisclaimer", language);
    disclaimer->setAlignment(Qt::AlignRight | Qt::AlignTop);

    auto* sysInfo = new QPushButton(aboutText("cmdSysInfo", language), this);
    sysInfo->setObjectName("cmdSysInfo");
    // A dialog's push button is auto-default unless told otherwise, and would take Enter from OK
    // while it has the focus.
    sysInfo->setAutoDefault(false);
    auto* ok = new QPushButton(aboutText("cmdOK", language), this);
    ok->setObjectName("cmdOK");
    ok->setDefault(true);
    connect(sysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* heading = new QHBoxLayout;
    heading->addWidget(title, 0, Qt::AlignBaseline);
    heading->addWidget(version, 0, Qt::AlignBaseline);
    heading->addStretch(1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(sysInfo);
    buttons->addWidget(ok);
    buttons->addStretch(1);

    auto* grid = new QGridLayout(this);
    grid->addWidget(aniGif, 0, 0, 1, 2, Qt::AlignHCenter);
    grid->addLayout(heading, 1, 0, 1, 2);
    grid->addWidget(description, 2, 0, 1, 2);
    grid->addWidget(separator, 3, 0, 1, 2);
    grid->addWidget(disclaimer, 4, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addLayout(buttons, 4, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

frmAbout::~frmAbout() = default;

void frmAbout::StartSysInfo() {
    // The start is tried only when a program was found; both failures lead to the same message.
    if (const auto program = sysInfoProgram(m_host); program && m_host.start(*program)) return;
    platform::dialogs().message(
        QString::fromUtf8(SysInfoUnavailableText.data(), qsizetype(SysInfoUnavailableText.size())),
        QStringLiteral("Tunesmith"), platform::Icon::None, platform::Buttons::Ok);
}

void frmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const QScreen* screen =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame rectangle includes the title bar and borders, and move() places that same outer
    // corner. A 400 by 300 frame on a free area of 1920 by 1040 at the origin lands at 760, 370.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

}  // namespace tsm::extras
