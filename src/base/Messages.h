#pragma once
// The messages the tag classes show the user (a bad year or track, a save that failed) go
// through one sink that the application installs: the window shows a message box, the
// command-line tool prints to stderr, tests record them. Without a sink they go to stderr.

#include <string>

namespace tsm {

enum class MessageIcon { None, Critical };

struct Message {
    // The text in each interface language; most tag messages are Russian in both.
    std::string textRussian;
    std::string textEnglish;
    std::string title;  // "Tunesmith" or "Tunesmith:ID3v1"
    MessageIcon icon = MessageIcon::None;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(const Message& message) = 0;
};

// Installs the sink (not owned); nullptr restores the stderr default.
void setMessageSink(MessageSink* sink);
void showMessage(const Message& message);

inline constexpr const char* kProgramTitle = "Tunesmith";

}  // namespace tsm
