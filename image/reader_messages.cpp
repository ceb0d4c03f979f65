// SPDX-License-Identifier: MIT
#include "image/reader_messages.h"

#include <cstdio>
#include <cstring>
#include <mutex>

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
  const std::string line = formatReaderMessage(message, name);
  const InstalledHandler installed = currentHandler();
  std::lock_guard<std::recursive_mutex> guard(deliveryLock());
  if (installed.handler) {
    installed.handler(line.c_str(), installed.user);
  } else {
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace glimmerpane

ReaderMessageHandler setReaderMessageHandler(ReaderMessageHandler handler, void* user) {
  std::lock_guard<std::mutex> guard(glimmerpane::handlerLock());
  glimmerpane::InstalledHandler& installed = glimmerpane::installedHandler();
  const ReaderMessageHandler previous = installed.handler;
  installed.handler = handler;
  installed.user = handler ? user : nullptr;
  return previous;
}
