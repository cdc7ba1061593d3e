/*
 * Probes the data folder with stat and access, writing nothing to it, and turns the first obstacle
 * found into a message with advice. An empty string means no obstacle, and the start-up check
 * relies on that to decide whether to report. The answer describes the folder only at the moment
 * of the call.
 */
#include "chimko/ui/data_folder_notice.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace chimko {

namespace {

std::string OwnerName(uid_t uid) {
    // Null for a uid without a passwd entry, in which case the number itself is shown.
    const passwd* pw = ::getpwuid(uid);
    if (pw && pw->pw_name) return pw->pw_name;
    return std::to_string(uid);
}

std::string ModeText(mode_t mode) {
    char buf[8];
    // The mask drops the file type bits: a directory's 040755 becomes "0755".
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

constexpr char kWhatIsLost[] =
    "このままでは、アラーム設定やオプションの変更が終了時に保存されず失われます。\n";

}  // namespace

std::string DataFolderProblemText(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        const int err = errno;
        return "データフォルダー " + folder + " がなく、作ることもできません (" +
               (err == EACCES ? std::string("上のフォルダーに書き込む権限がありません")
                              : "作れませんでした") +
               ")。\n" + kWhatIsLost + "フォルダーを作って書き込みの権限を与えてください (例: mkdir -p '" +
               folder + "')。";
    }
    if (!S_ISDIR(st.st_mode)) {
        return "データフォルダー " + folder + " はフォルダーではありません。\n" + kWhatIsLost +
               "そのファイルを別の名前にして、同じ名前のフォルダーを作ってください。";
    }
    // Creating and renaming files in a folder needs writing and entering it.
    if (::access(folder.c_str(), W_OK | X_OK) == 0) return {};
    // Saved at once, because the string building and the owner lookup below may change errno.
    const int err = errno;
    const std::string mode = ModeText(st.st_mode);
    // Handled before the permission text, since chmod cannot help on a read-only file system.
    if (err == EROFS) {
        return "データフォルダー " + folder + " は読み取り専用のファイルシステムにあり、書き込めません。\n" +
               kWhatIsLost + "書き込めるファイルシステムに Chimko をコピーして、そこから起動してください。";
    }
    // Picks the advice: an owner can run chmod, anyone else has to ask or copy the program.
    const bool own = st.st_uid == ::geteuid();
    std::string text = "データフォルダー " + folder + " に書き込む権限がありません (権限 " + mode +
                       "、所有者 " + OwnerName(st.st_uid) + ")。\n" + kWhatIsLost;
    if (own) {
        text += "フォルダーに書き込みの権限を与えてください (例: chmod u+wx '" + folder + "')。";
    } else {
        text += "フォルダーの所有者 (" + OwnerName(st.st_uid) + ") か管理者に書き込みの権限をもらうか、" +
                "Chimko を自分のフォルダーにコピーして、そこから起動してください。";
    }
    return text;
}

bool TellIfDataFolderUnwritable(const std::string& folder, platform::IPrompt& prompt) {
    const std::string problem = DataFolderProblemText(folder);
    if (problem.empty()) return true;
    std::fprintf(stderr, "Chimko: %s\n", problem.c_str());
    prompt.Show(problem, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
    return false;
}

}  // namespace chimko
