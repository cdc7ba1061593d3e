// Fixed message texts that more than one window of the two programs shows,
// each defined once here.
#pragma once

namespace platform {

// A window timer could not be started.
inline constexpr char kTimerStartFailedText[] = "タイマー起動に失敗しました。";
// The file manager could not be started on a folder.
inline constexpr char kFolderOpenFailedText[] = "Explore.exe が起動できませんでした。";
// A file or page could not be opened.
inline constexpr char kCannotOpenText[] = "オープンできません。";
// A number field holds no integer.
inline constexpr char kIntegerRequiredText[] = "整数を入力してください。";

}  // namespace platform
