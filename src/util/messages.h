// Every text the user can see, once, as code page 936 bytes.
// The comment beside each is its Chinese form; tests/util/messages_test.cpp
// converts those originals and compares, so a literal cannot drift.
#pragma once

namespace msg {

// "正在下载 %s" (start of every attempt: file name)
inline constexpr char kDownloadingFmt[] = "\xd5\xfd\xd4\xda\xcf\xc2\xd4\xd8 %s";
// "校验文件是否正确" (verification of a file begins)
inline constexpr char kVerifying[] =
    "\xd0\xa3\xd1\xe9\xce\xc4\xbc\xfe\xca\xc7\xb7\xf1\xd5\xfd\xc8\xb7";
// "下载不成功,尝试下一个服务器" (an attempt failed and another server remains)
inline constexpr char kTryNextServer[] =
    "\xcf\xc2\xd4\xd8\xb2\xbb\xb3\xc9\xb9\xa6,"
    "\xb3\xa2\xca\xd4\xcf\xc2\xd2\xbb\xb8\xf6\xb7\xfe\xce\xf1\xc6\xf7";
// "正在更新版本" (installation begins)
inline constexpr char kInstalling[] = "\xd5\xfd\xd4\xda\xb8\xfc\xd0\xc2\xb0\xe6\xb1\xbe";
// "创建文件失败(%d)" (system error code)
inline constexpr char kCreateFileFailedFmt[] =
    "\xb4\xb4\xbd\xa8\xce\xc4\xbc\xfe\xca\xa7\xb0\xdc(%d)";
// "网络连接失败(%d)" (network error code)
inline constexpr char kConnectFailedFmt[] = "\xcd\xf8\xc2\xe7\xc1\xac\xbd\xd3\xca\xa7\xb0\xdc(%d)";
// "服务器返回错误消息[%d]" (HTTP status)
inline constexpr char kServerErrorFmt[] =
    "\xb7\xfe\xce\xf1\xc6\xf7\xb7\xb5\xbb\xd8\xb4\xed\xce\xf3\xcf\xfb\xcf\xa2[%d]";
// "正在从服务器读取数据时被中断(%d)" (bytes still missing)
inline constexpr char kReadInterruptedFmt[] =
    "\xd5\xfd\xd4\xda\xb4\xd3\xb7\xfe\xce\xf1\xc6\xf7\xb6\xc1\xc8\xa1\xca\xfd\xbe\xdd\xca\xb1\xb1"
    "\xbb\xd6\xd0\xb6\xcf(%d)";
// "写入文件%s失败" (full path of the file)
inline constexpr char kWriteFileFailedFmt[] = "\xd0\xb4\xc8\xeb\xce\xc4\xbc\xfe%s\xca\xa7\xb0\xdc";
// "读取数据已结束,但仍有数据未传送(%d)" (bytes still reported)
inline constexpr char kDataLeftFmt[] =
    "\xb6\xc1\xc8\xa1\xca\xfd\xbe\xdd\xd2\xd1\xbd\xe1\xca\xf8,"
    "\xb5\xab\xc8\xd4\xd3\xd0\xca\xfd\xbe\xdd\xce\xb4\xb4\xab\xcb\xcd(%d)";
// "创建文件映射失败(%d)" (system error code)
inline constexpr char kMappingFailedFmt[] =
    "\xb4\xb4\xbd\xa8\xce\xc4\xbc\xfe\xd3\xb3\xc9\xe4\xca\xa7\xb0\xdc(%d)";
// "映射文件视图失败"
inline constexpr char kViewFailed[] =
    "\xd3\xb3\xc9\xe4\xce\xc4\xbc\xfe\xca\xd3\xcd\xbc\xca\xa7\xb0\xdc";
// "文件校验失败"
inline constexpr char kDigestMismatch[] = "\xce\xc4\xbc\xfe\xd0\xa3\xd1\xe9\xca\xa7\xb0\xdc";
// "下载失败,%s" (the error's own message)
inline constexpr char kDownloadFailedFmt[] = "\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc,%s";
// The own message of memory exhaustion, which fills "下载失败,%s".
inline constexpr char kOutOfMemory[] = "Out of memory.";
// "升级成功!"
inline constexpr char kSucceeded[] = "\xc9\xfd\xbc\xb6\xb3\xc9\xb9\xa6!";
// "读取升级列表文件update.ini失败!"
inline constexpr char kIniReadFailed[] =
    "\xb6\xc1\xc8\xa1\xc9\xfd\xbc\xb6\xc1\xd0\xb1\xed\xce\xc4\xbc\xfeupdate.ini\xca\xa7\xb0\xdc!";
// "自动升级失败,请到官网手动下载升级包!"
inline constexpr char kUpgradeFailed[] =
    "\xd7\xd4\xb6\xaf\xc9\xfd\xbc\xb6\xca\xa7\xb0\xdc,"
    "\xc7\xeb\xb5\xbd\xb9\xd9\xcd\xf8\xca\xd6\xb6\xaf\xcf\xc2\xd4\xd8\xc9\xfd\xbc\xb6\xb0\xfc!";
// "升级未完成,是否确认退出?"
inline constexpr char kConfirmExit[] =
    "\xc9\xfd\xbc\xb6\xce\xb4\xcd\xea\xb3\xc9,\xca\xc7\xb7\xf1\xc8\xb7\xc8\xcf\xcd\xcb\xb3\xf6?";
// "用法: %s [%ssilent] [%slog 日志文件]" (program name, the switch prefix twice)
inline constexpr char kUsageFmt[] =
    "\xd3\xc3\xb7\xa8: %s [%ssilent] [%slog \xc8\xd5\xd6\xbe\xce\xc4\xbc\xfe]";
// "命令行参数错误: %s" (the wrong argument)
inline constexpr char kBadArgumentFmt[] =
    "\xc3\xfc\xc1\xee\xd0\xd0\xb2\xce\xca\xfd\xb4\xed\xce\xf3: %s";
// "错误"
inline constexpr char kCaptionError[] = "\xb4\xed\xce\xf3";
// "提示"
inline constexpr char kCaptionNotice[] = "\xcc\xe1\xca\xbe";
// "退出"
inline constexpr char kExitButton[] = "\xcd\xcb\xb3\xf6";
// "自动升级程序"
inline constexpr char kVersionComments[] = "\xd7\xd4\xb6\xaf\xc9\xfd\xbc\xb6\xb3\xcc\xd0\xf2";
// "无"
inline constexpr char kVersionDescription[] = "\xce\xde";

}  // namespace msg
