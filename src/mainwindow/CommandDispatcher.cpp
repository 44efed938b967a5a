/*
 * Routes a tool's ID to its registered handler, then announces the dispatch. The command table
 * decides which IDs count, both when registering and when dispatching, and a layout request goes
 * out before the dispatched signal.
 */
#include "mainwindow/CommandDispatcher.h"

#include <QPointer>

#include "mainwindow/Commands.h"

namespace tsm::mainwindow {

CommandDispatcher::CommandDispatcher(QObject* parent) : QObject(parent) {}

bool CommandDispatcher::setHandler(std::string_view id, Handler handler) {
    const Command* command = findCommand(id);
    if (command == nullptr || !runsOnClick(*command)) return false;
    m_handlers.insert_or_assign(std::string(id), std::move(handler));
    return true;
}

bool CommandDispatcher::dispatch(const QString& id) {
    const std::string key = id.toStdString();
    const Command* command = findCommand(key);
    if (command == nullptr || !runsOnClick(*command)) return false;
    bool ran = false;
    // Calling an empty std::function throws, so an empty handler is passed over like a missing
    // one.
    if (auto it = m_handlers.find(key); it != m_handlers.end() && it->second) {
        // A copy, so that a handler may replace itself; the guard, so that it may close the
        // window that owns this dispatcher.
        const Handler handler = it->second;
        const QPointer<CommandDispatcher> self(this);
        handler();
        ran = true;
        // The handler may have destroyed this object; sending either signal would then use freed
        // memory.
        if (self.isNull()) return ran;
    }
    if (command->relayout) emit layoutRequested();
    emit dispatched(id);
    return ran;
}

std::vector<std::string_view> CommandDispatcher::commandsWithoutHandler() const {
    std::vector<std::string_view> missing;
    for (const Command& command : commands())
        if (runsOnClick(command) && !m_handlers.contains(command.id)) missing.push_back(command.id);
    return missing;
}

}  // namespace tsm::mainwindow
