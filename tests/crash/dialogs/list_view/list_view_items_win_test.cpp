#include "crash/dialogs/list_view/list_view_items_win.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "crash/dialogs/draw_bmp_win.h"

namespace {
// A window with a report list view whose rows it hands to the items.
class TListWindow {
public:
    TListWindow() {
        INITCOMMONCONTROLSEX init{sizeof init, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ListViewItemsTest";
        RegisterClassA(&wc);
        frame_ = CreateWindowExA(0, wc.lpszClassName, "list", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 480, 320,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        list_ = CreateWindowExA(0, WC_LISTVIEWA, "",
                                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS, 0, 0,
                                460, 280, frame_, nullptr, wc.hInstance, nullptr);
        SendMessageA(list_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        SendMessageA(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        const struct {
            const char* title;
            int width, format;
        } columns[] = {{"Address", 120, LVCFMT_LEFT}, {"Module", 140, LVCFMT_LEFT}, {"Line", 60, LVCFMT_RIGHT}};
        for (int c = 0; c < 3; ++c) {
            LVCOLUMNA col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            col.fmt = columns[c].format;
            col.cx = columns[c].width;
            col.pszText = const_cast<char*>(columns[c].title);
            SendMessageA(list_, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&col));
        }
        items_ = new TListViewItems(list_);
        current_ = items_;
    }
    ~TListWindow() {
        current_ = nullptr;
        delete items_;
        DestroyWindow(frame_);
    }

    HWND List() const { return list_; }
    TListViewItems& Items() { return *items_; }

    // The call-stack page's shape: an exception thread with a calling
    // thread nested in it, a separator, a running thread.
    void AddCallStack() {
        items_->AddRow({"", "group 1"}, "Exception thread: ID=1", true, 0, -1);
        items_->AddRow({"00401000", "tarnix.exe", "10"}, "", false, 0, liProgram);
        items_->AddRow({"", "group 2"}, "Calling thread: ID=2", true, 0, -1);
        items_->AddRow({"00402000", "kernel32.dll", "0"}, "", false, 0, liDll);
        items_->AddRow({"", "", ""}, "", false, 0, -1);
        items_->AddRow({"", "group 3"}, "Running thread: ID=3", true, 1, -1);
        items_->AddRow({"00403000", "ntdll.dll", "7"}, "", false, 0, liDll);
    }

    // Read back from the list view itself.
    int Rows() const { return static_cast<int>(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0)); }
    std::string Text(int row, int column) const {
        char buffer[256] = {};
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = sizeof buffer;
        SendMessageA(list_, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    std::vector<std::string> Column(int column) const {
        std::vector<std::string> texts;
        for (int r = 0; r < Rows(); ++r) texts.push_back(Text(r, column));
        return texts;
    }
    // The row as the last owner-draw request gave it.
    RECT RowRect(int row) const {
        auto found = drawn_.find(row);
        return found == drawn_.end() ? RECT{} : found->second;
    }
    // Paints the list view's client area into `dc`, or into a scratch one.
    void Paint(HDC dc = nullptr) {
        drawn_.clear();
        if (dc) {
            SendMessageA(list_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
            return;
        }
        // Rows outside the device context's area are not painted at all.
        RECT client{};
        GetClientRect(list_, &client);
        HDC screen = GetDC(nullptr);
        HDC scratch = CreateCompatibleDC(screen);
        HBITMAP bits = CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ old = SelectObject(scratch, bits);
        SendMessageA(list_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(scratch), PRF_CLIENT | PRF_ERASEBKGND);
        SelectObject(scratch, old);
        DeleteObject(bits);
        DeleteDC(scratch);
        ReleaseDC(nullptr, screen);
    }
    bool Click(int row, int x, int y, bool onSignOnly) {
        Paint();
        const RECT r = RowRect(row);
        return items_->ClickOnItem(row, POINT{r.left + x, r.top + y}, onSignOnly);
    }

private:
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_DRAWITEM && current_) {
            const auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            drawn_[static_cast<int>(item->itemID)] = item->rcItem;
            if (current_->DrawItem(item)) return TRUE;
        }
        return DefWindowProcA(w, msg, wp, lp);
    }
    static inline TListViewItems* current_ = nullptr;
    static inline std::map<int, RECT> drawn_;
    HWND frame_ = nullptr;
    HWND list_ = nullptr;
    TListViewItems* items_ = nullptr;
};

// A 32-bit top-down picture whose pixels are read from memory, not through GDI.
class TPicture {
public:
    TPicture(int width, int height, COLORREF fill) : width_(width) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = -height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, width, height};
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(dc_, &all, brush);
        DeleteObject(brush);
    }
    ~TPicture() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC Dc() const { return dc_; }
    HBITMAP Bitmap() const { return bitmap_; }
    COLORREF At(int x, int y) const {
        GdiFlush();
        const DWORD p = bits_[y * width_ + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    void Set(int x, int y, COLORREF c) {
        GdiFlush();
        bits_[y * width_ + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
    // Number of pixels of one colour in a rectangle.
    int Count(RECT r, COLORREF c) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += At(x, y) == c;
        return n;
    }
    void Detach() {
        SelectObject(dc_, old_);
        old_ = nullptr;
    }

private:
    int width_;
    HDC dc_;
    HBITMAP bitmap_;
    DWORD* bits_ = nullptr;
    HGDIOBJ old_;
};

std::string Colour(COLORREF c) {
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c));
}
}  // namespace

TEST(ListViewItems, ReporterBitmapsAreInTheModule) {
    const struct {
        const char* name;
        int size;
    } cases[] = {{"BB_Error", 32}, {"BB_DLL", 16}, {"BB_BPL", 16}, {"BB_VCL", 16},
                 {"BB_PAS", 16},   {"BB_PLUS", 13}, {"BB_MINUS", 13}};
    for (const auto& c : cases) {
        HBITMAP b = LoadBitmapA(GetModuleHandleA(nullptr), c.name);
        ASSERT_NE(b, nullptr) << c.name;
        BITMAP info{};
        GetObjectA(b, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, c.size) << c.name;
        EXPECT_EQ(info.bmHeight, c.size) << c.name;
        DeleteObject(b);
    }
    EXPECT_EQ(ReporterInstance(), GetModuleHandleA(nullptr));
}

TEST(ListViewItems, DrawBmpLeavesTheTopLeftColourTransparent) {
    const COLORREF background = RGB(10, 200, 30);
    const COLORREF magenta = RGB(255, 0, 255);
    // Black and white pass through the AND and OR steps unchanged only when
    // the mask is right; the second case makes black the clear colour.
    const struct {
        COLORREF clear, a, b;
    } cases[] = {{magenta, RGB(0, 0, 0), RGB(255, 255, 255)}, {RGB(0, 0, 0), RGB(255, 255, 255), RGB(90, 40, 200)}};
    for (const auto& c : cases) {
        TPicture source(4, 3, c.clear);
        source.Set(1, 0, c.a);
        source.Set(2, 1, c.b);
        source.Set(3, 2, c.a);
        source.Detach();
        TPicture target(8, 6, background);
        DrawBmp(target.Dc(), source.Bitmap(), 2, 1, 4, 3);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                COLORREF want = background;
                if (x == 3 && y == 1) want = c.a;
                if (x == 4 && y == 2) want = c.b;
                if (x == 5 && y == 3) want = c.a;
                EXPECT_EQ(Colour(target.At(x, y)), Colour(want)) << x << "," << y << " clear " << Colour(c.clear);
            }
    }
}

TEST(ListViewItems, GroupsFoldAndUnfoldUpToTheSeparator) {
    TListWindow w;
    w.AddCallStack();
    const int step = w.Items().IndentStep();
    using V = std::vector<std::string>;
    const V all = {"group 1", "tarnix.exe", "group 2", "kernel32.dll", "", "group 3", "ntdll.dll"};
    ASSERT_EQ(w.Column(1), all);
    EXPECT_EQ(w.Column(2), (V{"", "10", "", "0", "", "", "7"}));

    // Each click in turn: row, point in the row, restricted to the sign,
    // whether it acted, the module column afterwards. The first and the
    // grey (nested) group have their signs at 2..12 and step+2..step+12.
    const struct {
        int row, x, y;
        bool signOnly, acts;
        V after;
    } clicks[] = {
        {0, 30, 7, true, false, all},                      // beside the sign
        {0, 7, 14, true, false, all},                      // below it
        {2, 7, 7, true, false, all},                       // where the first group's sign is
        {1, 7, 7, false, false, all},                      // not a group row
        {2, step + 7, 7, true, true, {"group 1", "tarnix.exe", "group 2", "", "group 3", "ntdll.dll"}},
        {0, 2, 2, true, true, {"group 1", "", "group 3", "ntdll.dll"}},
        // Unfolding shows the folded inner group, not its row.
        {0, 200, 7, false, true, {"group 1", "tarnix.exe", "group 2", "", "group 3", "ntdll.dll"}},
        {2, 0, 0, false, true, all},
        {5, 12, 12, true, true, {"group 1", "tarnix.exe", "group 2", "kernel32.dll", "", "group 3"}},
        {5, 12, 12, true, true, all},
    };
    for (const auto& c : clicks) {
        EXPECT_EQ(w.Click(c.row, c.x, c.y, c.signOnly), c.acts) << c.row << " at " << c.x << "," << c.y;
        EXPECT_EQ(w.Column(1), c.after) << c.row << " at " << c.x << "," << c.y;
    }
    // Other columns came back with their rows.
    EXPECT_EQ(w.Column(2), (V{"", "10", "", "0", "", "", "7"}));
}

TEST(ListViewItems, RowsFromTheSecondLevelAreIndented) {
    TListWindow w;
    w.AddCallStack();
    // Measured here with the list view's own font.
    HDC dc = GetDC(w.List());
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(w.List(), WM_GETFONT, 0, 0)));
    auto width = [&](const std::string& s) {
        SIZE size{};
        GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &size);
        return static_cast<int>(size.cx);
    };
    const std::string nested = w.Text(3, 0);
    const size_t blanks = nested.find_first_not_of(' ');
    ASSERT_NE(blanks, std::string::npos);
    EXPECT_EQ(nested.substr(blanks), "00402000");
    EXPECT_GE(width(nested.substr(0, blanks)), 14);
    EXPECT_LT(width(nested.substr(0, blanks - 1)), 14);
    EXPECT_EQ(width(nested.substr(0, blanks)), w.Items().IndentStep());
    SelectObject(dc, old);
    ReleaseDC(w.List(), dc);
    // Rows at the first level and after the separator are not.
    EXPECT_EQ(w.Text(1, 0), "00401000");
    EXPECT_EQ(w.Text(6, 0), "00403000");
}

TEST(ListViewItems, RowsArePaintedInTheirColours) {
    TListWindow w;
    w.AddCallStack();
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageA(w.List(), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    UpdateWindow(w.List());

    RECT client{};
    GetClientRect(w.List(), &client);
    auto paint = [&](TPicture& picture) { w.Paint(picture.Dc()); };
    TPicture picture(client.right, client.bottom, RGB(1, 2, 3));
    paint(picture);

    const int step = w.Items().IndentStep();
    auto row = [&](int r) { return w.RowRect(r); };
    ASSERT_GE(row(0).bottom - row(0).top, 14);
    const COLORREF band = RGB(123, 164, 224), selected = RGB(204, 216, 241), grid = RGB(206, 203, 194),
                   white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    // Pixels by row: x from the row's left, y from its top (negative: from
    // its bottom), the colour.
    const struct {
        int row, x, y;
        COLORREF colour;
    } pixels[] = {
        {0, 40, -1, band},       {0, 40, -2, band},         {5, 300, -2, band},
        {1, 250, 1, selected},   {6, 250, 1, white},        {3, 250, 1, white},
        {1, 250, -1, grid},      {6, 3, -1, grid},          {3, step + 3, -1, grid},
        {3, 3, -1, white},       {4, 250, -1, white},
        // The minus sign of an expanded group: bar black, above it white.
        {0, 1 + 6, 1 + 6, black}, {0, 1 + 6, 1 + 4, white}, {0, 1 + 1, 1 + 1, RGB(128, 128, 128)},
        {2, step + 1 + 6, 1 + 6, black}, {2, step + 1 + 6, 1 + 4, white},
    };
    for (const auto& p : pixels) {
        const RECT r = row(p.row);
        const int y = p.y < 0 ? r.bottom + p.y : r.top + p.y;
        EXPECT_EQ(Colour(picture.At(r.left + p.x, y)), Colour(p.colour)) << "row " << p.row << " at " << p.x << "," << p.y;
    }

    // Captions: dark red for the first row, grey for a group without data,
    // dark blue for one with data; none of the others' colours.
    const COLORREF red = RGB(128, 0, 0), blue = RGB(0, 0, 128), grey = RGB(96, 96, 96);
    const struct {
        int row;
        COLORREF colour;
    } captions[] = {{0, red}, {2, grey}, {5, blue}};
    for (const auto& c : captions) {
        RECT r = row(c.row);
        r.left += 15;
        r.bottom -= 2;
        for (COLORREF other : {red, grey, blue})
            if (other == c.colour)
                EXPECT_GT(picture.Count(r, other), 10) << "row " << c.row;
            else
                EXPECT_EQ(picture.Count(r, other), 0) << "row " << c.row << " " << Colour(other);
    }
    // Plain rows write black text in the name column.
    RECT name = row(6);
    name.left += 126;
    name.right = name.left + 130;
    EXPECT_GT(picture.Count(name, black), 10);

    // Folded: the sign becomes a plus.
    ASSERT_TRUE(w.Click(0, 7, 7, true));
    TPicture folded(client.right, client.bottom, RGB(1, 2, 3));
    paint(folded);
    const RECT r0 = row(0);
    EXPECT_EQ(Colour(folded.At(r0.left + 7, r0.top + 5)), Colour(black));
    EXPECT_EQ(Colour(folded.At(r0.left + 7, r0.top + 7)), Colour(black));
}
