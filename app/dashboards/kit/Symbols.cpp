/*
 * Looks a symbol name up in a fixed table, takes that code point's outline from the icon font and
 * fills it as a path. paint does the drawing on a given painter and keeps the outlines; pixmap
 * calls it on a transparent image and keeps the finished images. The font family is settled once,
 * at the first request that needs it, and later calls share the answer, a failure included.
 */
#include "app/dashboards/kit/Symbols.h"

#include <QCache>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cmath>

namespace tarvel {
namespace {

// Symbol name → Material Icons code point (named after the Material icon it shows).
const QHash<QString, char16_t>& table()
{
    // Built at the first call and shared afterwards, so iterators from separate calls, as in
    // codepoint, belong to the same map.
    static const QHash<QString, char16_t> map = {
        {QStringLiteral("antenna.radiowaves.left.and.right"), 0xebba},        // cell_tower
        {QStringLiteral("antenna.radiowaves.left.and.right.slash"), 0xf087},  // wifi_tethering_off
        {QStringLiteral("arrow.clockwise"), 0xe5d5},                          // refresh
        {QStringLiteral("arrow.triangle.2.circlepath"), 0xe627},              // sync
        {QStringLiteral("checkmark"), 0xe5ca},                                // check
        {QStringLiteral("checkmark.circle"), 0xe92d},                         // check_circle_outline
        {QStringLiteral("checkmark.circle.fill"), 0xe86c},                    // check_circle
        {QStringLiteral("chevron.down"), 0xe5cf},                             // expand_more
        {QStringLiteral("chevron.up"), 0xe5ce},                               // expand_less
        {QStringLiteral("circle.fill"), 0xe061},                              // fiber_manual_record
        {QStringLiteral("circle.slash"), 0xe14b},                             // block
        {QStringLiteral("clock"), 0xe8b5},                                    // schedule
        {QStringLiteral("cpu"), 0xe322},                                      // memory (a chip)
        {QStringLiteral("desktopcomputer"), 0xe30c},                          // desktop_windows
        {QStringLiteral("exclamationmark"), 0xe645},                          // priority_high
        {QStringLiteral("exclamationmark.circle.fill"), 0xe000},              // error
        {QStringLiteral("exclamationmark.triangle"), 0xf083},                 // warning_amber
        {QStringLiteral("exclamationmark.triangle.fill"), 0xe002},            // warning
        {QStringLiteral("gearshape"), 0xe8b8},                                // settings
        {QStringLiteral("internaldrive"), 0xe1db},                            // storage
        {QStringLiteral("iphone"), 0xe32c},                                   // smartphone
        {QStringLiteral("list.bullet.rectangle"), 0xe0ee},                    // list_alt
        {QStringLiteral("memorychip"), 0xe30d},                               // developer_board
        {QStringLiteral("network"), 0xeb2f},                                  // lan
        {QStringLiteral("person.2"), 0xe7ef},                                 // group
        {QStringLiteral("server.rack"), 0xe875},                              // dns
        {QStringLiteral("sparkles"), 0xe65f},                                 // auto_awesome
        {QStringLiteral("xmark"), 0xe5cd},                                    // close
        {QStringLiteral("xmark.circle"), 0xe888},                             // highlight_off
        {QStringLiteral("xmark.octagon.fill"), 0xe99a},                       // dangerous
    };
    return map;
}

// The Material glyphs sit in a 24-unit square with about 20 units drawn; this scale makes a
// symbol as tall as the capitals of text at the same point size, a little more.
constexpr double emPerPoint = 1.2;

QString loadedFamily()
{
    static const QString family = [] {
        // The installed file, so the code points below are the ones this table was made for;
        // a font of the same family known to the system only where the file is missing.
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(Symbols::fontPath));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (!families.isEmpty())
            return families.first();
        const QString installed = QStringLiteral("Material Icons");
        return QFontDatabase::families().contains(installed) ? installed : QString();
    }();
    return family;
}

QFont symbolFont(double emPixels)
{
    QFont font(loadedFamily());
    // Font pixel sizes are whole and must be above zero, so an em of 15.6 is drawn at 16 and a
    // tiny one at 1.
    font.setPixelSize(std::max(1, int(std::lround(emPixels))));
    // Without merging, Qt does not borrow a missing glyph from another font, which would show a
    // foreign character in place of the icon.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The glyph outline with its bounding box centred on the origin.
QPainterPath glyphPath(char16_t code, double emPixels)
{
    QPainterPath path;
    path.addText(QPointF(0, 0), symbolFont(emPixels), QString(QChar(code)));
    // addText sets the glyph on a baseline at the origin; moving the centre of its drawn shape
    // there instead lets paint place it with a single translation to the centre of its rect.
    const QRectF box = path.boundingRect();
    return path.translated(-box.center());
}

// Extra outline for weights above regular, as a fraction of the em.
double strokeFor(QFont::Weight weight, double emPixels)
{
    // QFont::Normal is 400, so bold, at 700, gives one step and a stroke of 0.05 em, 1.2 for an em
    // of 24. Lighter weights are held at 0 and get no stroke.
    const double steps = std::max(0, int(weight) - int(QFont::Normal)) / 300.0;
    return steps * 0.05 * emPixels;
}

}  // namespace

QStringList Symbols::names()
{
    // A QHash has no dependable order, so the keys are sorted to give the same list each time.
    QStringList list = table().keys();
    list.sort();
    return list;
}

std::optional<char16_t> Symbols::codepoint(const QString& name)
{
    const auto it = table().constFind(name);
    if (it == table().constEnd())
        return std::nullopt;
    return *it;
}

bool Symbols::fontAvailable() { return !loadedFamily().isEmpty(); }

bool Symbols::hasGlyph(const QString& name)
{
    const auto code = codepoint(name);
    // Checked first because a font made from an empty family name would resolve to some other
    // font, whose glyphs say nothing about the icons.
    if (!code || !fontAvailable())
        return false;
    const QRawFont raw = QRawFont::fromFont(symbolFont(24));
    return raw.isValid() && raw.supportsCharacter(QChar(*code));
}

QSizeF Symbols::symbolBox(double pointSize)
{
    // Whole units: 13 points make 15.6, hence a side of 16.
    const double side = std::ceil(pointSize * emPerPoint);
    return QSizeF(side, side);
}

void Symbols::paint(QPainter& painter, const QRectF& rect, const QString& name, double pointSize,
                    QFont::Weight weight, const QColor& colour)
{
    const auto code = codepoint(name);
    if (!code || !fontAvailable() || pointSize <= 0)
        return;
    const double em = pointSize * emPerPoint;
    static QCache<QString, QPainterPath> paths(256);
    // Weight and colour are left out of the key, since they are applied to the outline afterwards;
    // one outline serves them all.
    const QString key = QStringLiteral("%1/%2").arg(int(*code)).arg(em);
    QPainterPath* outline = paths.object(key);
    if (!outline) {
        outline = new QPainterPath(glyphPath(*code, em));
        // The cache takes ownership. With the default cost of 1 against a limit of 256 the new
        // entry is not dropped on insertion, so outline can still be read below.
        paths.insert(key, outline);
    }
    const QPainterPath path = outline->translated(rect.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, colour);
    if (const double stroke = strokeFor(weight, em); stroke > 0)
        painter.strokePath(path, QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.restore();
}

QPixmap Symbols::pixmap(const QString& name, double pointSize, QFont::Weight weight, const QColor& colour,
                        double devicePixelRatio)
{
    static QCache<QString, QPixmap> cache(256);
    // Whatever changes the pixels is in the key; a further input to the drawing would have to join
    // it, or an old image would be returned.
    const QString key = QStringLiteral("%1/%2/%3/%4/%5")
                            .arg(name)
                            .arg(pointSize)
                            .arg(int(weight))
                            .arg(colour.rgba64(), 0, 16)
                            .arg(devicePixelRatio);
    if (const QPixmap* cached = cache.object(key))
        return *cached;
    const QSizeF box = symbolBox(pointSize);
    // A side of 16 at a ratio of 1.5 gives 24 pixels, while the painting below keeps to the 16
    // units.
    QPixmap pixmap((box * devicePixelRatio).toSize());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painting before the pixmap is copied into the cache.
        QPainter painter(&pixmap);
        paint(painter, QRectF(QPointF(0, 0), box), name, pointSize, weight, colour);
    }
    cache.insert(key, new QPixmap(pixmap));
    return pixmap;
}

}  // namespace tarvel
