/*
 * Parses the list with the upgrader's own CDownloader and reports the first entry whose MD5 is
 * missing or malformed; the missing one is tested first to get a message of its own.
 */
#include "publish/signed_list.h"

#include "download/digest_check.h"
#include "download/downloader.h"

std::string SignedListFault(const std::string& list) {
    CDownloader parsed;
    if (!parsed.ReadFileList(list.c_str())) return "the upgrader refuses the list value";
    for (uint32_t i = 0; i < parsed.m_nItemCount; ++i) {
        const DownloadItem& item = parsed.m_pItems[i];
        const std::string name = std::string("'") + item.szName + "'";
        if (item.szDigest[0] == '\0') {
            return name + " has no MD5: an upgrader with keys refuses the list";
        }
        if (!IsDigestText(item.szDigest)) {
            return name + ": the MD5 '" + item.szDigest +
                   "' is not 32 hexadecimal digits: the upgrader would refuse every copy";
        }
    }
    return "";
}
