// Asks a window's client whether it still answers: sends it the window
// manager's ping and waits for the reply on the root window. A Qt program
// answers from its GUI thread, so the round trip is how long that thread
// keeps the window waiting.
//
//   kavro_xping WINDOW_ID TIMEOUT_MS
//
// Prints the round trip in milliseconds and exits 0, or exits 1 when no
// answer came in time, 2 on bad arguments or no display.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kavro_xping WINDOW_ID TIMEOUT_MS\n");
        return 2;
    }
    char *end = nullptr;
    const Window window = std::strtoul(argv[1], &end, 0);
    if (!end || *end || window == 0) {
        std::fprintf(stderr, "kavro_xping: bad window id %s\n", argv[1]);
        return 2;
    }
    const long timeoutMs = std::strtol(argv[2], &end, 10);
    if (!end || *end || timeoutMs <= 0) {
        std::fprintf(stderr, "kavro_xping: bad time-out %s\n", argv[2]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "kavro_xping: cannot open the display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    // Clients answer with either mask, by the toolkit.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // A stamp of our own tells our reply from any other ping's.
    const long stamp = long(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff);

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = long(window);
    const auto sent = std::chrono::steady_clock::now();
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);

    const auto deadline = sent + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent reply;
            XNextEvent(display, &reply);
            if (reply.type == ClientMessage && reply.xclient.window == root && reply.xclient.message_type == protocols
                && Atom(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == stamp) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - sent).count();
                std::printf("%lld\n", static_cast<long long>(ms));
                XCloseDisplay(display);
                return 0;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd fd { ConnectionNumber(display), POLLIN, 0 };
        poll(&fd, 1, int(left));
    }
    XCloseDisplay(display);
    return 1;
}
