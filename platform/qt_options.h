// Qt's own command-line options (QGuiApplication and QApplication take them
// from the arguments, with one dash or two), for a program that refuses
// switches it does not know but must let these pass to Qt. Free of Qt.
#pragma once

#include <string_view>

namespace platform {

struct QtOption {
    std::string_view name;  // without the dashes
    bool takesValue;        // "-name VALUE" or "-name=VALUE"
};

inline constexpr QtOption kQtOptions[] = {
    {"platform", true},      {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},
    {"display", true},       {"name", true},
    {"geometry", true},      {"qwindowgeometry", true},
    {"title", true},         {"qwindowtitle", true},
    {"icon", true},          {"qwindowicon", true},
    {"style", true},         {"stylesheet", true},
    {"session", true},       {"reverse", false},
    {"widgetcount", false},  {"testability", false},
    {"nograb", false},       {"dograb", false},
    {"sync", false},
};

// The Qt option an argument names ("-platform", "--style=fusion"), or null;
// valueAttached says whether "=VALUE" was part of the argument.
inline const QtOption* QtOptionOf(std::string_view arg, bool* valueAttached) {
    if (arg.size() < 2 || arg[0] != '-') return nullptr;
    std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
    const size_t eq = name.find('=');
    *valueAttached = eq != std::string_view::npos;
    if (*valueAttached) name = name.substr(0, eq);
    for (const QtOption& o : kQtOptions) {
        if (name == o.name && (o.takesValue || !*valueAttached)) return &o;
    }
    return nullptr;
}

}  // namespace platform
