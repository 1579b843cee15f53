// Painting: WM_PAINT and what a window has to paint, BeginPaint and EndPaint, and the pixels
// of bitmap sections and window surfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/tests/WinTestSupport.h"

namespace {

using namespace plat;
using wintest::DriverFixture;
using Entries = std::vector<std::string>;

Entries g_paints;

std::string RectText(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

// Logs each WM_PAINT with the rectangle BeginPaint gives and whether it still has to erase.
LRESULT CanvasProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    g_paints.push_back("paint " + RectText(paint.rcPaint) + (paint.fErase ? " erase" : ""));
    EndPaint(window, &paint);
    return 0;
  }
  if (message == WM_USER) g_paints.push_back("posted");
  if (message == WM_TIMER) g_paints.push_back("timer");
  return DefWindowProc(window, message, wParam, lParam);
}

HWND CreateCanvas(uint32_t style, HWND parent = 0) {
  static const bool registered = [] {
    WNDCLASS canvas;
    canvas.lpfnWndProc = CanvasProc;
    canvas.lpszClassName = "Canvas";
    return RegisterClass(canvas) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowEx(0, "Canvas", "canvas", style, 10, 10, 120, 80, parent,
                        static_cast<HMENU>(parent ? 5 : 0), 0, nullptr);
}

class PaintTest : public DriverFixture {
 protected:
  PaintTest() { g_paints.clear(); }
};

TEST_F(PaintTest, AShownWindowPaintsWholeAndLaterInvalidationsComeAsOneRectangle) {
  HWND canvas = CreateCanvas(WS_POPUP);
  InvalidateRect(canvas, nullptr, false);
  m_driver.PumpUntilIdle();
  EXPECT_TRUE(g_paints.empty());  // a hidden window waits
  ShowWindow(canvas, SW_SHOW);
  m_driver.PumpUntilIdle();
  EXPECT_EQ(g_paints, (Entries{"paint 0,0,120,80 erase"}));

  g_paints.clear();
  RECT first{10, 10, 20, 20};
  RECT second{50, 5, 60, 15};
  InvalidateRect(canvas, &first, false);
  InvalidateRect(canvas, &second, false);
  RECT update;
  EXPECT_TRUE(GetUpdateRect(canvas, &update, false));
  EXPECT_EQ(update, (RECT{10, 5, 60, 20}));
  SetTimer(canvas, 1, 10, nullptr);
  m_driver.Clock().Advance(10);
  PostMessage(canvas, WM_USER, 0, 0);
  m_driver.PumpUntilIdle();  // posted messages first, timers last
  EXPECT_EQ(g_paints, (Entries{"posted", "paint 10,5,60,20", "timer"}));
  KillTimer(canvas, 1);

  g_paints.clear();
  InvalidateRect(canvas, nullptr, true);
  UpdateWindow(canvas);  // at once, without the queue
  EXPECT_EQ(g_paints, (Entries{"paint 0,0,120,80 erase"}));
  EXPECT_FALSE(GetUpdateRect(canvas, nullptr, false));
  RECT inside{0, 0, 10, 10};
  InvalidateRect(canvas, nullptr, false);
  ValidateRect(canvas, &inside);  // does not cover it all
  EXPECT_TRUE(GetUpdateRect(canvas, nullptr, false));
  ValidateRect(canvas, nullptr);
  EXPECT_FALSE(GetUpdateRect(canvas, nullptr, false));
  DestroyWindow(canvas);
}

TEST_F(PaintTest, ALineAndPointsReadBackFromABitmapSection) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = 200;
  info.bmiHeader.biHeight = -100;  // top-down
  info.bmiHeader.biBitCount = 1;
  info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};  // index 0 black, 1 white
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits);
  ASSERT_NE(bitmap, 0u);
  ASSERT_NE(bits, nullptr);
  auto* rows = static_cast<uint8_t*>(bits);
  const size_t stride = 28;  // 200 bits padded to 4 bytes
  std::fill(rows, rows + stride * 100, uint8_t{0xFF});
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  POINT stroke[] = {{8, 10}, {16, 10}, {16, 13}};
  Polyline(dc, stroke, 3);
  POINT dot[] = {{50, 50}, {50, 50}};
  Polyline(dc, dot, 2);  // a line from a point to itself draws nothing
  SetPixel(dc, 199, 99, RGB(0, 0, 0));
  EXPECT_EQ(rows[10 * stride + 1], 0x00);               // x 8 to 15 of row 10
  EXPECT_EQ(rows[10 * stride + 2], 0x7F);               // x 16 is the turn's start, not drawn here
  EXPECT_EQ(GetPixel(dc, 16, 10), RGB(0, 0, 0));        // ... but by the next line
  EXPECT_EQ(GetPixel(dc, 16, 13), RGB(255, 255, 255));  // the last point is left out
  EXPECT_EQ(GetPixel(dc, 50, 50), RGB(255, 255, 255));
  EXPECT_EQ(rows[99 * stride + 24], 0xFE);  // x 199 is bit 0 of byte 24
  EXPECT_EQ(GetPixel(dc, 200, 0), CLR_INVALID);
  // Lines that run far beyond the bitmap are drawn where they cross it, and at once.
  MoveToEx(dc, -2000000000, 60, nullptr);
  LineTo(dc, 2000000000, 60);
  MoveToEx(dc, -1000000000, -1000000000, nullptr);
  LineTo(dc, 1000000000, 1000000000);
  for (int32_t x : {0, 77, 199}) EXPECT_EQ(GetPixel(dc, x, 60), RGB(0, 0, 0)) << x;
  EXPECT_EQ(GetPixel(dc, 30, 30), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 31, 30), RGB(255, 255, 255));
  BITMAP described;
  GetObject(bitmap, sizeof(described), &described);
  EXPECT_EQ(described.bmBitsPixel, 1);
  EXPECT_EQ(described.bmBits, bits);

  // Bottom-up rows of 32 bits: the first row in memory is the bottom one.
  info.bmiHeader.biHeight = 4;
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biBitCount = 32;
  HBITMAP deep = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits);
  SelectObject(dc, deep);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT top{0, 0, 2, 1};
  FillRect(dc, &top, red);
  auto* pixels = static_cast<uint8_t*>(bits);
  EXPECT_EQ(pixels[3 * 8 + 2], 255);  // red of (0, 0), in the last row
  EXPECT_EQ(pixels[2], 0);
  info.bmiHeader.biBitCount = 8;
  int32_t error = 0;
  EXPECT_EQ(CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0, &error), 0u);
  EXPECT_EQ(error, 87);  // invalid parameter
  info.bmiHeader.biBitCount = 32;
  for (int32_t height : {1 << 20, INT32_MIN, 0}) {
    info.bmiHeader.biWidth = 1 << 20;
    info.bmiHeader.biHeight = height;
    EXPECT_EQ(CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits), 0u) << height;
    EXPECT_EQ(bits, nullptr);
  }
  SelectObject(dc, previous);
  DeleteDC(dc);

  // A picture that shows the bitmap: the dump names its pixels by their digest.
  HWND frame = CreateCanvas(WS_POPUP);
  HWND picture = CreateWindowEx(0, kStaticClass, "", WS_CHILD | SS_BITMAP, 0, 0, 200, 100, frame,
                                static_cast<HMENU>(1894), 0, nullptr);
  SendMessage(picture, STM_SETIMAGE, IMAGE_BITMAP, static_cast<LPARAM>(bitmap));
  std::string dump = m_driver.Dump(picture);
  size_t image = dump.find(" image=");
  ASSERT_NE(image, std::string::npos);
  EXPECT_EQ(dump.substr(image).size(), std::string(" image=0123ABCD\n").size()) << dump;
  DestroyWindow(frame);
  for (HGDIOBJ object : {bitmap, deep, HGDIOBJ{red}}) DeleteObject(object);
}

// A section describes itself as it was created: GetObject with a DIBSECTION gives the header
// with the sign of its height and its resolution, GetDIBColorTable its palette while it is
// selected; a failed creation leaves its error as the thread's last error.
TEST_F(PaintTest, ABitmapSectionDescribesItselfAndAFailureSetsTheLastError) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = 156;
  info.bmiHeader.biHeight = -100;
  info.bmiHeader.biBitCount = 1;
  info.bmiHeader.biXPelsPerMeter = 2835;
  info.bmiHeader.biYPelsPerMeter = 3000;
  info.bmiColors[0] = RGBQUAD{1, 2, 3, 0};
  info.bmiColors[1] = RGBQUAD{250, 251, 252, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits);
  ASSERT_NE(bitmap, 0u);
  DIBSECTION section;
  ASSERT_EQ(GetObject(bitmap, sizeof(section), &section), static_cast<int32_t>(sizeof(section)));
  EXPECT_EQ(section.dsBm.bmWidth, 156);
  EXPECT_EQ(section.dsBm.bmHeight, 100);
  EXPECT_EQ(section.dsBm.bmWidthBytes, 20);  // 156 bits padded to 4 bytes
  EXPECT_EQ(section.dsBm.bmBits, bits);
  EXPECT_EQ(section.dsBmih.biSize, 40u);
  EXPECT_EQ(section.dsBmih.biHeight, -100);
  EXPECT_EQ(section.dsBmih.biXPelsPerMeter, 2835);
  EXPECT_EQ(section.dsBmih.biYPelsPerMeter, 3000);
  BITMAP plain;  // a smaller buffer still gets the BITMAP
  EXPECT_EQ(GetObject(bitmap, sizeof(plain), &plain), static_cast<int32_t>(sizeof(plain)));
  EXPECT_EQ(plain.bmHeight, 100);

  HDC dc = CreateCompatibleDC(0);
  RGBQUAD colors[2];
  EXPECT_EQ(GetDIBColorTable(dc, 0, 2, colors), 0u);  // nothing selected
  HGDIOBJ previous = SelectObject(dc, bitmap);
  ASSERT_EQ(GetDIBColorTable(dc, 0, 2, colors), 2u);
  EXPECT_EQ(colors[0].rgbRed, 3);
  EXPECT_EQ(colors[1].rgbBlue, 250);
  EXPECT_EQ(GetDIBColorTable(dc, 1, 5, colors), 1u);
  EXPECT_EQ(colors[0].rgbGreen, 251);
  SelectObject(dc, previous);
  DeleteDC(dc);

  // The switch fails the next creation only; an unsupported format fails with 87. Both leave
  // the error in the out-argument and as the thread's last error.
  SetLastError(0);
  FailNextDIBSection(8);
  int32_t error = 0;
  EXPECT_EQ(CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0, &error), 0u);
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(error, 8);
  EXPECT_EQ(GetLastError(), 8);
  info.bmiHeader.biBitCount = 8;
  EXPECT_EQ(CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits), 0u);
  EXPECT_EQ(GetLastError(), 87);
  info.bmiHeader.biBitCount = 1;
  HBITMAP again = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits);
  EXPECT_NE(again, 0u);
  for (HGDIOBJ object : {bitmap, again}) DeleteObject(object);
}

TEST_F(PaintTest, InkOnAWindowShowsInTheDumpUntilAnEraseClearsIt) {
  HWND frame = CreateCanvas(WS_POPUP | WS_VISIBLE);
  HWND box = CreateCanvas(WS_CHILD | WS_VISIBLE, frame);
  m_driver.PumpUntilIdle();
  EXPECT_EQ(m_driver.Dump(box).find("painted="), std::string::npos);  // nothing drawn yet
  HDC dc = GetDC(box);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 255, 255));
  MoveToEx(dc, 5, 5, nullptr);
  LineTo(dc, 40, 20);
  ReleaseDC(box, dc);
  std::string inked = m_driver.Dump(box);
  ASSERT_NE(inked.find("painted="), std::string::npos);
  EXPECT_EQ(inked, "Canvas 5 \"canvas\" @10,10 120x80 painted=" +
                       inked.substr(inked.find("painted=") + 8, 8) + "\n");

  HWND other = CreateCanvas(WS_CHILD | WS_VISIBLE, frame);
  dc = GetDC(other);
  MoveToEx(dc, 5, 5, nullptr);
  LineTo(dc, 40, 20);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 0));
  SetPixel(dc, 0, 0, RGB(255, 255, 255));
  ReleaseDC(other, dc);
  EXPECT_EQ(m_driver.Dump(other).substr(inked.find("painted=")),
            inked.substr(inked.find("painted=")));

  InvalidateRect(box, nullptr, true);  // erased with the class background: white
  UpdateWindow(box);
  dc = GetDC(box);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 255, 255));
  ReleaseDC(box, dc);
  EXPECT_NE(m_driver.Dump(box), inked);
  DestroyWindow(frame);
}

}  // namespace
