// SPDX-License-Identifier: MIT
#include "image/reader_messages.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "image/image_readers.h"

namespace glimmerpane {
namespace {

struct InstalledHandler {
  ReaderMessageHandler handler = nullptr;
  void* user = nullptr;
};

// The handler is read under one lock and called under another, so that installing a new one
// never waits for a message being delivered; a handler that itself loads an image (and so may
// emit a message from inside its own call) does not deadlock on the delivery lock.
std::mutex& handlerLock() {
  static std::mutex lock;
  return lock;
}

std::recursive_mutex& deliveryLock() {
  static std::recursive_mutex lock;
  return lock;
}

InstalledHandler& installedHandler() {
  static InstalledHandler installed;
  return installed;
}

InstalledHandler currentHandler() {
  std::lock_guard<std::mutex> guard(handlerLock());
  return installedHandler();
}

// Kept per thread, so that concurrent loads each see their own. Its buffer stays once grown, so
// the next failure of the thread mostly reuses it and a success only empties it.
std::string& failureReason() {
  thread_local std::string reason;
  return reason;
}

// strerror_r comes in two kinds, chosen by the C library's feature macros: the GNU one returns
// the text (which may not be the buffer), the POSIX one fills the buffer and returns 0.
[[maybe_unused]] const char* systemText(const char* text, const char*) {
  return text;
}
[[maybe_unused]] const char* systemText(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}

}  // namespace

std::string formatReaderMessage(const char* message, const char* name) {
  std::string line(message);
  const std::size_t placeholder = line.find("%s");
  if (placeholder != std::string::npos) {
    line.replace(placeholder, 2, name ? name : kUnnamedInput);
  }
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

void emitReaderMessage(const char* message, const char* name) {
  std::string line = formatReaderMessage(message, name);
  {
    const InstalledHandler installed = currentHandler();
    std::lock_guard<std::recursive_mutex> guard(deliveryLock());
    if (installed.handler) {
      installed.handler(line.c_str(), installed.user);
    } else {
      std::printf("%s\n", line.c_str());
    }
  }
  // Recorded after delivery: a handler that loads a picture itself would otherwise replace the
  // reason of the load that called it.
  failureReason() = std::move(line);
}

void recordFailureReason(const char* message, const char* name) {
  failureReason() = formatReaderMessage(message, name);
}

void recordSystemFailure(const char* message, const char* name, int error) {
  std::string& reason = failureReason();
  reason = formatReaderMessage(message, name);
  char buffer[256] = {};
  reason += systemText(strerror_r(error, buffer, sizeof buffer), buffer);
}

void clearFailureReason() {
  failureReason().clear();
}

}  // namespace glimmerpane

const char* imageFailureReason() {
  return glimmerpane::failureReason().c_str();
}

ReaderMessageHandler setReaderMessageHandler(ReaderMessageHandler handler, void* user) {
  return setReaderMessageHandler(handler, user, nullptr);
}

ReaderMessageHandler setReaderMessageHandler(ReaderMessageHandler handler, void* user,
                                             void** previousUser) {
  std::lock_guard<std::mutex> guard(glimmerpane::handlerLock());
  glimmerpane::InstalledHandler& installed = glimmerpane::installedHandler();
  const ReaderMessageHandler previous = installed.handler;
  if (previousUser) *previousUser = installed.user;
  installed.handler = handler;
  installed.user = handler ? user : nullptr;
  return previous;
}
