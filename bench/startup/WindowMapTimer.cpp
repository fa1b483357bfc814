// window-map-timer PROGRAM [ARGS...]: starts the program on the current display and prints, on one
// line, the milliseconds until its first window is mapped and its resident size at that moment
// (MB). The display must have no window manager, so a mapped top-level window is a child of the
// root; windows smaller than 50 x 50 pixels do not count. The program is ended once measured; no window within 60 s is a failure.
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

double ResidentMegabytes(pid_t inProcess)
{
    std::ifstream status("/proc/" + std::to_string(inProcess) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

// Asks the program to quit; one that has not within five seconds is killed.
void End(pid_t inProcess)
{
    kill(inProcess, SIGTERM);
    for (int tries = 0; tries < 50; ++tries) {
        if (waitpid(inProcess, nullptr, WNOHANG) == inProcess)
            return;
        usleep(100000);
    }
    kill(inProcess, SIGKILL);
    waitpid(inProcess, nullptr, 0);
}

// Toolkits map tiny helper windows of their own (selection owners, input contexts) before any
// window a user sees; those do not count.
bool IsWindowSized(xcb_connection_t* inConnection, xcb_window_t inWindow)
{
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(inConnection, xcb_get_geometry(inConnection, inWindow), nullptr);
    const bool sized = geometry && geometry->width >= 50 && geometry->height >= 50;
    std::free(geometry);
    return sized;
}

// Waits for a MapNotify of a window a user would see on the root; false when none comes before the deadline.
bool WaitForMap(xcb_connection_t* inConnection, std::chrono::steady_clock::time_point inDeadline)
{
    pollfd watch{xcb_get_file_descriptor(inConnection), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(inConnection)) {
            const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY &&
                                IsWindowSized(inConnection, reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
            std::free(event);
            if (mapped)
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(inDeadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(inConnection))
            return false;
        poll(&watch, 1, int(left.count()));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: window-map-timer PROGRAM [ARGS...]\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "window-map-timer: no display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_discard_reply(connection, xcb_get_input_focus(connection).sequence);
    xcb_flush(connection);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // The program's own chatter would mix with the figures.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    const bool mapped = child > 0 && WaitForMap(connection, start + std::chrono::seconds(60));
    const double milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double resident = child > 0 ? ResidentMegabytes(child) : 0;
    if (child > 0)
        End(child);
    xcb_disconnect(connection);
    if (!mapped) {
        std::fprintf(stderr, "window-map-timer: %s mapped no window\n", argv[1]);
        return 1;
    }
    std::printf("%.1f %.1f\n", milliseconds, resident);
    return 0;
}
