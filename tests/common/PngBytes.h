#pragma once

// Pictures as the PNG bytes a screenshot, a clipboard image or an icon file
// holds.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace qelt::test
{

inline QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture of one colour.
inline QByteArray filledPng(QSize size, QColor color, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(size, format);
    image.fill(color);
    return pngOf(image);
}

} // namespace qelt::test
