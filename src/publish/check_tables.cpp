/*
 * Turns a finished mirror report into aligned tables on the output stream and one complaint for
 * each mirror short of patches. Text is measured in code page 936 and converted to UTF-8 as it is
 * written, so the padding counts code page bytes. One TableWriter serves a whole run of tables,
 * which gives the root column the same width in each. The report refers to roots and files by
 * index, so `job` must be the one the report was made for.
 */
#include "publish/check_tables.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/text_encoding.h"

namespace {

// A root as the publisher gave it, in code page 936.
std::string ShownRoot(const CDownloader& job, uint32_t root) {
    // A copy, so the job keeps its separator. The root must not be empty, since pop_back needs a
    // character to remove.
    std::string shown = job.m_szServerRoots[root];
    shown.pop_back();  // the separator the upgrader added
    return shown;
}

// Columns line up by code page 936 bytes: there, a character a terminal
// shows two columns wide takes two bytes, and any other one byte.
class TableWriter {
  public:
    TableWriter(const CDownloader& job, PublishIo& io) : m_io(io) {
        for (uint32_t i = 0; i < job.m_nServerCount; ++i) {
            m_roots.push_back(ShownRoot(job, i));
            m_rootWidth = std::max(m_rootWidth, m_roots.back().size());
        }
    }

    // `text` may be at most width + 2 bytes long: the subtraction is unsigned and would wrap to a
    // huge count. Six bytes in a column of 10 get 10 + 2 - 6 = 6 spaces.
    void Cell(const std::string& text, size_t width) {
        m_io.out << Cp936ToUtf8(text.c_str()) << std::string(width + 2 - text.size(), ' ');
    }
    void RootCell(const std::string& root) { Cell(root, m_rootWidth); }
    const std::string& Root(size_t index) const { return m_roots[index]; }

    // A table of one line per mirror, lined up with the files' one, below a blank line.
    template <typename Value>
    void PerMirror(const std::string& title, Value value) {
        m_io.out << "\n";
        RootCell("MIRROR");
        m_io.out << title << "\n";
        for (size_t i = 0; i < m_roots.size(); ++i) {
            RootCell(m_roots[i]);
            m_io.out << value(i) << "\n";
        }
    }

  private:
    PublishIo& m_io;
    std::vector<std::string> m_roots;
    // Starts at the length of "MIRROR", so the heading fits even above shorter roots.
    size_t m_rootWidth = 6;
};

}  // namespace

void PrintCheckTables(const CDownloader& job, const MirrorReport& report, size_t patches,
                      PublishIo& io) {
    TableWriter table(job, io);
    // The length of "FILE", the least this column can be.
    size_t nameWidth = 4;
    for (uint32_t i = 0; i < job.m_nItemCount; ++i) {
        nameWidth = std::max(nameWidth, std::strlen(job.m_pItems[i].szName));
    }
    table.RootCell("MIRROR");
    table.Cell("FILE", nameWidth);
    io.out << "RESULT\n";
    for (const MirrorVerdict& verdict : report.files) {
        table.RootCell(table.Root(verdict.root));
        table.Cell(job.m_pItems[verdict.item].szName, nameWidth);
        io.out << verdict.reason << "\n";
    }
    table.PerMirror("RANGE", [&](size_t i) { return report.ranges[i]; });
    if (patches == 0) return;
    table.PerMirror("PATCHES", [&](size_t i) {
        return std::to_string(report.patches[i].served) + " of " + std::to_string(patches);
    });
}

void WarnOfMissingPatches(const CDownloader& job, const MirrorReport& report, size_t patches,
                          const std::string& release, PublishIo& io) {
    // With no patches the loop ends before it reads a tally.
    for (uint32_t i = 0; i < job.m_nServerCount && patches > 0; ++i) {
        const PatchTally& tally = report.patches[i];
        if (tally.served == patches) continue;
        Complain(io, Cp936ToUtf8(ShownRoot(job, i).c_str()),
                 "warning: serves " + std::to_string(tally.served) + " of the " +
                     std::to_string(patches) + " patches in " + PatchFolderOf(release) +
                     " for the listed files; the upgrader fetches those files whole there (" +
                     Cp936ToUtf8(tally.firstFault.c_str()) + ")");
    }
}
