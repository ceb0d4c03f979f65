// SPDX-License-Identifier: MIT
// Finds and closes windows by title on an X display that runs no window manager, as the
// demo's run script and its end-to-end test need under Xvfb.
//
//   glimmerpane-x-window-tool probe                  status 0 when the display can be opened
//   glimmerpane-x-window-tool wait TITLE TIMEOUT_S   print the window's id once it is mapped and
//                                                    painted; status 1 on time-out
//   glimmerpane-x-window-tool close TITLE            send it WM_DELETE_WINDOW, as a window
//                                                    manager's close button does; status 1 when
//                                                    there is no such window or it does not
//                                                    take the request
//
// Status 2: bad usage, or the display ($DISPLAY) cannot be opened.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);

// Windows can vanish between listing and inspecting them; such a window is simply no match.
int ignoreXError(Display*, XErrorEvent*) {
  return 0;
}

std::string readNetWmName(Display* display, Window window) {
  const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8String, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    if (type == utf8String && format == 8) name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return name;
}

bool hasTitle(Display* display, Window window, const std::string& title) {
  char* wmName = nullptr;
  if (XFetchName(display, window, &wmName) && wmName) {
    const bool same = title == wmName;
    XFree(wmName);
    if (same) return true;
  }
  return readNetWmName(display, window) == title;
}

// Depth first from the root; 0 when no window has the title.
Window findWindow(Display* display, Window parent, const std::string& title) {
  if (hasTitle(display, parent, title)) return parent;
  Window root = 0;
  Window parentOfParent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    found = findWindow(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

bool isViewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The part of the window on screen, in its own coordinates: the server only hands out pixels of
// that part.
bool findVisibleArea(Display* display, Window window, int* x, int* y, int* width, int* height) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  int rootX = 0;
  int rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, attributes.root, 0, 0, &rootX, &rootY, &child);
  *x = rootX < 0 ? -rootX : 0;
  *y = rootY < 0 ? -rootY : 0;
  const int screenWidth = WidthOfScreen(attributes.screen);
  const int screenHeight = HeightOfScreen(attributes.screen);
  *width = std::min(attributes.width, screenWidth - rootX) - *x;
  *height = std::min(attributes.height, screenHeight - rootY) - *y;
  return *width > 0 && *height > 0;
}

// The server is started with a black root, so a window shows something other than black only
// once its client has drawn into it.
bool isPainted(Display* display, Window window) {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  if (!findVisibleArea(display, window, &x, &y, &width, &height)) return false;
  XImage* image = XGetImage(display, window, x, y, static_cast<unsigned int>(width),
                            static_cast<unsigned int>(height), AllPlanes, ZPixmap);
  if (!image) return false;
  bool painted = false;
  for (int row = 0; row < image->height && !painted; ++row) {
    for (int column = 0; column < image->width && !painted; ++column) {
      painted = XGetPixel(image, column, row) != 0;
    }
  }
  XDestroyImage(image);
  return painted;
}

int waitForWindow(Display* display, const std::string& title, double timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(timeoutSeconds));
  for (;;) {
    const Window window = findWindow(display, DefaultRootWindow(display), title);
    if (window && isViewable(display, window) && isPainted(display, window)) {
      std::printf("0x%lx\n", window);
      return EXIT_SUCCESS;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  std::fprintf(stderr, "no painted window titled \"%s\" within %g s\n", title.c_str(),
               timeoutSeconds);
  return EXIT_FAILURE;
}

bool takesDeleteRequests(Display* display, Window window, Atom deleteWindow) {
  Atom* protocols = nullptr;
  int count = 0;
  if (!XGetWMProtocols(display, window, &protocols, &count)) return false;
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || protocols[i] == deleteWindow;
  XFree(protocols);
  return found;
}

int closeWindow(Display* display, const std::string& title) {
  const Window window = findWindow(display, DefaultRootWindow(display), title);
  if (!window) {
    std::fprintf(stderr, "no window titled \"%s\"\n", title.c_str());
    return EXIT_FAILURE;
  }
  const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // A window manager only asks a client that has said it handles the request.
  if (!takesDeleteRequests(display, window, deleteWindow)) {
    std::fprintf(stderr, "window \"%s\" does not take WM_DELETE_WINDOW\n", title.c_str());
    return EXIT_FAILURE;
  }
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(deleteWindow);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return EXIT_SUCCESS;
}

int printUsage() {
  std::fprintf(stderr,
               "usage: glimmerpane-x-window-tool probe\n"
               "       glimmerpane-x-window-tool wait TITLE TIMEOUT_S\n"
               "       glimmerpane-x-window-tool close TITLE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const bool isWait = command == "wait" && argc == 4;
  const bool isClose = command == "close" && argc == 3;
  const bool isProbe = command == "probe" && argc == 2;
  if (!isWait && !isClose && !isProbe) return printUsage();
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open display \"%s\"\n", XDisplayName(nullptr));
    return 2;
  }
  XSetErrorHandler(ignoreXError);
  int status = EXIT_SUCCESS;
  if (isWait) status = waitForWindow(display, argv[2], std::atof(argv[3]));
  if (isClose) status = closeWindow(display, argv[2]);
  XCloseDisplay(display);
  return status;
}
