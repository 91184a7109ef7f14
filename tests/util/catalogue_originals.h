// UTF-8 originals of the catalogue, in the order of src/util/messages.h.
#pragma once

#include "util/messages.h"

// Pairs each listed message constant, stored as code page 936 bytes, with the same text in UTF-8,
// so that tests can check the conversion in both directions. The two sides must agree to the last
// character, format specifiers and punctuation included.
struct CatalogueEntry {
    const char* cp936;
    const char* utf8;
};

// The tests loop over this array, so a message is checked only once it has a line here; the
// array's length follows from the list.
inline constexpr CatalogueEntry kCatalogue[] = {
    {msg::kDownloadingFmt, "正在下载 %s"},
    {msg::kVerifying, "校验文件是否正确"},
    {msg::kTryNextServer, "下载不成功,尝试下一个服务器"},
    {msg::kInstalling, "正在更新版本"},
    {msg::kCreateFileFailedFmt, "创建文件失败(%d)"},
    {msg::kConnectFailedFmt, "网络连接失败(%d)"},
    {msg::kServerErrorFmt, "服务器返回错误消息[%d]"},
    {msg::kReadInterruptedFmt, "正在从服务器读取数据时被中断(%d)"},
    {msg::kWriteFileFailedFmt, "写入文件%s失败"},
    {msg::kDataLeftFmt, "读取数据已结束,但仍有数据未传送(%d)"},
    {msg::kMappingFailedFmt, "创建文件映射失败(%d)"},
    {msg::kViewFailed, "映射文件视图失败"},
    {msg::kDigestMismatch, "文件校验失败"},
    {msg::kDownloadFailedFmt, "下载失败,%s"},
    {msg::kOutOfMemory, "Out of memory."},
    {msg::kSucceeded, "升级成功!"},
    {msg::kIniReadFailed, "读取升级列表文件update.ini失败!"},
    {msg::kUpgradeFailed, "自动升级失败,请到官网手动下载升级包!"},
    {msg::kConfirmExit, "升级未完成,是否确认退出?"},
    {msg::kUsageFmt, "用法: %s [%ssilent] [%slog 日志文件]"},
    {msg::kBadArgumentFmt, "命令行参数错误: %s"},
    {msg::kCaptionError, "错误"},
    {msg::kCaptionNotice, "提示"},
    {msg::kExitButton, "退出"},
    {msg::kVersionComments, "自动升级程序"},
    {msg::kVersionDescription, "无"},
};
