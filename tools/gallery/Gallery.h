#pragma once

// The review gallery: every page builds one widget (a panel, a row of buttons,
// a whole window) for a palette and a language, and the program renders it
// into PNG files, light and dark, Chinese and English. A page registers itself
// from its own source file:
//
//     static qelt::gallery::Registrar page("my-panel", [](const qelt::gallery::Context& context) { … });

#include <QPalette>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace qelt::gallery
{

struct Context {
    QPalette palette;
    bool dark = false;
    bool english = false; // the interface language: English texts and English sample content
    // The palette as the desktop hands it over, before the program shades its
    // selection colour (a theme switched while the program runs gives it too).
    QPalette desktop;

    // The sample text for the language.
    QString pick(const QString& chinese, const QString& inEnglish) const
    {
        return english ? inEnglish : chinese;
    }
};

using Builder = std::function<std::unique_ptr<QWidget>(const Context&)>;

struct Registrar {
    Registrar(const QString& name, Builder builder);
};

} // namespace qelt::gallery
