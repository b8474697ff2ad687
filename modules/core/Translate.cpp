#include "core/Translate.h"

namespace tessary {

QString translate(const QString& text, const TranslateArgs& args)
{
    // Plain text replacement: a placeholder name is never turned into a pattern, so any characters
    // in names or values are taken literally.
    QString result = text.isNull() ? QString(QLatin1String("")) : text;
    for (const auto& [name, value] : args)
        result.replace(QLatin1Char(':') + name, value);
    return result;
}

} // namespace tessary
