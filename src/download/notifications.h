// The four notifications of the worker, by name.
#pragma once

inline constexpr char kMsgProcess[] = "DownMsg_Process";  // progress position
inline constexpr char kMsgStatus[] = "DownMsg_Msg";       // 0; the text is in the shown text
inline constexpr char kMsgLock[] = "DownMsg_Lock";        // 0; installation begins
inline constexpr char kMsgFinish[] = "DownMsg_Finish";    // 1 success, 0 failure
