// Pixel-exact pictures of the layer sketch, described row by row.
#include <QTest>

#include <climits>
#include <random>
#include <vector>

#include "calc/slab.h"
#include "report/TSketchSurface.h"

namespace {

// Checks DrawLayerSketch and TSketchSurface pixel by pixel, comparing the whole image with a
// picture described as bands of rows, so any stray pixel fails. ExpectPicture builds the expected
// image from Rows bands over columns 0 to 167, plus one colour for column 168. ReferenceFill is a
// straightforward flood fill against which BorderFill is compared on random mazes. The five
// constants are black, white, red, mid grey and blue, the only colours the surface is expected to
// show.
constexpr QRgb K = qRgb(0, 0, 0);
constexpr QRgb W = qRgb(255, 255, 255);
constexpr QRgb R = qRgb(255, 0, 0);
constexpr QRgb G = qRgb(128, 128, 128);
constexpr QRgb B = qRgb(0, 0, 255);

// Rows First..Last across columns 0..167: Edge at columns 0 and 167, Inside between.
struct Rows {
    // First and Last are inclusive rows, as ExpectPicture loops while y <= Last.
    int First;
    int Last;
    QRgb Inside;
    QRgb Edge = K;
};

// Compares the whole picture; Column168 is the colour of the column no rectangle reaches.
void ExpectPicture(const QImage& image, const std::vector<Rows>& rows, QRgb column168)
{
    // Sized from the surface's own constants, so rows left out of the description keep the marker
    // colour and fail the comparison.
    QImage expected(TSketchSurface::WidthPx, TSketchSurface::HeightPx, QImage::Format_RGB32);
    expected.fill(qRgb(1, 2, 3));  // shows up where the description has a gap
    for (const Rows& r : rows)
        for (int y = r.First; y <= r.Last; ++y)
            for (int x = 0; x < 168; ++x)
                expected.setPixel(x, y, x == 0 || x == 167 ? r.Edge : r.Inside);
    // Column 168 is painted down its whole height after the bands, since no rectangle reaches it.
    for (int y = 0; y < TSketchSurface::HeightPx; ++y)
        expected.setPixel(168, y, column168);
    // Stops at the first differing pixel and reports both colours as six hex digits with the alpha
    // byte masked off.
    for (int y = 0; y < TSketchSurface::HeightPx; ++y)
        for (int x = 0; x < TSketchSurface::WidthPx; ++x)
            if (image.pixel(x, y) != expected.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(image.pixel(x, y) & 0xffffff, 6, 16, QChar('0'))
                                     .arg(expected.pixel(x, y) & 0xffffff, 6, 16, QChar('0'))));
}

// The plainest fill there is: every pixel 4-connected to the seed through pixels that
// were not black before the fill.
QImage ReferenceFill(QImage image, int x0, int y0, QRgb colour)
{
    const QImage before = image;
    // A black seed leaves the picture unchanged.
    if (before.pixel(x0, y0) == K)
        return image;
    // Pixels are marked when queued, so each enters the stack at most once, even when the fill
    // colour is already present or is black.
    std::vector<bool> seen(image.width() * image.height());
    std::vector<QPoint> pending{{x0, y0}};
    seen[y0 * image.width() + x0] = true;
    while (!pending.empty()) {
        const QPoint p = pending.back();
        pending.pop_back();
        image.setPixel(p, colour);
        // Only the four side neighbours count, and blocking is judged on the picture before the
        // fill, so diagonal gaps between black pixels do not let the fill through.
        for (const QPoint n : {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)}) {
            if (!before.rect().contains(n) || seen[n.y() * image.width() + n.x()] || before.pixel(n) == K)
                continue;
            seen[n.y() * image.width() + n.x()] = true;
            pending.push_back(n);
        }
    }
    return image;
}

}  // namespace

class SketchTest : public QObject {
    Q_OBJECT
private slots:
    void defaultsWithoutFloorStructure()
    {
        TSketchSurface s;
        DrawLayerSketch(s, 0.1f, 0.1f, false);
        // Outline on row 0, grey on rows 1 to 58, outline on 59 and 60, blue on 61 to 118, outline
        // on 119, and row 120 white all across, sides included.
        ExpectPicture(s.Image(), {{0, 0, K}, {1, 58, G}, {59, 60, K}, {61, 118, B}, {119, 119, K}, {120, 120, W, W}},
                      W);
        // The surface keeps the last fill colour used.
        QCOMPARE(s.FillColour(), B);
    }
    void defaultsWithFloorStructureLoseTheLowestOutline()
    {
        TSketchSurface s;
        DrawLayerSketch(s, 0.1f, 0.1f, true);
        // A red band on rows 1 to 4 comes first, and blue runs to row 120 with no bottom outline.
        ExpectPicture(s.Image(), {{0, 0, K}, {1, 4, R}, {5, 6, K}, {7, 62, G}, {63, 64, K}, {65, 120, B}}, W);
    }
    void layersAddingUpToTheFullHeight()
    {
        TSketchSurface s;
        DrawLayerSketch(s, 0.2f, 0.1f, false);
        // Grey now ends at row 38, blue reaches 119, and the bottom outline lands on row 120.
        ExpectPicture(s.Image(), {{0, 0, K}, {1, 38, G}, {39, 40, K}, {41, 119, B}, {120, 120, K}}, W);
    }
    void noInsulationDrawsConcreteOnly()
    {
        TSketchSurface s;
        DrawLayerSketch(s, 0.0f, 0.1f, false);
        // A zero first value leaves one grey rectangle from row 1 to row 119.
        ExpectPicture(s.Image(), {{0, 0, K}, {1, 119, G}, {120, 120, K}}, W);
    }
    void seedOnTheOutlineLeavesTheRectanglesColour()
    {
        // Floor band of 3 rows: its one inner row keeps the colour the rectangle was
        // painted with, white on a fresh surface and the carried blue afterwards.
        TSketchSurface s;
        DrawLayerSketch(s, 0.3f, 0.1f, true);
        const std::vector<Rows> rest{{2, 3, K}, {4, 31, G}, {32, 33, K}, {34, 120, B}};
        std::vector<Rows> fresh{{0, 0, K}, {1, 1, W}};
        fresh.insert(fresh.end(), rest.begin(), rest.end());
        ExpectPicture(s.Image(), fresh, W);
        // Drawing again on the same surface shows the inner row keeping the blue carried from the
        // previous sketch.
        DrawLayerSketch(s, 0.3f, 0.1f, true);
        std::vector<Rows> again{{0, 0, K}, {1, 1, B}};
        again.insert(again.end(), rest.begin(), rest.end());
        ExpectPicture(s.Image(), again, W);
    }
    void seedBelowAnAllOutlineBandFloodsTheRest()
    {
        TSketchSurface s;
        DrawLayerSketch(s, 0.3f, 0.2f, true);
        // Rows 0 to 2 are all outline; red spreads over row 120 and the whole of column 168.
        ExpectPicture(s.Image(), {{0, 2, K}, {3, 47, G}, {48, 49, K}, {50, 118, B}, {119, 119, K}, {120, 120, R, R}},
                      R);
    }
    void secondSketchKeepsTheOldPictureOutsideItsRectangles()
    {
        TSketchSurface s;
        DrawLayerSketch(s, 0.2f, 0.1f, false);  // leaves an outline on row 120
        DrawLayerSketch(s, 0.1f, 0.1f, false);
        // Row 120 keeps the first sketch's outline, so rows 119 and 120 both read black.
        ExpectPicture(s.Image(), {{0, 0, K}, {1, 58, G}, {59, 60, K}, {61, 118, B}, {119, 120, K}}, W);
    }
    void rectanglesAreClippedToThePicture()
    {
        TSketchSurface s;
        s.SetFillColour(G);
        s.Rectangle(0, INT_MIN, 168, INT_MAX);  // side outlines only
        ExpectPicture(s.Image(), {{0, 120, G}}, W);
        s.Rectangle(0, 200, 168, 100);  // upside down: nothing
        s.Rectangle(0, 50, 168, 50);    // no height: nothing
        s.Rectangle(INT_MIN, -5, INT_MAX, -1);
        ExpectPicture(s.Image(), {{0, 120, G}}, W);
        // Fills seeded outside the picture, however far, leave it unchanged.
        s.BorderFill(70, INT_MAX);
        s.BorderFill(INT_MIN, 3);
        ExpectPicture(s.Image(), {{0, 120, G}}, W);
    }
    void hugeHeightsStayInsideThePicture()
    {
        // Thicknesses that nearly cancel: heights of billions of pixels.
        TSketchSurface s;
        // Column 0 must come out all black despite the enormous heights.
        DrawLayerSketch(s, 0.0f, -0.01f, true);
        for (int y = 0; y < TSketchSurface::HeightPx; ++y)
            QCOMPARE(s.Image().pixel(0, y), K);
        // These two only need every pixel to end up as one of the five colours.
        DrawLayerSketch(s, 1.0000001f, -1.0f, false);
        DrawLayerSketch(s, -1.0f, 1.0000001f, false);
        for (int y = 0; y < TSketchSurface::HeightPx; ++y)
            for (int x = 0; x < TSketchSurface::WidthPx; ++x)
                QVERIFY(QList<QRgb>({K, W, R, G, B}).contains(s.Image().pixel(x, y)));
    }
    void borderFillMatchesAPlainFloodFillOnMazes()
    {
        // Scattered black pixels and bars leave winding regions with pockets on both
        // sides of a row; some fills use black or a colour already there.
        std::mt19937 random(20070627);
        // below(n) gives 0 to n-1 from the seeded generator, so every run draws the same sixty
        // rounds.
        const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        const QRgb colours[] = {R, G, B, K, W};
        for (int round = 0; round < 60; ++round) {
            TSketchSurface s;
            // Between 200 and 2199 shapes per round.
            const int density = 200 + below(2000);
            for (int i = 0; i < density; ++i) {
                const int x = below(TSketchSurface::WidthPx);
                const int y = below(TSketchSurface::HeightPx);
                s.SetFillColour(colours[below(5)]);
                // Every seventh shape is a bar four rows tall; the others are single-cell
                // rectangles.
                if (i % 7 == 0)
                    s.Rectangle(x, y, x + 1 + below(40), y + 3);  // a bar with an inside row
                else
                    s.Rectangle(x, y, x + 1, y + 1);
            }
            for (int fill = 0; fill < 4; ++fill) {
                const int x = below(TSketchSurface::WidthPx);
                const int y = below(TSketchSurface::HeightPx);
                s.SetFillColour(colours[below(5)]);
                // The reference works on a copy taken before BorderFill changes the surface, using
                // the same fill colour.
                const QImage expected = ReferenceFill(s.Image(), x, y, s.FillColour());
                s.BorderFill(x, y);
                QVERIFY2(
                    s.Image() == expected,
                    qPrintable(QStringLiteral("round %1, fill %2 at (%3, %4)").arg(round).arg(fill).arg(x).arg(y)));
            }
        }
    }
    void faultsDrawNothing()
    {
        TSketchSurface s;
        // Opposite thicknesses make DrawLayerSketch throw; the surface must then equal a new one,
        // in both image and white fill colour.
        QVERIFY_THROWS_EXCEPTION(FloatingPointError, DrawLayerSketch(s, 0.1f, -0.1f, false));
        QCOMPARE(s.Image(), TSketchSurface().Image());
        QCOMPARE(s.FillColour(), W);
    }
};

QTEST_GUILESS_MAIN(SketchTest)
#include "sketch_test.moc"
