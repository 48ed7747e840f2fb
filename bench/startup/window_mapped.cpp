// Waits for a top-level window of the display whose title is NAME to be viewable, as a window
// manager shows it, and prints the wall-clock time it first saw it so, in milliseconds since the
// epoch. It prints "ready" once it watches, so that what it times can be started after it: one
// process polling the display every millisecond, where a program started per poll would compete
// with the launch it times. Usage: window_mapped NAME
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

namespace {

bool titled(Display* display, Window window, Atom net_wm_name, Atom utf8, std::string_view name) {
  bool found = false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    found = std::string_view(reinterpret_cast<char*>(data), count) == name;
    XFree(data);
  }
  if (found) return true;
  char* title = nullptr;
  if (XFetchName(display, window, &title) && title != nullptr) {
    found = name == title;
    XFree(title);
  }
  return found;
}

// Whether NAME is a viewable window anywhere below `window`.
bool shows(Display* display, Window window, Atom net_wm_name, Atom utf8, std::string_view name) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned int index = 0; index < count && !found; ++index) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[index], &attributes) ||
        attributes.map_state != IsViewable) {
      continue;
    }
    found = titled(display, children[index], net_wm_name, utf8, name) ||
            shows(display, children[index], net_wm_name, utf8, name);
  }
  if (children != nullptr) XFree(children);
  return found;
}

int ignore_errors(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  // Windows come and go between the listing of a tree and the questions about its members.
  XSetErrorHandler(ignore_errors);
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  std::puts("ready");
  std::fflush(stdout);
  while (!shows(display, DefaultRootWindow(display), net_wm_name, utf8, argv[1])) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto seen = std::chrono::system_clock::now().time_since_epoch();
  std::printf("%.1f\n", std::chrono::duration<double, std::milli>(seen).count());
  XCloseDisplay(display);
  return 0;
}
