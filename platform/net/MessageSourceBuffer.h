// MessageSourceBuffer: the room one message's source is written into, taken from a few buffers
// kept between messages. A source is as large as its attachments; made afresh for every message,
// its memory came from the system and went back to it at every message (the heap's top grew and
// was trimmed again), which on a virtual machine cost more than building the message. A kept
// buffer keeps its room, so a mailing writes each message into memory already in use.
//
// Holds the text until it is destroyed; then the emptied buffer is kept for the next message,
// unless kKeptBuffers are kept already or its room is over kMaxKeptBytes (a message that large
// gives its memory back). Any thread: taking and giving back hold one lock; the text is its
// holder's alone.
#pragma once

#include <cstddef>
#include <string>

class MessageSourceBuffer {
public:
    static constexpr size_t kKeptBuffers = 4;
    static constexpr size_t kMaxKeptBytes = 8u << 20;

    MessageSourceBuffer();
    ~MessageSourceBuffer();
    MessageSourceBuffer(const MessageSourceBuffer&) = delete;
    MessageSourceBuffer& operator=(const MessageSourceBuffer&) = delete;

    std::string& Text() { return mText; }

private:
    std::string mText;
};
