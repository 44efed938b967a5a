#pragma once
// The one dispatcher of the main window's tools: the window connects every QAction's triggered()
// to dispatch() with the action's object name, and registers one handler per command ID.
//
// A click on a tool that runs no command (a menu title, a pop-up, a mask box) or on an ID outside
// the command table does nothing. After a command marked `relayout` in the table (ID_Ad, ID_Tree,
// ID_Editor) the dispatcher asks for a new layout, once its handler has run.

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tsm::mainwindow {

class CommandDispatcher : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void()>;

    explicit CommandDispatcher(QObject* parent = nullptr);

    // Replaces the handler of `id`. False, and nothing registered, when `id` names no tool of
    // the command table that runs on a click.
    bool setHandler(std::string_view id, Handler handler);

    // Runs the handler of `id`; true when one ran. A tool of the table without a handler runs
    // nothing but still asks for the layout when marked so.
    bool dispatch(const QString& id);

    // The tools of the table that run on a click and have no handler yet, in table order.
    std::vector<std::string_view> commandsWithoutHandler() const;

signals:
    // After every dispatch of a tool that runs on a click, with its ID.
    void dispatched(const QString& id);
    // The window lays itself out anew (its resize handling).
    void layoutRequested();

private:
    std::map<std::string, Handler, std::less<>> m_handlers;
};

}  // namespace tsm::mainwindow
