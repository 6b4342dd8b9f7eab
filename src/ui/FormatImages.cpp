/*
 * Draws the format badges that catalogue image indexes point at. Each entry of a fixed table gives
 * a label, a colour and whether the format is audio, and Paint turns one entry into a square
 * picture of any size. FormatImage clamps the index and packs 32- and 64-pixel drawings of the
 * same badge into one QIcon, so dense screens get a sharper copy.
 */
#include "ui/FormatImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>

namespace clivora {
namespace {

// Label is drawn in white on the card. Color is an opaque ARGB value used at the bottom of the
// gradient. Audio selects a note mark instead of a play triangle.
struct TBadge {
    const char* Label;
    QRgb Color;
    bool Audio;
};

// Index order is part of the catalogue format: never reorder, only append.
constexpr std::array<TBadge, 34> kBadges = {{
    {"", 0xff7a5ac8, false},     // 0 user defined
    {"MP4", 0xff2b6cd4, false},  // 1
    {"MKV", 0xff3b8f6b, false},  // 2
    {"AVI", 0xff8a5a2b, false},  // 3
    {"WMV", 0xff1f7fb8, false},  // 4
    {"FLV", 0xffc0392b, false},  // 5
    {"MOV", 0xff5d6d7e, false},  // 6
    {"WebM", 0xff27ae60, false}, // 7
    {"MPG", 0xff6c5ce7, false},  // 8
    {"3GP", 0xffd35400, false},  // 9
    {"HD", 0xff111827, false},   // 10
    {"iPh", 0xff4b5563, false},  // 11 iPod / iPhone
    {"iPad", 0xff6b7280, false}, // 12
    {"PSP", 0xff1e3a8a, false},  // 13
    {"And", 0xff3ddc84, false},  // 14 Android
    {"VCD", 0xff9b59b6, false},  // 15
    {"SVCD", 0xff8e44ad, false}, // 16
    {"DVD", 0xff2c3e50, false},  // 17
    {"MP3", 0xffe67e22, true},   // 18
    {"AAC", 0xffd4a017, true},   // 19
    {"OGG", 0xff16a085, true},   // 20
    {"WMA", 0xff2980b9, true},   // 21
    {"WAV", 0xff7f8c8d, true},   // 22
    {"FLAC", 0xffb03a2e, true},  // 23
    {"AC3", 0xff34495e, true},   // 24
    {"MKA", 0xff3b8f6b, true},   // 25
    {"HEVC", 0xff0e7490, false}, // 26 H.265
    {"AV1", 0xffb45309, false},  // 27
    {"VP9", 0xff15803d, false},  // 28
    {"GIF", 0xffdb2777, false},  // 29 animated GIF
    {"PRO", 0xff374151, false},  // 30 ProRes
    {"DNx", 0xff1e40af, false},  // 31 DNxHR
    {"OPUS", 0xff9333ea, true},  // 32
    {"COPY", 0xff475569, false}, // 33 streams copied
}};

// index must lie between 0 and 33 because the table is read unchecked. FormatImage clamps it
// before calling.
QPixmap Paint(int index, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TBadge& b = kBadges[static_cast<size_t>(index)];
    const qreal s = size;
    // The card leaves a 6% margin on each side. At size 32 it starts at 1.92 px, is 28.16 px
    // square and has 5.76 px corners.
    const QRectF card(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    QLinearGradient g(card.topLeft(), card.bottomLeft());
    // The gradient runs from a 25% lighter tint at the card's top to the table colour at its
    // bottom.
    g.setColorAt(0, QColor::fromRgb(b.Color).lighter(125));
    g.setColorAt(1, QColor::fromRgb(b.Color));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(card, s * 0.18, s * 0.18);
    p.setBrush(Qt::white);
    if (index == 0) {
        // A star: the user's own profiles.
        QPainterPath star;
        // Ten points alternate between outer radius 0.36 s and inner radius 0.17 s, starting
        // straight up and turning 36 degrees each step. At 32 px the radii are 11.52 and 5.44 px.
        // The star replaces both mark and label, since entry 0 has an empty label.
        for (int i = 0; i < 10; ++i) {
            const qreal r = (i % 2 ? 0.17 : 0.36) * s;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(s / 2 + r * std::cos(a), s / 2 + r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.drawPath(star);
        return pm;
    }
    // The mark sits in the upper band, from 0.14 s to 0.37 s, clear of the label's box, which
    // starts at 0.44 s.
    if (b.Audio) {
        // A small note above the label marks audio formats.
        p.drawEllipse(QPointF(s * 0.42, s * 0.36), s * 0.08, s * 0.06);
        p.drawRect(QRectF(s * 0.48, s * 0.14, s * 0.04, s * 0.22));
        p.drawRect(QRectF(s * 0.48, s * 0.14, s * 0.14, s * 0.05));
    } else {
        QPainterPath tri;
        tri.moveTo(s * 0.42, s * 0.15);
        tri.lineTo(s * 0.6, s * 0.26);
        tri.lineTo(s * 0.42, s * 0.37);
        tri.closeSubpath();
        p.drawPath(tri);
    }
    QFont f;
    f.setBold(true);
    const QString label = QString::fromLatin1(b.Label);
    // Labels longer than three characters shrink to 0.26 s. At 32 px, "WebM" gets 8 px and "MP4"
    // gets 10 px. The 6 px floor only applies below 24 px.
    f.setPixelSize(std::max(6, static_cast<int>(s * (label.size() > 3 ? 0.26 : 0.32))));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, s * 0.44, s, s * 0.42), Qt::AlignCenter, label);
    return pm;
}

} // namespace

int FormatImageCount() { return static_cast<int>(kBadges.size()); }

QIcon FormatImage(int index) {
    // Any index outside the table falls back to picture 0, the star.
    if (index < 0 || index >= FormatImageCount())
        index = 0;
    QIcon icon;
    icon.addPixmap(Paint(index, 32));
    icon.addPixmap(Paint(index, 64));
    return icon;
}

} // namespace clivora
