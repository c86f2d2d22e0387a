/*
 * Relays X11 connections from a listening abstract Unix socket to the real display's socket,
 * changing only the replies to QueryExtension requests for XKEYBOARD so that clients see that
 * extension as absent. The constructor derives the real socket from DISPLAY, binds a free display
 * number and starts a thread in run(). run() polls the stop pipe, the listener and both
 * descriptors of every relay. accept() pairs each new client with a fresh server connection in one
 * Relay, registered under both descriptors. pass() buffers each direction and forwards only whole
 * protocol units, counting requests so replies can be matched by sequence number.
 */
#include "ServerWithoutXkb.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Core protocol values: the QueryExtension request opcode, and the reply and GenericEvent types,
// the only server units longer than 32 bytes.
constexpr uint8_t queryExtensionOpcode = 98;
constexpr uint8_t replyType = 1;
constexpr uint8_t genericEventType = 35;

// Reads little-endian: bytes 0x34 0x12 give 0x1234.
uint16_t read16(const std::string& b, size_t at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

uint32_t read32(const std::string& b, size_t at)
{
    return uint32_t(read16(b, at)) | uint32_t(read16(b, at + 2)) << 16;
}

// Rounds up to a multiple of four: padded(9) is 12, padded(12) stays 12.
size_t padded(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// A Unix socket address in the abstract namespace (a leading NUL) or on the file system.
socklen_t address(sockaddr_un& addr, const QByteArray& path, bool abstract)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    std::memcpy(addr.sun_path + offset, path.constData(), size_t(path.size()));
    // A file-system path counts its terminating NUL, which the memset left in place; an abstract
    // name counts only its leading NUL.
    return socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(path.size()) + (abstract ? 0 : 1));
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // An interrupted write is retried; any other failure, or writing nothing, returns false.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

struct ServerWithoutXkb::Relay {
    int client = -1;
    int server = -1;
    std::string fromClient; // bytes not yet passed on, up to a whole request
    std::string fromServer;
    bool setupSent = false;
    bool setupAnswered = false;
    // Counts requests after setup; it wraps at 16 bits, as the protocol's sequence numbers do.
    uint16_t sequence = 0;
    // Sequence numbers of XKEYBOARD queries whose replies have not yet come back.
    std::set<uint16_t> xkbQueries;
};

ServerWithoutXkb::ServerWithoutXkb()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0)
        return;
    QByteArray number = display.mid(colon + 1);
    // Drops any screen part: DISPLAY ":99.0" gives "/tmp/.X11-unix/X99".
    number = number.left(number.indexOf('.') < 0 ? number.size() : number.indexOf('.'));
    m_serverSocket = "/tmp/.X11-unix/X" + number;

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return;
    // libxcb tries a display's abstract socket first; nothing is left on the file system.
    int first = 300 + int(QRandomGenerator::global()->bounded(600));
    // Starts somewhere in 300..899 and tries up to 100 numbers in a row, taking the first that
    // binds and listens.
    for (int n = first; n < first + 100; ++n) {
        sockaddr_un addr;
        const socklen_t length = address(addr, "/tmp/.X11-unix/X" + QByteArray::number(n), true);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), length) == 0 && ::listen(listener, 8) == 0) {
            m_displayName = ":" + QByteArray::number(n);
            break;
        }
    }
    if (m_displayName.isEmpty() || ::pipe2(m_stop, O_CLOEXEC) != 0) {
        ::close(listener);
        return;
    }
    m_listener = listener;
    // The thread is only started once a display name and the stop pipe exist; otherwise m_thread
    // stays unjoinable.
    m_thread = std::thread([this] { run(); });
}

ServerWithoutXkb::~ServerWithoutXkb()
{
    if (m_thread.joinable()) {
        // Any byte on the stop pipe wakes poll() in run(), which then returns.
        writeAll(m_stop[1], "x", 1);
        m_thread.join();
    }
    for (const auto& [fd, relay] : m_relays)
        ::close(fd);
    for (int fd : { m_listener, m_stop[0], m_stop[1] }) {
        if (fd >= 0)
            ::close(fd);
    }
}

void ServerWithoutXkb::run()
{
    for (;;) {
        // Rebuilt every turn because relays come and go: index 0 is the stop pipe, 1 the listener,
        // and relay descriptors follow from index 2.
        std::vector<pollfd> fds { { m_stop[0], POLLIN, 0 }, { m_listener, POLLIN, 0 } };
        for (const auto& [fd, relay] : m_relays)
            fds.push_back({ fd, POLLIN, 0 });
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN)
            accept();
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const auto it = m_relays.find(fds[i].fd);
            if (it == m_relays.end())
                continue; // closed with its partner in this round
            // The copy keeps the Relay alive while both map entries are erased below.
            const std::shared_ptr<Relay> relay = it->second;
            // Closing one side closes the other too, so its entry later in this round finds
            // nothing in the map.
            if (!pass(*relay, fds[i].fd == relay->client)) {
                m_relays.erase(relay->client);
                m_relays.erase(relay->server);
                ::close(relay->client);
                ::close(relay->server);
            }
        }
    }
}

void ServerWithoutXkb::accept()
{
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    socklen_t length = address(addr, m_serverSocket, false);
    // The real server is tried on its file-system socket first, then on the abstract one.
    bool connected = server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&addr), length) == 0;
    if (server >= 0 && !connected) {
        length = address(addr, m_serverSocket, true);
        connected = ::connect(server, reinterpret_cast<sockaddr*>(&addr), length) == 0;
    }
    if (!connected) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    auto relay = std::make_shared<Relay>();
    relay->client = client;
    relay->server = server;
    m_relays[client] = relay;
    m_relays[server] = relay;
}

bool ServerWithoutXkb::pass(Relay& relay, bool fromClient)
{
    char chunk[65536];
    const ssize_t n = ::read(fromClient ? relay.client : relay.server, chunk, sizeof chunk);
    // Only an interrupted read keeps the relay open; end of file or another error closes it.
    if (n <= 0)
        return n < 0 && errno == EINTR;
    std::string& b = fromClient ? relay.fromClient : relay.fromServer;
    b.append(chunk, size_t(n));
    // Whole units only: the connection setup, then requests one way and replies, errors and
    // events the other.
    for (;;) {
        size_t size = 0;
        if (fromClient) {
            if (!relay.setupSent) {
                if (b.size() < 12)
                    break;
                // The setup request is a 12-byte header plus the padded authorization name and
                // data, whose lengths sit at offsets 6 and 8: 18 and 16 give 12 + 20 + 16 = 48.
                size = 12 + padded(read16(b, 6)) + padded(read16(b, 8));
            } else {
                if (b.size() < 4)
                    break;
                // The length at offset 2 counts 4-byte units, header included.
                size = size_t(read16(b, 2)) * 4;
                if (size == 0) { // BIG-REQUESTS: the length follows
                    if (b.size() < 8)
                        break;
                    size = size_t(read32(b, 4)) * 4;
                }
            }
        } else {
            if (!relay.setupAnswered) {
                if (b.size() < 8)
                    break;
                // The setup answer carries its additional length in 4-byte units at offset 6.
                size = 8 + size_t(read16(b, 6)) * 4;
            } else {
                if (b.size() < 32)
                    break;
                const uint8_t type = uint8_t(b[0]) & 0x7f;
                // A reply whose length field is 2 takes 32 + 8 = 40 bytes.
                size = type == replyType || type == genericEventType ? 32 + size_t(read32(b, 4)) * 4 : 32;
            }
        }
        if (b.size() < size)
            break;
        if (fromClient && !relay.setupSent) {
            relay.setupSent = true;
        } else if (fromClient) {
            ++relay.sequence;
            // A QueryExtension request holds the name length at offset 4 and the name from offset
            // 8.
            if (uint8_t(b[0]) == queryExtensionOpcode && read16(b, 4) == 9 && b.compare(8, 9, "XKEYBOARD") == 0)
                relay.xkbQueries.insert(relay.sequence);
        } else if (!relay.setupAnswered) {
            relay.setupAnswered = true;
        } else if (uint8_t(b[0]) == replyType && relay.xkbQueries.erase(read16(b, 2))) {
            // Byte 8 of a QueryExtension reply is the present flag.
            b[8] = 0; // present: no
            b[9] = b[10] = b[11] = 0; // no opcode, event or error base
        }
        if (!writeAll(fromClient ? relay.server : relay.client, b.data(), size))
            return false;
        // Leftover bytes stay buffered for the next read; the loop forwards any further whole
        // units first.
        b.erase(0, size);
    }
    return true;
}
