// The all-or-nothing installation (staged copies, journal, moves aside and
// into place, clean-up) against the plain per-file copy it replaced (a copy
// beside each installed file, flushed, renamed over it, then the download
// deleted), in the same run and on the same disk: 1,000 small files, then one
// file of 1 GiB. Both replace an older version of every file. Prints the
// median of each and the ratio installation / copy; the goal is at most 1.2.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "download/downloader.h"
#include "download/installer.h"
#include "platform/file_system.h"
#include "platform/install_files.h"
#include "support/temp_dirs.h"
#include "support/test_files.h"

namespace {

// The per-file copy the installation replaced: a copy beside the target,
// given its mode, flushed, then renamed over it.
bool ReplaceByCopy(const std::string& from, const std::string& to) {
    const std::string temp = to + ".copy";
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int copy = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool copied = source >= 0 && copy >= 0;
    static char buffer[256 * 1024];
    for (ssize_t n = 0; copied && (n = read(source, buffer, sizeof buffer)) != 0;) {
        copied = n > 0 && write(copy, buffer, static_cast<size_t>(n)) == n;
    }
    struct stat old {};
    copied = copied && stat(to.c_str(), &old) == 0 && fchmod(copy, old.st_mode & 0777) == 0 &&
             fsync(copy) == 0;
    if (source >= 0) close(source);
    if (copy >= 0) close(copy);
    return copied && rename(temp.c_str(), to.c_str()) == 0;
}

struct Case {
    const char* title;
    int files;
    size_t bytes;
    int rounds;
};

class Bench {
  public:
    Bench(const std::string& root, const Case& c)
        : m_runDir(root + "/run/"), m_appDir(root + "/app/") {
        MakeDirectory(m_appDir.c_str());
        m_content.resize(c.bytes);
        for (size_t i = 0; i < m_content.size(); ++i) m_content[i] = static_cast<char>(i * 31);
        m_job.m_nItemCount = static_cast<uint32_t>(c.files);
        m_job.m_pItems = std::make_unique<DownloadItem[]>(c.files);
        std::snprintf(m_job.m_szTargetDir, sizeof m_job.m_szTargetDir, "%s", m_appDir.c_str());
        for (int i = 0; i < c.files; ++i) {
            DownloadItem& item = m_job.m_pItems[i];
            std::snprintf(item.szName, sizeof item.szName, "file%04d.bin", i);
            item.nSize = static_cast<int32_t>(c.bytes);
            WriteFile(m_appDir + item.szName, "an older version");
        }
    }

    double Copy() {
        Prepare();
        return Timed([this] {
            for (uint32_t i = 0; i < m_job.m_nItemCount; ++i) {
                const std::string name = m_job.m_pItems[i].szName;
                ReplaceByCopy(m_runDir + name, m_appDir + name);
                DeleteFileAt((m_runDir + name).c_str());
            }
            RemoveEmptyDirectory(m_runDir.c_str());
        });
    }

    double Install() {
        Prepare();
        return Timed([this] {
            std::string failed;
            if (!InstallItems(m_job, m_runDir.c_str(), &failed)) {
                std::fprintf(stderr, "installation failed at %s\n", failed.c_str());
            }
            RemoveTree(m_runDir.c_str());
        });
    }

  private:
    // The downloads of a run, as the run leaves them; not timed.
    void Prepare() {
        MakeDirectory(m_runDir.c_str());
        for (uint32_t i = 0; i < m_job.m_nItemCount; ++i) {
            WriteFile(m_runDir + m_job.m_pItems[i].szName, m_content);
        }
    }

    static double Timed(const std::function<void()>& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }

    std::string m_runDir;
    std::string m_appDir;
    std::string m_content;
    CDownloader m_job;
};

void Run(const Case& c) {
    ScratchDir root("install-bench-");
    if (root.Path().empty()) return;
    Bench bench(root.Path(), c);
    std::vector<double> copies, installs;
    // Alternating, so that a slow spell of the disk falls on both.
    for (int round = 0; round < c.rounds; ++round) {
        copies.push_back(bench.Copy());
        installs.push_back(bench.Install());
    }
    const double copy = Median(copies), install = Median(installs);
    std::printf("%-22s copy %9.1f ms  installation %9.1f ms  ratio %.2f\n", c.title, copy, install,
                install / copy);
}

}  // namespace

int main() {
    Run({"1,000 files of 4 KiB", 1000, 4096, 7});
    Run({"one file of 1 GiB", 1, size_t(1) << 30, 3});
    return 0;
}
