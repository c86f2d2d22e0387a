#pragma once

#include <QByteArray>

#include <map>
#include <memory>
#include <thread>

// A display of its own that passes every byte on to the server of $DISPLAY, except that it
// answers that the server has no XKEYBOARD extension, as some VNC servers do. Xvfb cannot
// be started without XKB. Little-endian clients only.
class ServerWithoutXkb {
public:
    ServerWithoutXkb();
    ~ServerWithoutXkb();
    ServerWithoutXkb(const ServerWithoutXkb&) = delete;
    ServerWithoutXkb& operator=(const ServerWithoutXkb&) = delete;

    bool isListening() const { return m_listener >= 0; }
    // ":N", for xcb_connect.
    QByteArray displayName() const { return m_displayName; }

private:
    struct Relay;
    void run();
    void accept();
    // False once either side has closed.
    bool pass(Relay& relay, bool fromClient);

    int m_listener = -1;
    int m_stop[2] = { -1, -1 };
    QByteArray m_displayName;
    QByteArray m_serverSocket;
    std::map<int, std::shared_ptr<Relay>> m_relays; // by either of its sockets
    std::thread m_thread;
};
