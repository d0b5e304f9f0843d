/*
 * Supplies a plain avatar and the painting steps that finish one. TrimLogo scales a picture into a
 * new round pixmap with a ring, while AddMask and AddStatus paint straight onto the caller's
 * pixmap.
 */
#pragma once
// Stand-in until the shared avatar cache is in this branch: no downloads, a plain default picture.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QUrl>

class TQImageHelper {
public:
    static QPixmap GetCatchLogoByUrl(const QUrl &, bool) { return QPixmap(); }
    static QPixmap GetDefaultImage()
    {
        QPixmap p(60, 60);
        p.fill(QColor("#7fa7d9"));
        return p;
    }
    static QPixmap TrimLogo(const QPixmap &image, int border, int size, QColor color)
    {
        QPixmap out(size, size);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addEllipse(QRectF(0, 0, size, size));
        painter.setClipPath(clip);
        painter.drawPixmap(out.rect(), image);
        painter.setClipping(false);
        painter.setPen(QPen(color, border));
        // The pen is centred on the outline, hence the half-border inset: size 60 and border 4
        // give a 56-wide ellipse at 2, its stroke just reaching the edge.
        painter.drawEllipse(QRectF(border / 2.0, border / 2.0, size - border, size - border));
        return out;
    }
    static void AddMask(QPixmap &avatar, const QPixmap &mask)
    {
        QPainter painter(&avatar);
        painter.drawPixmap(avatar.rect(), mask);
    }
    static void AddStatus(QPixmap &avatar, const QPixmap &badge)
    {
        QPainter painter(&avatar);
        // Bottom right corner: a 16-pixel badge on a 60-pixel avatar lands at 44, 44.
        painter.drawPixmap(avatar.width() - badge.width(), avatar.height() - badge.height(), badge);
    }
};
