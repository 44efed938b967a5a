#pragma once
// Bar: the menu bar, the toolbars, the menus and the pop-up menus of the main window, made from
// the command table. Every tool is one QAction whose object name is its ID, the same action
// wherever the tool stands; a menu tool is a QMenu whose menuAction() carries the ID; the mask
// boxes are combo boxes in the "Mask" toolbar. A click on a tool that runs a command emits
// toolClicked with the ID, for the one dispatcher of the window.

#include <QComboBox>
#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QObject>
#include <QToolBar>

#include <string_view>

#include "mainwindow/Commands.h"

namespace tsm::mainwindow {

class Bar final : public QObject {
    Q_OBJECT
public:
    // Makes every tool, menu and toolbar, and puts the menu bar and the toolbars on the window.
    explicit Bar(QMainWindow* window);

    QAction* tool(std::string_view id) const;
    QMenu* menu(std::string_view id) const;
    QToolBar* toolbar(std::string_view name) const;
    // The mask boxes ID_Part1 to ID_Part5 (box 1 to 5).
    QComboBox* maskBox(int box) const;

    // Captions and tool tips in the interface language ("Russian" or "English").
    void applyLanguage(std::string_view language);
    // Enabled states and check marks, from a snapshot of the window.
    void applyState(const CommandState& state);
    // Opens a pop-up menu (ID_mnu_Right, ID_Item_Right) at a global position.
    void popup(std::string_view menuId, const QPoint& globalPosition);

signals:
    void toolClicked(const QString& id);
    // The user chose an entry of a mask box, or edited the separator box's text.
    void comboChanged(const QString& id);
    // Before a menu opens: the window brings the state up to date (ID_Paste in the File menu).
    void menuAboutToShow(const QString& id);

private:
    QAction* actionFor(const Command& command);
    void fillMenu(QMenu* menu, const Menu& entries);
    QIcon pictureOf(const Command& command) const;

    QMainWindow* m_window;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QMenu*> m_menus;
    QHash<QString, QToolBar*> m_toolbars;
    QHash<int, QActionGroup*> m_groups;
    QComboBox* m_maskBoxes[5] = {};
};

}  // namespace tsm::mainwindow
