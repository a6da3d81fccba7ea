#pragma once

// The application drawn as the program draws it (the controls' style over
// Fusion) while this lives, then in plain Fusion again.

#include "QeltApp/settings/ControlOutlineStyle.h"

#include <QApplication>
#include <QStyleFactory>

namespace qelt::test
{

struct DrawnIn {
    explicit DrawnIn(QStyle* style)
    {
        QApplication::setStyle(style);
    }
    ~DrawnIn()
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    DrawnIn(const DrawnIn&) = delete;
    DrawnIn& operator=(const DrawnIn&) = delete;
};

struct ProgramStyle : DrawnIn {
    ProgramStyle()
        : DrawnIn(new ControlOutlineStyle(QStringLiteral("Fusion")))
    {
    }
};

} // namespace qelt::test
