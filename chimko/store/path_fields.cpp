#include "chimko/store/path_fields.h"

#include "common/sjis.h"

namespace chimko {

std::string PathFromField(std::string_view sjis, const std::string& folder) {
    std::string path = common::SjisToUtf8Lossy(sjis);
    // A path carried over from a Windows installation ("C:\...\Chimko.alm")
    // cannot exist here; its file is looked for in the folder.
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) {
        size_t cut = path.find_last_of("\\/");
        return folder + path.substr(cut + 1);
    }
    if (path.starts_with('/')) return path;
    // Relative to the folder, never to the working folder of the moment.
    return folder + path;
}

std::optional<std::string> PathFieldText(std::string_view path, size_t fieldSize) {
    const common::SjisResult sjis = common::Utf8ToSjis(path);
    if (!sjis.ok || sjis.text.size() + 1 > fieldSize) return std::nullopt;
    // Some characters share one Shift-JIS code; only a path that converts back
    // to the same bytes names the same file.
    const common::SjisResult back = common::SjisToUtf8(sjis.text);
    if (!back.ok || back.text != path) return std::nullopt;
    return sjis.text;
}

}  // namespace chimko
