/*
 * Forwards messages to the current sink through g_sink, which starts at the stderr sink and never
 * becomes null, so showMessage can call it unchecked.
 */
#include "Messages.h"

#include <iostream>

namespace tsm {

namespace {

class StderrSink final : public MessageSink {
public:
    void show(const Message& message) override {
        std::cerr << message.title << ": " << message.textEnglish << '\n';
    }
};

StderrSink g_stderrSink;
MessageSink* g_sink = &g_stderrSink;

}  // namespace

void setMessageSink(MessageSink* sink) {
    g_sink = sink ? sink : &g_stderrSink;
}

void showMessage(const Message& message) {
    g_sink->show(message);
}

}  // namespace tsm
