/*
 * Draws the program's vector icons with QPainter, with every coordinate a fraction of the pixmap
 * side, so one drawing serves any size. MakeIcon paints the requested kind at the given size and
 * at twice that. NodeKindIcon maps a tree node's kind number to 16-pixel icons. A small shared
 * palette and the Film helper are reused across kinds, and Group repaints the Folder drawing.
 * Message boxes and the icon-generation tool both call MakeIcon.
 */
#include "ui/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace clivora {
namespace {

// Shared palette that keeps related icons consistent: Start and Add use green, while Stop, Remove
// and Error use red.
const QColor kAccent(0x2b, 0x6c, 0xd4);
const QColor kGreen(0x1f, 0x9d, 0x55);
const QColor kRed(0xd2, 0x3f, 0x3f);
const QColor kAmber(0xe0, 0x9a, 0x1e);
const QColor kInk(0x3b, 0x46, 0x55);

// Draws a film strip inside r. The body is a rounded shape in c. Two columns of four white
// sprocket holes, each a tenth of the width, sit at 12, 34, 56 and 78% of the height. A white
// frame covers the middle 40% by 70%. The function leaves the pen off and the brush white, so a
// caller drawing afterwards must set its own.
void Film(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(r, r.width() * 0.12, r.width() * 0.12);
    p.setBrush(Qt::white);
    const qreal hole = r.width() * 0.1;
    for (int i = 0; i < 4; ++i) {
        const qreal y = r.top() + r.height() * (0.12 + i * 0.22);
        p.drawRect(QRectF(r.left() + hole * 0.6, y, hole, hole));
        p.drawRect(QRectF(r.right() - hole * 1.6, y, hole, hole));
    }
    p.drawRect(QRectF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.15, r.width() * 0.4, r.height() * 0.7));
}

// s is the pixmap side, and every shape scales from it. At 32 px, for example, the App card starts
// at 1.92 px and has 6.4 px corners.
void Paint(QPainter& p, TIcon kind, qreal s) {
    const qreal w = s;
    QPen pen(kInk, w * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (kind) {
    case TIcon::App: {
        // The gradient runs diagonally across the whole side, lighter at the top-left.
        QLinearGradient g(0, 0, w, w);
        g.setColorAt(0, QColor(0x3a, 0x86, 0xf0));
        g.setColorAt(1, QColor(0x1b, 0x4f, 0xa8));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(w * 0.06, w * 0.06, w * 0.88, w * 0.88), w * 0.2, w * 0.2);
        QPainterPath tri;
        tri.moveTo(w * 0.4, w * 0.3);
        tri.lineTo(w * 0.72, w * 0.5);
        tri.lineTo(w * 0.4, w * 0.7);
        tri.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(tri);
        // The white bar left of the triangle gets its round ends from the pen's cap.
        p.setPen(QPen(Qt::white, w * 0.07, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(w * 0.24, w * 0.36), QPointF(w * 0.24, w * 0.64));
        break;
    }
    case TIcon::Add:
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        // Add and Remove share the same disc, so the pair lines up on a toolbar.
        p.drawEllipse(QRectF(w * 0.1, w * 0.1, w * 0.8, w * 0.8));
        p.setPen(QPen(Qt::white, w * 0.11, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(w * 0.5, w * 0.3), QPointF(w * 0.5, w * 0.7));
        p.drawLine(QPointF(w * 0.3, w * 0.5), QPointF(w * 0.7, w * 0.5));
        break;
    case TIcon::Edit: {
        p.setPen(Qt::NoPen);
        p.setBrush(kAmber);
        // A slanted pencil body runs from its tip near the bottom-left up to its end at the
        // top-right. A dark strip under it marks the line drawn.
        QPainterPath pencil;
        pencil.moveTo(w * 0.2, w * 0.8);
        pencil.lineTo(w * 0.26, w * 0.6);
        pencil.lineTo(w * 0.66, w * 0.2);
        pencil.lineTo(w * 0.8, w * 0.34);
        pencil.lineTo(w * 0.4, w * 0.74);
        pencil.closeSubpath();
        p.drawPath(pencil);
        p.setBrush(kInk);
        p.drawRect(QRectF(w * 0.15, w * 0.84, w * 0.7, w * 0.06));
        break;
    }
    case TIcon::Remove:
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(QRectF(w * 0.1, w * 0.1, w * 0.8, w * 0.8));
        p.setPen(QPen(Qt::white, w * 0.11, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(w * 0.3, w * 0.5), QPointF(w * 0.7, w * 0.5));
        break;
    case TIcon::Clear: {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRoundedRect(QRectF(w * 0.25, w * 0.3, w * 0.5, w * 0.58), w * 0.06, w * 0.06);
        // A lid and handle sit above the can body, with three white grooves at 38, 50 and 62% of
        // the width.
        p.drawRect(QRectF(w * 0.18, w * 0.18, w * 0.64, w * 0.08));
        p.drawRect(QRectF(w * 0.4, w * 0.1, w * 0.2, w * 0.08));
        p.setPen(QPen(Qt::white, w * 0.05));
        for (qreal x : {0.38, 0.5, 0.62})
            p.drawLine(QPointF(w * x, w * 0.4), QPointF(w * x, w * 0.78));
        break;
    }
    case TIcon::Merge: {
        p.setPen(QPen(kAccent, w * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // Two curves from the top-left and bottom-left meet at (0.65, 0.5). One line then
        // continues to the tip at 0.85, where both arrowhead strokes end.
        QPainterPath a;
        a.moveTo(w * 0.15, w * 0.25);
        a.cubicTo(w * 0.45, w * 0.25, w * 0.4, w * 0.5, w * 0.65, w * 0.5);
        a.moveTo(w * 0.15, w * 0.75);
        a.cubicTo(w * 0.45, w * 0.75, w * 0.4, w * 0.5, w * 0.65, w * 0.5);
        a.lineTo(w * 0.85, w * 0.5);
        p.drawPath(a);
        p.drawLine(QPointF(w * 0.72, w * 0.38), QPointF(w * 0.85, w * 0.5));
        p.drawLine(QPointF(w * 0.72, w * 0.62), QPointF(w * 0.85, w * 0.5));
        break;
    }
    case TIcon::Options: {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        QPainterPath gear;
        const QPointF c(w * 0.5, w * 0.5);
        // Draws eight teeth, one every 45 degrees, each upright in a frame turned about the
        // centre. save and restore keep each rotation from adding onto the previous one.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(c);
            p.rotate(i * 45);
            p.drawRoundedRect(QRectF(-w * 0.08, -w * 0.42, w * 0.16, w * 0.2), w * 0.03, w * 0.03);
            p.restore();
        }
        // The body disc covers the teeth's inner ends, and a white hole of radius 0.12 w is
        // punched in its middle.
        p.drawEllipse(c, w * 0.28, w * 0.28);
        p.setBrush(Qt::white);
        p.drawEllipse(c, w * 0.12, w * 0.12);
        break;
    }
    case TIcon::Start:
    case TIcon::Play: {
        p.setPen(Qt::NoPen);
        // Start and Play share one triangle and differ only in colour.
        p.setBrush(kind == TIcon::Start ? kGreen : kAccent);
        QPainterPath tri;
        tri.moveTo(w * 0.28, w * 0.16);
        tri.lineTo(w * 0.84, w * 0.5);
        tri.lineTo(w * 0.28, w * 0.84);
        tri.closeSubpath();
        p.drawPath(tri);
        break;
    }
    case TIcon::Stop:
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(w * 0.2, w * 0.2, w * 0.6, w * 0.6), w * 0.08, w * 0.08);
        break;
    case TIcon::Pause:
        p.setPen(Qt::NoPen);
        p.setBrush(kAmber);
        // Two bars of 0.2 w, with a gap from 0.42 w to 0.58 w centred on the middle.
        p.drawRoundedRect(QRectF(w * 0.22, w * 0.18, w * 0.2, w * 0.64), w * 0.05, w * 0.05);
        p.drawRoundedRect(QRectF(w * 0.58, w * 0.18, w * 0.2, w * 0.64), w * 0.05, w * 0.05);
        break;
    case TIcon::Folder: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe8, 0xb3, 0x3c));
        QPainterPath f;
        // The tab rises over the left part of the top edge. A lighter front panel then covers the
        // lower half from 0.4 w.
        f.moveTo(w * 0.08, w * 0.24);
        f.lineTo(w * 0.4, w * 0.24);
        f.lineTo(w * 0.48, w * 0.32);
        f.lineTo(w * 0.92, w * 0.32);
        f.lineTo(w * 0.92, w * 0.82);
        f.lineTo(w * 0.08, w * 0.82);
        f.closeSubpath();
        p.drawPath(f);
        p.setBrush(QColor(0xf5, 0xcd, 0x62));
        p.drawRect(QRectF(w * 0.08, w * 0.4, w * 0.84, w * 0.42));
        break;
    }
    case TIcon::Snapshot:
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRoundedRect(QRectF(w * 0.1, w * 0.28, w * 0.8, w * 0.56), w * 0.08, w * 0.08);
        p.drawRect(QRectF(w * 0.36, w * 0.18, w * 0.28, w * 0.12));
        p.setBrush(Qt::white);
        // Draws a white ring and then a dark lens inside it, both centred slightly below the
        // camera body's middle.
        p.drawEllipse(QPointF(w * 0.5, w * 0.56), w * 0.17, w * 0.17);
        p.setBrush(kInk);
        p.drawEllipse(QPointF(w * 0.5, w * 0.56), w * 0.1, w * 0.1);
        break;
    case TIcon::Subtitle:
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRoundedRect(QRectF(w * 0.08, w * 0.2, w * 0.84, w * 0.6), w * 0.1, w * 0.1);
        p.setBrush(Qt::white);
        // Two white bars of different lengths on one line suggest a subtitle caption.
        p.drawRect(QRectF(w * 0.2, w * 0.56, w * 0.36, w * 0.08));
        p.drawRect(QRectF(w * 0.6, w * 0.56, w * 0.2, w * 0.08));
        break;
    case TIcon::Film:
        Film(p, QRectF(w * 0.12, w * 0.1, w * 0.76, w * 0.8), kAccent);
        break;
    case TIcon::MergeTask:
        // The two strips overlap in the middle: one starts at the top-left corner, the other at
        // (0.4 w, 0.34 w).
        Film(p, QRectF(w * 0.04, w * 0.04, w * 0.56, w * 0.62), QColor(0x7a, 0x5a, 0xc8));
        Film(p, QRectF(w * 0.4, w * 0.34, w * 0.56, w * 0.62), QColor(0x7a, 0x5a, 0xc8));
        break;
    case TIcon::Trim: {
        Film(p, QRectF(w * 0.12, w * 0.1, w * 0.76, w * 0.8), kGreen);
        // A dashed red cut line crosses the whole width at mid-height, beyond the strip's edges.
        p.setPen(QPen(kRed, w * 0.08, Qt::DashLine));
        p.drawLine(QPointF(w * 0.05, w * 0.5), QPointF(w * 0.95, w * 0.5));
        break;
    }
    case TIcon::Group:
        // Group draws exactly the Folder picture.
        Paint(p, TIcon::Folder, s);
        break;
    case TIcon::Disc:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x9a, 0xa5, 0xb1));
        p.drawEllipse(QPointF(w * 0.5, w * 0.5), w * 0.42, w * 0.42);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(w * 0.5, w * 0.5), w * 0.1, w * 0.1);
        break;
    case TIcon::Info:
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QRectF(w * 0.1, w * 0.1, w * 0.8, w * 0.8));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(w * 0.5, w * 0.3), w * 0.07, w * 0.07);
        p.drawRoundedRect(QRectF(w * 0.44, w * 0.42, w * 0.12, w * 0.34), w * 0.04, w * 0.04);
        break;
    case TIcon::Question: {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QRectF(w * 0.1, w * 0.1, w * 0.8, w * 0.8));
        // The hook of the question mark is stroked with a thick white pen. The dot below it is
        // filled after the pen is switched off.
        p.setPen(QPen(Qt::white, w * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath hook;
        hook.moveTo(w * 0.38, w * 0.38);
        hook.cubicTo(w * 0.38, w * 0.22, w * 0.64, w * 0.22, w * 0.63, w * 0.38);
        hook.cubicTo(w * 0.62, w * 0.5, w * 0.5, w * 0.48, w * 0.5, w * 0.58);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(w * 0.5, w * 0.73), w * 0.06, w * 0.06);
        break;
    }
    case TIcon::Warning: {
        // Stroking with a pen of the same amber and round joins rounds off the triangle's corners.
        p.setPen(QPen(kAmber, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(kAmber);
        QPainterPath tri;
        tri.moveTo(w * 0.5, w * 0.12);
        tri.lineTo(w * 0.9, w * 0.84);
        tri.lineTo(w * 0.1, w * 0.84);
        tri.closeSubpath();
        p.drawPath(tri);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(w * 0.45, w * 0.36, w * 0.1, w * 0.26), w * 0.04, w * 0.04);
        // A white bar and dot form the exclamation mark inside the triangle.
        p.drawEllipse(QPointF(w * 0.5, w * 0.72), w * 0.055, w * 0.055);
        break;
    }
    case TIcon::Error:
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(QRectF(w * 0.1, w * 0.1, w * 0.8, w * 0.8));
        p.setPen(QPen(Qt::white, w * 0.1, Qt::SolidLine, Qt::RoundCap));
        // The two diagonals cross at the centre, forming a white X on the red disc.
        p.drawLine(QPointF(w * 0.35, w * 0.35), QPointF(w * 0.65, w * 0.65));
        p.drawLine(QPointF(w * 0.65, w * 0.35), QPointF(w * 0.35, w * 0.65));
        break;
    case TIcon::DropHere: {
        p.setPen(QPen(QColor(0xa9, 0xb8, 0xcc), w * 0.03, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(w * 0.04, w * 0.04, w * 0.92, w * 0.92), w * 0.1, w * 0.1);
        // The film is drawn at half scale after a shift of (0.25 w, 0.2 w). Its body lands from
        // 0.31 w to 0.69 w across and from 0.25 w to 0.65 w down. The arrow below runs from 0.62 w
        // to 0.86 w.
        p.save();
        p.translate(w * 0.25, w * 0.2);
        p.scale(0.5, 0.5);
        Film(p, QRectF(w * 0.12, w * 0.1, w * 0.76, w * 0.8), QColor(0xa9, 0xb8, 0xcc));
        p.restore();
        p.setPen(QPen(kAccent, w * 0.05, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(w * 0.5, w * 0.62), QPointF(w * 0.5, w * 0.86));
        p.drawLine(QPointF(w * 0.4, w * 0.76), QPointF(w * 0.5, w * 0.86));
        p.drawLine(QPointF(w * 0.6, w * 0.76), QPointF(w * 0.5, w * 0.86));
        break;
    }
    }
    Q_UNUSED(pen);
}

} // namespace

QIcon MakeIcon(TIcon kind, int size) {
    QIcon icon;
    // Painting at both size and twice that lets QIcon pick the sharper pixmap on dense screens.
    // For example, MakeIcon(TIcon::Info, 48) holds 48 and 96 px pixmaps.
    for (int s : {size, size * 2}) {
        QPixmap pm(s, s);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        Paint(p, kind, s);
        // The painter must finish before the pixmap is copied into the icon. Otherwise it would
        // only end when the iteration's scope closes, after addPixmap.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// Kind 0 gets the folder, 1 and 2 the disc, 3 two film strips, and 6 the cut strip. Any other
// number, including a negative one, gets the plain film strip.
QIcon NodeKindIcon(int kind) {
    switch (kind) {
    case 0:
        return MakeIcon(TIcon::Group, 16);
    case 1:
    case 2:
        return MakeIcon(TIcon::Disc, 16);
    case 3:
        return MakeIcon(TIcon::MergeTask, 16);
    case 6:
        return MakeIcon(TIcon::Trim, 16);
    default:
        return MakeIcon(TIcon::Film, 16);
    }
}

} // namespace clivora
