// SPDX-License-Identifier: MIT
// The readers' "[ERROR] ..." lines: the texts every reader shares, and their one way out, to the
// caller's message handler or to standard output. Internal to the image library; not installed.
#ifndef GLIMMERPANE_IMAGE_READER_MESSAGES_H
#define GLIMMERPANE_IMAGE_READER_MESSAGES_H

#include <string>

namespace glimmerpane {

// Each message names the input in place of its %s, if it has one, and ends with a newline.
constexpr const char* kTruncatedMessage = "[ERROR] The file %s is truncated\n";
constexpr const char* kZeroSizeMessage = "[ERROR] The file %s has a zero width or height\n";
constexpr const char* kTooLargeMessage = "[ERROR] The file %s is too large to load\n";
constexpr const char* kNoMemoryMessage = "[ERROR] Not enough memory to load the file %s\n";
constexpr const char* kUnconvertibleMessage =
    "[ERROR] The file %s cannot be converted to the components asked for\n";

// What an input without a name of its own is called in messages.
constexpr const char* kUnnamedInput = "(memory)";

// `message` with `name` (or kUnnamedInput when null) in place of its %s and without its final
// newline. The message is never used as a format string.
std::string formatReaderMessage(const char* message, const char* name);

// Formats `message` for `name` and hands the line to the installed handler, or prints it and its
// newline on standard output when none is installed. One line at a time, whichever thread calls.
// The line becomes the calling thread's failure reason (imageFailureReason).
void emitReaderMessage(const char* message, const char* name);

// Makes `message`, formatted for `name`, the calling thread's failure reason without printing it:
// for the refusals that stay silent.
void recordFailureReason(const char* message, const char* name);
// The same for an input that could not be opened or read: `message` followed by the system's
// text for `error` (an errno value).
void recordSystemFailure(const char* message, const char* name, int error);
// After a success: a store, which allocates nothing.
void clearFailureReason();

}  // namespace glimmerpane

#endif
