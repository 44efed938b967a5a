/*
 * Builds the window's actions, menus and toolbars from the command tables, then keeps their
 * captions, enabled states and check marks up to date. The constructor works in stages: empty
 * menus, actions, menu contents, toolbars; later stages find their pieces by ID in the hashes the
 * earlier ones filled. Actions are made without text, so applyLanguage has to run before captions
 * show. Since menus and toolbars share one action per ID, applyLanguage and applyState change it
 * once for all places. Clicks and combo changes leave as signals carrying the ID.
 */
#include "Bar.h"

#include <QActionGroup>
#include <QMenuBar>
#include <QStyle>
#include <QToolButton>
#include <QWidgetAction>

namespace tsm::mainwindow {

namespace {

// Passes the length along, because a string_view need not end in a null character.
QString qId(std::string_view id) {
    return QString::fromUtf8(id.data(), static_cast<int>(id.size()));
}

// Pictures of the window's own, by key, from the style where the desktop's theme has none.
QStyle::StandardPixmap standardPicture(std::string_view key) {
    if (key == "out") return QStyle::SP_FileDialogToParent;
    if (key == "opt") return QStyle::SP_FileDialogDetailedView;
    if (key == "view") return QStyle::SP_FileDialogListView;
    if (key == "rename") return QStyle::SP_DialogApplyButton;
    if (key == "preview") return QStyle::SP_FileDialogContentsView;
    if (key == "help") return QStyle::SP_DialogHelpButton;
    if (key == "homepage") return QStyle::SP_DirHomeIcon;
    if (key == "mail") return QStyle::SP_MessageBoxInformation;
    if (key == "check") return QStyle::SP_DialogYesButton;
    if (key == "play") return QStyle::SP_MediaPlay;
    if (key == "pause") return QStyle::SP_MediaPause;
    if (key == "stop") return QStyle::SP_MediaStop;
    // Stands for "no picture": pictureOf tests for this value and then keeps an empty fallback
    // icon.
    return QStyle::SP_CustomBase;
}

}  // namespace

Bar::Bar(QMainWindow* window) : QObject(window), m_window(window) {
    // Menus first, so that tools and toolbars can refer to them.
    for (const Menu& m : menus()) {
        auto* qmenu = new QMenu(window);
        qmenu->menuAction()->setObjectName(qId(m.id));
        qmenu->setObjectName(qId(m.id));
        const QString id = qId(m.id);
        // The lambda keeps its own copy of the ID, since the loop's string is gone by the time the
        // menu opens.
        connect(qmenu, &QMenu::aboutToShow, this, [this, id] { emit menuAboutToShow(id); });
        m_menus.insert(id, qmenu);
    }
    for (const Command& c : commands()) {
        // These have their QMenu already, whose menuAction serves as the tool. Combo kinds do go
        // on to actionFor, which makes nothing for them.
        if (c.kind == CommandKind::Menu || c.kind == CommandKind::Popup) continue;
        actionFor(c);
    }
    // Filled only once every menu and action exists, so an entry may name a submenu that stands
    // later in the table.
    for (const Menu& m : menus()) fillMenu(m_menus.value(qId(m.id)), m);

    for (const Toolbar& t : toolbars()) {
        // This table entry becomes the window's menu bar. It is not put in m_toolbars, so
        // toolbar("Menu") gives null and applyLanguage sets no title for it.
        if (t.name == "Menu") {
            QMenuBar* bar = window->menuBar();
            bar->setObjectName("Menu");
            for (std::string_view id : t.tools)
                if (QMenu* m = menu(id)) bar->addMenu(m);
            continue;
        }
        auto* qbar = new QToolBar(window);
        qbar->setObjectName(qId(t.name));
        window->addToolBar(qbar);
        m_toolbars.insert(qId(t.name), qbar);
        for (std::string_view id : t.tools) {
            const Command* c = findCommand(id);
            if (!c) continue;
            if (c->kind == CommandKind::Combo || c->kind == CommandKind::EditableCombo) {
                auto* box = new QComboBox(qbar);
                box->setObjectName(qId(id));
                box->setEditable(c->kind == CommandKind::EditableCombo);
                box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
                qbar->addWidget(box);
                // The box number is the ID's last character: ID_Part3 gives 3 and lands in
                // m_maskBoxes[2]. A combo with another ending still shows and signals, but maskBox
                // cannot reach it.
                const int n = id.back() - '0';
                if (n >= 1 && n <= 5) m_maskBoxes[n - 1] = box;
                const QString boxId = qId(id);
                // A choice in any box, and every edit of the separator's text, is a change.
                connect(box, &QComboBox::activated, this,
                        [this, boxId] { emit comboChanged(boxId); });
                // editTextChanged also fires when code changes the text, so filling an editable
                // box emits comboChanged unless its signals are blocked. Choosing an entry there
                // can emit it twice, once per connection.
                if (box->isEditable())
                    connect(box, &QComboBox::editTextChanged, this,
                            [this, boxId] { emit comboChanged(boxId); });
                continue;
            }
            QAction* action = tool(id);
            if (!action) continue;
            qbar->addAction(action);
            if (!c->dropDown.empty()) {
                if (auto* button = qobject_cast<QToolButton*>(qbar->widgetForAction(action))) {
                    button->setMenu(menu(c->dropDown));
                    // The button keeps its own click, and a separate arrow beside it opens the
                    // menu.
                    button->setPopupMode(QToolButton::MenuButtonPopup);
                }
            }
        }
    }
}

// Gives the action of a command, making it on the first call; a repeated ID gets the existing one,
// so no second action competes for its shortcut. Null for combo kinds, which the constructor
// builds as widgets.
QAction* Bar::actionFor(const Command& c) {
    const QString id = qId(c.id);
    if (QAction* existing = m_actions.value(id)) return existing;
    if (c.kind == CommandKind::Combo || c.kind == CommandKind::EditableCombo) return nullptr;
    auto* action = new QAction(m_window);
    action->setObjectName(id);
    action->setIcon(pictureOf(c));
    if (!c.shortcut.empty()) {
        action->setShortcut(QKeySequence(qId(c.shortcut)));
        // A FileList shortcut answers only while the focus is in a widget that holds the action,
        // or in a child of it. That is why such an action is not added to the window below.
        action->setShortcutContext(c.shortcutScope == ShortcutScope::FileList
                                       ? Qt::WidgetWithChildrenShortcut
                                       : Qt::WindowShortcut);
    }
    if (c.kind == CommandKind::Check || c.kind == CommandKind::Exclusive)
        action->setCheckable(true);
    if (c.kind == CommandKind::Exclusive) {
        // A reference into the hash: a new key starts as null, and assigning the group here stores
        // it for the next command of the same group.
        QActionGroup*& group = m_groups[static_cast<int>(c.group)];
        if (!group) {
            group = new QActionGroup(this);
            group->setExclusive(true);
        }
        group->addAction(action);
    }
    if (c.shortcutScope == ShortcutScope::Window) m_window->addAction(action);
    // triggered comes from a click or a shortcut, not from setChecked, so applyState cannot set
    // off a command. Commands that runsOnClick turns down stay silent.
    connect(action, &QAction::triggered, this, [this, id] {
        const Command* command = findCommand(id.toStdString());
        if (command && runsOnClick(*command)) emit toolClicked(id);
    });
    m_actions.insert(id, action);
    return action;
}

void Bar::fillMenu(QMenu* qmenu, const Menu& entries) {
    if (!qmenu) return;
    for (std::string_view child : entries.children) {
        if (child == Separator) {
            qmenu->addSeparator();
        } else if (QMenu* sub = menu(child)) {
            qmenu->addMenu(sub);
        } else if (QAction* action = tool(child)) {
            qmenu->addAction(action);
        }
    }
}

// The desktop theme's icon wins and the style's picture stands in where the theme has none; with
// neither named, the icon is empty.
QIcon Bar::pictureOf(const Command& c) const {
    QIcon fallback;
    if (!c.picture.empty()) {
        const QStyle::StandardPixmap standard = standardPicture(c.picture);
        if (standard != QStyle::SP_CustomBase) fallback = m_window->style()->standardIcon(standard);
    }
    if (!c.themeIcon.empty()) return QIcon::fromTheme(qId(c.themeIcon), fallback);
    return fallback;
}

QAction* Bar::tool(std::string_view id) const {
    const QString key = qId(id);
    if (QAction* a = m_actions.value(key)) return a;
    // Falling back to the menu's action lets applyLanguage and applyState treat menus like other
    // tools. Combos are in neither hash and give null.
    if (QMenu* m = m_menus.value(key)) return m->menuAction();
    return nullptr;
}

QMenu* Bar::menu(std::string_view id) const {
    return m_menus.value(qId(id));
}
QToolBar* Bar::toolbar(std::string_view name) const {
    return m_toolbars.value(qId(name));
}

QComboBox* Bar::maskBox(int box) const {
    return box >= 1 && box <= 5 ? m_maskBoxes[box - 1] : nullptr;
}

void Bar::applyLanguage(std::string_view language) {
    for (const Command& c : commands()) {
        const QString caption = qText(c.caption, language);
        const QString tip = c.toolTip.empty() ? caption : qText(c.toolTip, language);
        if (QAction* a = tool(c.id)) {
            a->setText(caption);
            a->setToolTip(tip);
        }
        if (QMenu* m = menu(c.id)) m->setTitle(caption);
        // The mask boxes' tips come with their lists; the table may have none of its own.
        for (QComboBox* box : m_maskBoxes)
            if (box && !tip.isEmpty() && box->objectName() == qId(c.id)) box->setToolTip(tip);
    }
    for (const Toolbar& t : toolbars())
        if (QToolBar* bar = toolbar(t.name)) bar->setWindowTitle(qText(t.title, language));
}

void Bar::applyState(const CommandState& state) {
    for (const Command& c : commands()) {
        QAction* a = tool(c.id);
        if (!a) continue;
        a->setEnabled(isEnabled(c, state));
        // An empty result leaves the check mark as it stands.
        if (const auto checked = isChecked(c, state)) {
            const QSignalBlocker quiet(a);
            a->setChecked(*checked);
        }
    }
}

void Bar::popup(std::string_view menuId, const QPoint& globalPosition) {
    // Returns without waiting for a choice, which arrives later through toolClicked.
    if (QMenu* m = menu(menuId)) m->popup(globalPosition);
}

}  // namespace tsm::mainwindow
