// A desktop session of a test program's own for the keyring: a private
// dbus-daemon (no services to start, so nothing else answers on it) as the
// session bus of this process, and, when asked for, a real
// gnome-keyring-daemon on it whose login keyring is created and unlocked with
// a known password. HOME and the XDG folders point into a temporary folder,
// so the user's own keyrings are never touched.
//
// GLib keeps one session-bus connection per process, so a test program sets
// this up once (a gtest Environment) and its tests share it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/keyring/keyring.h"
#include "support/temp_dir.h"

class KeyringSession {
public:
    static constexpr char kLoginPassword[] = "login-keyring-password";

    explicit KeyringSession(bool withKeyring) {
        for (const char* d : {"home", "run", "data", "config", "cache"}) ::mkdir((dir_ / d).c_str(), 0700);
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        StartBus();
        if (!address_.empty() && withKeyring) StartKeyring();
    }
    ~KeyringSession() {
        Stop(keyringPid_);
        Stop(busPid_);
    }
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    // Empty when the bus did not start.
    const std::string& BusAddress() const { return address_; }
    // The Secret Service answered on the bus.
    bool KeyringUp() const { return keyringUp_; }
    // What gnome-keyring-daemon wrote to standard output and error so far.
    std::string KeyringLog() const { return dir_.Read("keyring.log"); }
    const TempDir& Dir() const { return dir_; }

    // Starts a program with its standard input from input and its standard
    // output and error appended to logName in the session's folder.
    pid_t Spawn(const std::vector<std::string>& argv, const std::string& input, const std::string& logName) {
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return -1;
        const std::string log = dir_ / logName;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
        ::close(in[1]);
        return pid;
    }

    // Ends a process this one started (a child) or one a child left behind
    // (the bus daemon, which forks away from its starter).
    static void Stop(pid_t& pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        auto gone = [pid] {
            const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
            if (r == pid) return true;
            if (r >= 0) return false;
            // Not a child: gone when it is no more, or a zombie nobody reaped.
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            if (!std::getline(stat, line)) return true;
            const size_t close = line.rfind(')');
            return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
        };
        for (int i = 0; i < 100 && !gone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!gone()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, WNOHANG);
        }
        pid = -1;
    }

private:
    void StartBus() {
        dir_.Write("bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                       dir_.path() +
                       "</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        const std::string command =
            "dbus-daemon --fork --print-address=1 --print-pid=1 --config-file=" + (dir_ / "bus.conf");
        FILE* p = ::popen(command.c_str(), "r");
        if (!p) return;
        char line[512];
        std::string address, pid;
        if (std::fgets(line, sizeof line, p)) address = line;
        if (std::fgets(line, sizeof line, p)) pid = line;
        ::pclose(p);
        while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
        if (address.empty() || pid.empty()) return;
        busPid_ = static_cast<pid_t>(std::atoi(pid.c_str()));
        address_ = address;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        // GLib's connection to the session bus would end the process when the
        // bus goes away, which it does when the test program ends.
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            g_object_unref(bus);
        }
    }

    void StartKeyring() {
        // --unlock reads the login keyring's password from standard input
        // and creates that keyring when there is none.
        keyringPid_ = Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                            kLoginPassword, "keyring.log");
        const platform::KeyringKey probe{"keyring-session", "probe", "probe", "probe"};
        for (int i = 0; i < 100 && !keyringUp_; ++i) {
            const platform::KeyringResult r =
                platform::KeyringLookup(probe, {std::chrono::milliseconds(500), false});
            keyringUp_ = r.status == platform::KeyringStatus::NotFound || r.ok();
            if (!keyringUp_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    TempDir dir_;
    std::string address_;
    pid_t busPid_ = -1;
    pid_t keyringPid_ = -1;
    bool keyringUp_ = false;
};
