// The upgrader's resources, read back from this test program, which is linked
// with the same resource script: the dialog template byte by byte, the icon's
// nine images, the version block and the manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/resource.h"

namespace {

// Primary language 0x04 with sublanguage 0x02 shifted left by 10 bits gives 0x0804, the value that
// also opens the version block's string table name.
constexpr WORD kChinesePrc = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

// Copies a resource out of the running program, which is what the null module stands for. A
// resource that is not found gives an empty vector, so callers check for emptiness before they
// parse.
std::vector<BYTE> LoadBytes(LPCWSTR type, int id, WORD language) {
    HRSRC found = FindResourceExW(nullptr, type, MAKEINTRESOURCEW(id), language);
    if (!found) return {};
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
    return std::vector<BYTE>(data, data + SizeofResource(nullptr, found));
}

// Reads a dialog template field by field.
class TemplateReader {
  public:
    // Holds a reference, not a copy: the vector must outlive the reader.
    explicit TemplateReader(const std::vector<BYTE>& bytes) : m_bytes(bytes) {}

    WORD Word() { return Take<WORD>(); }
    DWORD Dword() { return Take<DWORD>(); }
    short Short() { return Take<short>(); }
    BYTE Byte() { return Take<BYTE>(); }
    // A string, or "#n" for an ordinal.
    std::wstring SzOrOrd() {
        // The word 0xFFFF announces an ordinal in the next word, so FFFF 0082 reads as "#130".
        // Other values are the first character of a zero-terminated string and must not be
        // consumed yet, hence the peek.
        if (Peek() == 0xFFFF) {
            Word();
            return L"#" + std::to_wstring(Word());
        }
        std::wstring text;
        // A read past the end yields 0, so this loop also ends on a string without a terminator;
        // Ok() then tells the difference.
        for (WORD c = Word(); c != 0; c = Word()) text += static_cast<wchar_t>(c);
        return text;
    }
    // Rounds the offset up to a multiple of four, counted from the start of the template: 5
    // becomes 8, and 8 stays 8.
    void AlignDword() { m_at = (m_at + 3) & ~size_t{3}; }
    bool Ok() const { return m_ok; }

  private:
    // Fields may lie at odd offsets, so the value is copied out rather than read through a cast
    // pointer. A field that does not fit gives zero, leaves the position alone and clears m_ok for
    // good, so one check after a series of reads is enough.
    template <typename T>
    T Take() {
        T value{};
        if (m_at + sizeof value > m_bytes.size()) {
            m_ok = false;
            return value;
        }
        std::memcpy(&value, &m_bytes[m_at], sizeof value);
        m_at += sizeof value;
        return value;
    }
    WORD Peek() {
        const size_t at = m_at;
        const WORD value = Word();
        m_at = at;
        return value;
    }

    const std::vector<BYTE>& m_bytes;
    size_t m_at = 0;
    bool m_ok = true;
};

struct Item {
    DWORD id;
    std::wstring windowClass;
    DWORD style;
    short x, y, cx, cy;
    std::wstring text;
};

// Needed by the comparison of whole item vectors, which covers count and order as well as each
// field.
bool operator==(const Item& a, const Item& b) {
    return std::tie(a.id, a.windowClass, a.style, a.x, a.y, a.cx, a.cy, a.text) ==
           std::tie(b.id, b.windowClass, b.style, b.x, b.y, b.cx, b.cy, b.text);
}

// GoogleTest finds this by argument-dependent lookup and uses it to print items that differ.
// std::hex stays in force on a stream, so it is undone before the coordinates.
void PrintTo(const Item& item, std::ostream* out) {
    *out << item.id << " class " << ::testing::PrintToString(item.windowClass) << " style "
         << std::hex << item.style << std::dec << " at " << item.x << "," << item.y << " "
         << item.cx << "x" << item.cy << " text " << ::testing::PrintToString(item.text);
}

TEST(Resources, TheDialogTemplateIsTheUpgradeDialogInChinesePrc) {
    const std::vector<BYTE> bytes = LoadBytes(RT_DIALOG, IDD_UPGRADE_DIALOG, kChinesePrc);
    ASSERT_FALSE(bytes.empty());
    TemplateReader in(bytes);
    EXPECT_EQ(in.Word(), 1);  // an extended template
    EXPECT_EQ(in.Word(), 0xFFFF);
    EXPECT_EQ(in.Dword(), 0u);  // help id
    EXPECT_EQ(in.Dword(), static_cast<DWORD>(WS_EX_TOPMOST | WS_EX_APPWINDOW));
    EXPECT_EQ(in.Dword(), static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME |
                                             DS_SETFONT | DS_FIXEDSYS));
    const WORD count = in.Word();
    // The four reads are separate statements because the order in which function arguments are
    // evaluated is unspecified; inside make_tuple they could come out swapped.
    const short x = in.Short();
    const short y = in.Short();
    const short cx = in.Short();
    const short cy = in.Short();
    EXPECT_EQ(std::make_tuple(x, y, cx, cy), std::make_tuple(0, 0, 251, 43));
    EXPECT_EQ(in.SzOrOrd(), L"");  // no menu
    EXPECT_EQ(in.SzOrOrd(), L"");  // the dialog class
    EXPECT_EQ(in.SzOrOrd(), L"Tervane");
    // The font fields from here to the typeface are present because the style includes DS_SETFONT.
    EXPECT_EQ(in.Word(), 9);  // points
    EXPECT_EQ(in.Word(), 0);  // weight
    EXPECT_EQ(in.Byte(), 0);  // not italic
    EXPECT_EQ(in.Byte(), 1);  // character set
    EXPECT_EQ(in.SzOrOrd(), L"MS Shell Dlg");

    std::vector<Item> items;
    for (WORD i = 0; i < count && in.Ok(); ++i) {
        // Each item starts on a four-byte boundary, while the strings before it may end on any
        // even offset.
        in.AlignDword();
        Item item{};
        in.Dword();  // help id
        EXPECT_EQ(in.Dword(), 0u) << "extended style of item " << i;
        item.style = in.Dword();
        item.x = in.Short();
        item.y = in.Short();
        item.cx = in.Short();
        item.cy = in.Short();
        item.id = in.Dword();
        item.windowClass = in.SzOrOrd();
        // Window class names do not depend on case, so the comparison should not either. Ordinals
        // such as "#130" pass unchanged.
        for (wchar_t& c : item.windowClass) c = static_cast<wchar_t>(towlower(c));
        item.text = in.SzOrOrd();
        // Zero means that no creation data follows, so the next item begins after alignment alone.
        EXPECT_EQ(in.Word(), 0) << "creation data of item " << i;
        items.push_back(item);
    }
    ASSERT_TRUE(in.Ok());
    // Static and Button are the predefined classes 0x82 and 0x80. None is a tab stop.
    const std::vector<Item> expected = {
        {IDC_UPGRADE_PROGRESS, L"msctls_progress32", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 14, 18,
         196, 9, L""},
        {IDC_UPGRADE_STATUS, L"#130", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 15, 9, 226, 8,
         L"\x9759\x6001"},  // 静态
        {IDC_UPGRADE_EXIT, L"#128", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 211, 17, 32, 12,
         L"\x9000\x51fa"},  // 退出
    };
    EXPECT_EQ(items, expected);
}

TEST(Resources, TheIconGroupHoldsNineImages) {
    const std::vector<BYTE> bytes = LoadBytes(RT_GROUP_ICON, IDI_UPGRADE_ICON, kChinesePrc);
    // Six bytes are the three words of the group's header, read below before the entries.
    ASSERT_GE(bytes.size(), 6u);
    TemplateReader in(bytes);
    EXPECT_EQ(in.Word(), 0);
    EXPECT_EQ(in.Word(), 1);  // icons
    const WORD count = in.Word();
    std::set<std::pair<int, int>> images;
    for (WORD i = 0; i < count && in.Ok(); ++i) {
        const int width = in.Byte();
        const int height = in.Byte();
        const int colours = in.Byte();
        in.Byte();
        EXPECT_EQ(in.Word(), 1);  // planes
        const int bits = in.Word();
        in.Dword();
        const WORD id = in.Word();
        EXPECT_EQ(width, height);
        // An entry's colour count is one byte: 16 for the 4-bit images, and 0 where there are 256
        // colours or more.
        EXPECT_EQ(colours, bits == 4 ? 16 : 0);
        EXPECT_FALSE(LoadBytes(RT_ICON, id, kChinesePrc).empty()) << "image " << id;
        images.insert({width, bits});
    }
    // The set drops duplicates, so the count is checked apart from it: together they prove nine
    // different images.
    EXPECT_EQ(count, 9);
    EXPECT_EQ(
        images,
        (std::set<std::pair<int, int>>{
            {48, 4}, {48, 8}, {48, 24}, {32, 4}, {32, 8}, {32, 24}, {16, 4}, {16, 8}, {16, 24}}));
    // LR_SHARED leaves the handle to the system, so nothing has to destroy it.
    EXPECT_NE(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_UPGRADE_ICON), IMAGE_ICON,
                         48, 48, LR_SHARED),
              nullptr);
}

std::wstring VersionString(const std::vector<BYTE>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    // The table name joins language 0x0804 and code page 0x03a8, which is 936, the same pair that
    // the translation entry holds.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\080403a8\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value) return L"<none>";
    return static_cast<const wchar_t*>(value);
}

TEST(Resources, TheVersionBlockIsAChineseApplicationOneZeroZeroTwo) {
    std::vector<BYTE> block = LoadBytes(RT_VERSION, 1, kChinesePrc);
    ASSERT_FALSE(block.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each half packs two numbers, high word first: 0x00010000 is 1.0 and 0x00000002 is 0.2,
    // together 1.0.0.2.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000002u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000002u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // Four bytes are exactly one pair of language and code page.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], kChinesePrc);
    EXPECT_EQ(translation[1], 936);
    EXPECT_EQ(VersionString(block, L"Comments"),
              L"\x81ea\x52a8\x5347\x7ea7\x7a0b\x5e8f");              // 自动升级程序
    EXPECT_EQ(VersionString(block, L"FileDescription"), L"\x65e0");  // 无
    EXPECT_EQ(VersionString(block, L"FileVersion"), L"1.0.0.2");
    EXPECT_EQ(VersionString(block, L"OriginalFilename"), L"upgrade.exe");
}

TEST(Resources, TheManifestAsksForItsRightsControlsAndDpiAwareness) {
    const std::vector<BYTE> bytes =
        LoadBytes(RT_MANIFEST, 1, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    const std::string manifest(bytes.begin(), bytes.end());
    // The parts are matched as plain text, so spacing and attribute order in the manifest count. A
    // manifest that was not found is an empty string and fails on each part.
    for (const char* part : {"<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
                             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                             ">true/pm</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>"}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
}

}  // namespace
