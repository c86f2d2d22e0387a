/*
 * Starts Xvfb as a child process, reads the display number it reports on a pipe, and stops it on
 * destruction. On any failure the constructor leaves m_pid at -1 and m_display empty, so isRunning
 * reports false and the destructor does nothing.
 */
#include "XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

XvfbServer::XvfbServer(int width, int height, int depth)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // Xvfb writes its chosen display number, ended by a newline, to this descriptor.
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = { "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
        "-noreset", "+extension", "COMPOSITE", "+extension", "RANDR", nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets read return 0 once Xvfb exits, instead of waiting out
    // the poll timeout.
    close(fds[1]);
    if (rc != 0) {
        m_pid = -1;
        close(fds[0]);
        std::fprintf(stderr, "XvfbServer: cannot start Xvfb (%d)\n", rc);
        return;
    }
    std::string number;
    pollfd p { fds[0], POLLIN, 0 };
    // Reads one byte at a time, each wait lasting up to ten seconds; for example "5\n" yields
    // ":5".
    while (poll(&p, 1, 10000) > 0) {
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "XvfbServer: Xvfb did not report a display\n");
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return;
    }
    m_display = QStringLiteral(":") + QString::fromStdString(number);
}

XvfbServer::~XvfbServer()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // Up to 100 checks 20 ms apart, about two seconds, before falling back to SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        usleep(20000);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

void XvfbServer::exportDisplay() const
{
    qputenv("DISPLAY", m_display.toLocal8Bit());
}
