/*
 * Turns a program's start at login on and off by writing or deleting one desktop entry file.
 * SetAutostart finds the folder from the environment, creates it where needed and writes the text
 * that AutostartEntryText builds. AutostartEnabled looks only for the file's existence in the same
 * folder, not at its contents. Nothing is cached here, so a changed environment takes effect at
 * the next call.
 */
#include "platform/autostart.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/file_util.h"

namespace platform {

namespace {

// A relative value counts as unset, so a path built from the result never depends on the working
// directory.
std::string AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? std::string(v) : std::string();
}

// A value of the desktop entry format: backslash and line breaks escaped.
std::string EscapeValue(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

// One argument of Exec=: in double quotes, with '"', '`', '$' and '\' escaped
// by a backslash, and '%' doubled (a field code otherwise).
std::string QuoteArgument(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

bool MakeFolders(const std::string& folder) {
    // Every missing folder along the path, for the user alone where it is new.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/') {
            const std::string part = folder.substr(0, i);
            // EEXIST is the normal case for the upper folders. On any other failure errno tells
            // SetAutostart the reason.
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

}  // namespace

std::string AutostartFolder() {
    std::string base = AbsoluteEnv("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::string home = AbsoluteEnv("HOME");
        if (home.empty()) return {};
        base = home + "/.config";
    }
    if (base.back() != '/') base += '/';
    return base + "autostart/";
}

std::string AutostartEntryText(const AutostartEntry& e) {
    std::string exec = QuoteArgument(e.executable);
    for (const std::string& a : e.arguments) exec += " " + QuoteArgument(a);
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + EscapeValue(e.name) + "\n";
    if (!e.nameJa.empty()) text += "Name[ja]=" + EscapeValue(e.nameJa) + "\n";
    if (!e.commentJa.empty()) text += "Comment[ja]=" + EscapeValue(e.commentJa) + "\n";
    // Two layers of escaping, in this order: the argument a$b is first quoted as "a\$b", then
    // EscapeValue doubles the backslash, giving "a\\$b". A reader of the entry undoes the value
    // escapes first and the quoting second.
    text += "Exec=" + EscapeValue(exec) + "\n";
    if (!e.icon.empty()) text += "Icon=" + EscapeValue(e.icon) + "\n";
    text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
    return text;
}

bool AutostartEnabled(const std::string& fileName) {
    const std::string folder = AutostartFolder();
    return !folder.empty() && common::FileExists(folder + fileName);
}

bool SetAutostart(const AutostartEntry& entry, bool on, int* error) {
    int ignored = 0;
    // err refers to the caller's variable or to a dummy, so the code below can set it without
    // testing for null.
    int& err = error ? *error : ignored;
    err = 0;
    const std::string folder = AutostartFolder();
    if (folder.empty()) {
        err = ENOENT;
        return false;
    }
    const std::string path = folder + entry.fileName;
    if (!on) {
        if (std::remove(path.c_str()) == 0 || errno == ENOENT) return true;
        err = errno;
        return false;
    }
    // The folder ends in '/', which is cut off here so that MakeFolders does not try the last
    // folder twice.
    if (!MakeFolders(folder.substr(0, folder.size() - 1))) {
        err = errno;
        return false;
    }
    common::FileError fe;
    if (!common::AtomicWriteFile(path, AutostartEntryText(entry), &fe, 0644)) {
        err = fe.err;
        return false;
    }
    return true;
}

}  // namespace platform
