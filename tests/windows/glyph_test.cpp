// Text as Qt's Windows font engine draws it, against the same glyphs drawn
// by GDI itself: Qt must ink exactly the pixels GDI inks. Small glyphs are
// the case: under wine they come from the font's bitmap strikes, whose boxes
// can lie a pixel beyond the outline boxes the engine measures, and a glyph
// image cut to the outline's box loses that column or row ("57600" read
// "57500", "File" read "=ile").
#include <windows.h>

#include <gtest/gtest.h>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 40;
constexpr int kX = 12;
constexpr int kBaseline = 28;

// The dark pixels of an RGB32 image: black text on white.
std::vector<bool> Ink(const QImage& image) {
    std::vector<bool> ink;
    ink.reserve(static_cast<size_t>(image.width() * image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink.push_back(qGray(image.pixel(x, y)) < 128);
    return ink;
}

QImage DrawnByGdi(const QString& family, int pixels, QChar c) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;  // top-down, as QImage
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bitmap || !bits) {
        ADD_FAILURE() << "no DIB section for GDI to draw in";
        return {};
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    std::fill_n(static_cast<DWORD*>(bits), kWidth * kHeight, 0x00ffffffu);
    // Qt's own LOGFONT for a QFont of that family and pixel size.
    std::wstring face = family.toStdWString();
    HFONT font = CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, face.c_str());
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    wchar_t text = c.unicode();
    ExtTextOutW(dc, kX, kBaseline, 0, nullptr, &text, 1, nullptr);
    GdiFlush();
    QImage drawn =
        QImage(static_cast<const uchar*>(bits), kWidth, kHeight, kWidth * 4, QImage::Format_RGB32)
            .copy();
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return drawn;
}

QImage DrawnByQt(const QString& family, int pixels, QChar c) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(family);
    font.setPixelSize(pixels);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(kX, kBaseline), QString(c));
    return image;
}

// Where Qt's glyph differs from GDI's: "size 16 '0': 7 pixels GDI inks are
// blank, 0 blank ones inked".
std::string Difference(int pixels, QChar c, const std::vector<bool>& gdi,
                       const std::vector<bool>& qt) {
    int lost = 0;
    int added = 0;
    for (size_t i = 0; i < gdi.size(); ++i) {
        lost += gdi[i] && !qt[i];
        added += !gdi[i] && qt[i];
    }
    if (lost == 0 && added == 0)
        return {};
    return "size " + std::to_string(pixels) + " '" + QString(c).toStdString() +
           "': " + std::to_string(lost) + " pixels GDI inks are blank, " + std::to_string(added) +
           " blank ones inked\n";
}

// The dialog font at 8 points is 11 pixels at 96 DPI, 13 at 120 and 16 at
// 144: the sizes a small font's strikes cover.
TEST(WindowsGlyphs, TheDialogFontDrawsEveryStrokeGdiDraws) {
    const QString family = QGuiApplication::font().family();
    const QString glyphs = QStringLiteral("0123456789FSGTX[]|fEe");
    std::string differences;
    int inked = 0;
    for (int pixels : {11, 13, 16}) {
        for (QChar c : glyphs) {
            std::vector<bool> gdi = Ink(DrawnByGdi(family, pixels, c));
            std::vector<bool> qt = Ink(DrawnByQt(family, pixels, c));
            ASSERT_EQ(gdi.size(), qt.size());
            for (bool b : gdi)
                inked += b;
            differences += Difference(pixels, c, gdi, qt);
        }
    }
    // GDI drew something: an empty reference would make every glyph match.
    EXPECT_GT(inked, 3 * glyphs.size() * 10) << family.toStdString();
    EXPECT_EQ(differences, "") << "font " << family.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
